// URL parsing speed: nanoseconds and heap allocations per URL, over every input
// of the WPT urltestdata.json (with its base) and over typical application URLs.
//
// Counters:
//   ns_per_url      wall time per parsed URL
//   allocs_per_url  calls to operator new per parsed URL (counted by the
//                   replacement operator new below); the result's own buffer
//                   is one, short results fit in the string's inline buffer
#include <benchmark/benchmark.h>

#include <cstdint>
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
        {"idn_host", "https://bücher.example/katalog", ""},  // the one that goes through UTS #46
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

// A host of `bytes` bytes made of many short non-ASCII labels
// ("bücher.ñandú.…"), in an https URL: domain to ASCII's cost must grow
// linearly with the host's length, however many labels it has.
std::string long_idn_url(std::size_t bytes) {
    static constexpr const char* kLabels[] = {"b\xC3\xBC" "cher", "\xC3\xB1" "and\xC3\xBA", "\xCE\xB2\xCF\x8C\xCE\xBB\xCE\xBF\xCF\x82",
                                              "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80"};
    std::string host;
    for (std::size_t i = 0; host.size() < bytes; ++i) host.append(kLabels[i % 4]).push_back('.');
    host.resize(bytes);
    if (host.back() == '.') host.back() = 'x';
    return "https://" + host + "/";
}

void run_long_host(benchmark::State& state) {
    const std::string url = long_idn_url(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto result = orv::url::parse(url);
        if (!result) state.SkipWithError("the long host did not parse");
        benchmark::DoNotOptimize(result);
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// One label of `code points` non-ASCII code points: Punycode's share, which
// is n log n in the label's length.
void run_long_label(benchmark::State& state) {
    std::string url = "https://";
    for (std::int64_t i = 0; i < state.range(0); ++i) url += i % 3 == 0 ? "a" : i % 3 == 1 ? "\xC3\xA9" : "\xE4\xB8\x80";
    url += ".example/";
    for (auto _ : state) {
        auto result = orv::url::parse(url);
        if (!result) state.SkipWithError("the long label did not parse");
        benchmark::DoNotOptimize(result);
    }
    state.SetComplexityN(state.range(0));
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
    benchmark::RegisterBenchmark("url/idn_long_host", run_long_host)
        ->RangeMultiplier(4)
        ->Range(10 << 10, 640 << 10)
        ->Unit(benchmark::kMicrosecond)
        ->Complexity(benchmark::oN);
    benchmark::RegisterBenchmark("url/idn_long_label", run_long_label)
        ->RangeMultiplier(4)
        ->Range(1 << 10, 256 << 10)
        ->Unit(benchmark::kMicrosecond)
        ->Complexity(benchmark::oNLogN);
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
