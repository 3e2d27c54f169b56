// URL parsing speed: nanoseconds and heap allocations per URL, over every input
// of the WPT urltestdata.json (with its base) and over typical application URLs.
//
// Counters:
//   ns_per_url      wall time per parsed URL
//   allocs_per_url  calls to operator new per parsed URL (counted by the
//                   replacement operator new below); the result's own buffer
//                   is one, short results fit in the string's inline buffer
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "url/url.hpp"

// ---- Allocation counting -------------------------------------------------------

namespace {
std::size_t g_allocations = 0;  // the benchmarks run on one thread
}

// GCC cannot see that this operator new is malloc underneath, and warns when
// operator delete hands the pointer to free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++g_allocations;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using orv::url::Url;

struct Case {
    std::string name;
    std::string input;
    std::string base;  // empty: none
};

// The application's own traffic: its pages, the payment and sign-in pages it
// keeps in the window, and the links it hands to other programs.
const std::vector<Case>& typical_cases() {
    static const std::vector<Case> cases = {
        {"app_origin", "https://app.orvan.example", ""},
        {"app_dashboard", "https://app.orvan.example/dashboard", ""},
        {"app_deep_link", "https://app.orvan.example/projects/4821/tasks?filter=open&sort=-updated&page=2#task-1337",
         ""},
        {"stripe_checkout",
         "https://checkout.stripe.com/c/pay/"
         "cs_test_a1B2c3D4e5F6g7H8i9J0kLmNoPqRsTuVwXyZa1B2c3D4e5F6g7H8i9J0kLmNoPq#"
         "fidkdWxOYHwnPyd1blpxYHZxWjA0TDRuNzNAbX9Uc3BBUkRLPTdMXHJgQ3VCaWFHRlJGbnJDZ3FdNm9jfXxoX3"
         "JDYmpLYlBqZlR2V2RLfTdUSW5yXDZEZ2tAfGNGc0tBNkNPR2x8NDA1NUpgVGNJVHQnKSdjd2poVmB3c2B3Jz9x"
         "d3BgKSdpZHxqcHFRfHVgJz8ndmxrYmlgWmxxYGgnKSdga2RnaWBVaWRmYG1qaWFgd3YnP3F3cGB4JSUl",
         ""},
        {"stripe_billing",
         "https://billing.stripe.com/p/session/test_YWNjdF8xTjVrWkRMcFRxUk9OS1BhLF9QcFdTaDJ3Y2NXd3hOZ3pZbXZ1T0NQ"
         "0100aBcDeFgH",
         ""},
        {"google_oauth",
         "https://accounts.google.com/o/oauth2/v2/auth?client_id=123456789012-abcdefghijklmnopqrstuvwxyz012345"
         ".apps.googleusercontent.com&redirect_uri=https%3A%2F%2Fapp.orvan.example%2Fauth%2Fgoogle%2Fcallback"
         "&response_type=code&scope=openid%20email%20profile&access_type=offline&prompt=consent"
         "&state=eyJub25jZSI6IjM4NzQ2In0",
         ""},
        {"mailto", "mailto:someone@example.com?subject=Hi", ""},
        {"tel", "tel:+351210000000", ""},
        {"relative_path", "/dashboard", "https://app.orvan.example"},
        {"relative_dots", "../settings/billing?tab=invoices", "https://app.orvan.example/account/profile/edit"},
        {"idn_host", "https://bücher.example/katalog", ""},  // the one that goes through ICU
    };
    return cases;
}

std::vector<Case> wpt_cases() {
    std::ifstream file(std::string(ORV_TESTDATA_DIR) + "/wpt-url/urltestdata.json", std::ios::binary);
    const nlohmann::json data = nlohmann::json::parse(file, nullptr, /*allow_exceptions=*/false);
    std::vector<Case> out;
    if (!data.is_array()) return out;
    for (const auto& entry : data) {
        if (!entry.is_object()) continue;  // comments
        Case c;
        c.input = entry.value("input", "");
        if (entry.contains("base") && entry["base"].is_string()) c.base = entry["base"].get<std::string>();
        out.push_back(std::move(c));
    }
    return out;
}

// Parses `cases` (bases parsed beforehand, as a page's base URL would be) once
// per iteration and reports time and allocations per URL.
void run(benchmark::State& state, const std::vector<Case>& cases) {
    std::vector<orv::expected<Url, orv::url::ParseError>> bases;
    bases.reserve(cases.size());
    for (const Case& c : cases) bases.push_back(orv::url::parse(c.base));

    std::size_t parsed = 0;
    const std::size_t allocations_before = g_allocations;
    for (auto _ : state) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Url* base = cases[i].base.empty() ? nullptr : (bases[i] ? &*bases[i] : nullptr);
            auto result = orv::url::parse(cases[i].input, base);
            benchmark::DoNotOptimize(result);
        }
        parsed += cases.size();
    }
    const double allocations = static_cast<double>(g_allocations - allocations_before);
    state.counters["ns_per_url"] =
        benchmark::Counter(static_cast<double>(parsed), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_url"] = allocations / static_cast<double>(parsed);
}

void register_all() {
    static const std::vector<Case> wpt = wpt_cases();
    if (wpt.empty()) std::fprintf(stderr, "url_bench: no WPT data found under %s\n", ORV_TESTDATA_DIR);
    benchmark::RegisterBenchmark("url/wpt_urltestdata_all", [](benchmark::State& s) { run(s, wpt); });
    benchmark::RegisterBenchmark("url/typical_mix", [](benchmark::State& s) {
        std::vector<Case> mix(typical_cases().begin(), typical_cases().end() - 1);  // without the IDN host
        run(s, mix);
    });
    for (const Case& c : typical_cases())
        benchmark::RegisterBenchmark(("url/" + c.name).c_str(), [&c](benchmark::State& s) { run(s, {c}); });
}

}  // namespace

int main(int argc, char** argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
