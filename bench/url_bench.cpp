// URL parsing speed: nanoseconds and heap allocations per URL, over every input
// of the WPT urltestdata.json (with its base), over typical application URLs
// and over realistic generated ones.
//
// Counters:
//   ns_per_url      CPU time per parsed URL
//   allocs_per_url  calls to operator new per parsed URL (counted by the
//                   replacement operator new of tests/url/counting_new.cpp);
//                   the result's own buffer is one, short results fit in the
//                   string's inline buffer
//
// With --compare [--rounds=N] [--sample_ms=MS] [--set=NAME] the program instead runs the current parser and the one of
// an earlier commit (orv::url_baseline, see cmake/UrlBaseline.cmake) on the
// same input sets: first it checks that both give the same result for every
// input and counts their allocations, then it times the two in turn, round
// after round, and prints a table of medians and quartiles.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "url/url.hpp"
#include "url_baseline.hpp"
#include "counting_new.hpp"
#include "url_corpus.hpp"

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
    const std::size_t allocations_before = orv::testing::heap_allocations();
    for (auto _ : state) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Url* base = cases[i].base.empty() ? nullptr : (bases[i] ? &*bases[i] : nullptr);
            auto result = orv::url::parse(cases[i].input, base);
            benchmark::DoNotOptimize(result);
        }
        parsed += cases.size();
    }
    const double allocations = static_cast<double>(orv::testing::heap_allocations() - allocations_before);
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

// Ordinary addresses as a crawler or a browser history sees them, from the
// deterministic generator the differential test also uses: 82 bytes each on
// average, long https paths and queries.
const std::vector<Case>& realistic_cases() {
    static const std::vector<Case> cases = [] {
        std::vector<Case> out;
        orv::url_testing::Rng rng(2025);
        for (int i = 0; i < 4096; ++i) out.push_back({"", orv::url_testing::realistic_url(rng), ""});
        return out;
    }();
    return cases;
}

void register_all() {
    static const std::vector<Case> wpt = wpt_cases();
    if (wpt.empty()) std::fprintf(stderr, "url_bench: no WPT data found under %s\n", ORV_TESTDATA_DIR);
    benchmark::RegisterBenchmark("url/wpt_urltestdata_all", [](benchmark::State& s) { run(s, wpt); });
    benchmark::RegisterBenchmark("url/typical_mix", [](benchmark::State& s) {
        std::vector<Case> mix(typical_cases().begin(), typical_cases().end() - 1);  // without the IDN host
        run(s, mix);
    });
    benchmark::RegisterBenchmark("url/realistic_generated", [](benchmark::State& s) { run(s, realistic_cases()); });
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

// ---- Current parser against the earlier one ---------------------------------

// The two libraries, with the same interface in two namespaces.
struct Now {
    using Url = orv::url::Url;
    static auto parse(std::string_view input, const Url* base) { return orv::url::parse(input, base); }
};
struct Before {
    using Url = orv::url_baseline::Url;
    static auto parse(std::string_view input, const Url* base) { return orv::url_baseline::parse(input, base); }
};

// One input set, its bases parsed by one library.
template <class Lib>
class Prepared {
public:
    explicit Prepared(const std::vector<Case>& cases) : cases_(cases) {
        for (const Case& c : cases) bases_.push_back(Lib::parse(c.base, nullptr));
    }
    const typename Lib::Url* base(std::size_t i) const {
        return cases_[i].base.empty() || !bases_[i] ? nullptr : &*bases_[i];
    }
    auto parse(std::size_t i) const { return Lib::parse(cases_[i].input, base(i)); }
    // Parses the whole set once.
    void pass() const {
        for (std::size_t i = 0; i < cases_.size(); ++i) {
            auto result = parse(i);
            benchmark::DoNotOptimize(result);
        }
    }
    std::size_t size() const { return cases_.size(); }

private:
    const std::vector<Case>& cases_;
    std::vector<decltype(Lib::parse(std::string_view(), nullptr))> bases_;
};

double thread_cpu_ns() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// CPU time of `passes` passes over the set, per URL.
template <class Lib>
double sample_ns_per_url(const Prepared<Lib>& set, int passes) {
    const double start = thread_cpu_ns();
    for (int p = 0; p < passes; ++p) set.pass();
    return (thread_cpu_ns() - start) / (static_cast<double>(passes) * static_cast<double>(set.size()));
}

struct Quartiles {
    double q1, median, q3;
};
Quartiles quartiles(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const auto at = [&](double f) {
        const double pos = f * static_cast<double>(v.size() - 1);
        const auto lo = static_cast<std::size_t>(pos);
        const std::size_t hi = std::min(lo + 1, v.size() - 1);
        return v[lo] + (v[hi] - v[lo]) * (pos - static_cast<double>(lo));
    };
    return {at(0.25), at(0.5), at(0.75)};
}

std::string load_average() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    if (!(file >> one >> five >> fifteen)) return "unknown";
    return one + " " + five + " " + fifteen;
}

struct Named {
    const char* name;
    std::vector<Case> cases;
};

// Same result from both libraries for every input of the set; prints the
// first few differences. Returns the number of inputs that differ.
std::size_t differences(const Named& set, const Prepared<Now>& now, const Prepared<Before>& before) {
    std::size_t differing = 0;
    for (std::size_t i = 0; i < set.cases.size(); ++i) {
        const std::string a = orv::url_testing::outcome(now.parse(i));
        const std::string b = orv::url_testing::outcome(before.parse(i));
        if (a == b) continue;
        if (++differing <= 5)
            std::fprintf(stderr, "%s: \"%s\" differs:\n  now:    %s\n  before: %s\n", set.name,
                         set.cases[i].input.c_str(), a.c_str(), b.c_str());
    }
    return differing;
}

// Allocations of one pass over the set, per URL.
template <class Lib>
double allocations_per_url(const Prepared<Lib>& set) {
    const std::size_t before = orv::testing::heap_allocations();
    set.pass();
    return static_cast<double>(orv::testing::heap_allocations() - before) / static_cast<double>(set.size());
}

std::string range(const Quartiles& q, const char* format) {
    char buf[128];
    char a[32], b[32], c[32];
    std::snprintf(a, sizeof a, format, q.median);
    std::snprintf(b, sizeof b, format, q.q1);
    std::snprintf(c, sizeof c, format, q.q3);
    std::snprintf(buf, sizeof buf, "%s (%s–%s)", a, b, c);
    return buf;
}

int compare(int rounds, double sample_ms, std::string_view only) {
    std::vector<Named> sets;
    sets.push_back({"wpt_urltestdata_all", wpt_cases()});
    sets.push_back({"typical_mix", std::vector<Case>(typical_cases().begin(), typical_cases().end() - 1)});
    sets.push_back({"realistic_generated", realistic_cases()});
    if (!only.empty()) std::erase_if(sets, [&](const Named& set) { return set.name != only; });
    if (sets.empty()) {
        std::fprintf(stderr, "no input set named %.*s\n", static_cast<int>(only.size()), only.data());
        return 2;
    }

    std::printf("URL parsing: this tree against commit %s, %d rounds, samples of about %.0f ms CPU time\n",
                ORV_URL_BASELINE_COMMIT, rounds, sample_ms);
    std::printf("load average at the start: %s\n", load_average().c_str());

    struct Measured {
        std::vector<Prepared<Now>> now;
        std::vector<Prepared<Before>> before;
    } m;
    std::vector<int> passes;
    std::vector<double> bytes_per_url;
    std::size_t differing = 0;
    for (const Named& set : sets) {
        m.now.emplace_back(set.cases);
        m.before.emplace_back(set.cases);
        differing += differences(set, m.now.back(), m.before.back());
        std::size_t bytes = 0;
        for (const Case& c : set.cases) bytes += c.input.size();
        bytes_per_url.push_back(static_cast<double>(bytes) / static_cast<double>(set.cases.size()));
        // Passes per sample, from the earlier parser's speed.
        int n = 1;
        while (sample_ns_per_url(m.before.back(), n) * static_cast<double>(n * set.cases.size()) < sample_ms * 1e6 / 4)
            n *= 2;
        passes.push_back(n * 4);
    }
    if (differing != 0) {
        std::fprintf(stderr, "%zu inputs parse differently; no timing\n", differing);
        return 1;
    }
    std::printf("every input of every set gives the same result with both\n\n");

    // Rounds: each set by both libraries, the order swapped every round.
    std::vector<std::vector<double>> now_ns(sets.size()), before_ns(sets.size()), ratio(sets.size());
    for (int r = -1; r < rounds; ++r) {  // round -1 warms up
        for (std::size_t s = 0; s < sets.size(); ++s) {
            double a, b;
            if (r % 2 == 0) {
                b = sample_ns_per_url(m.before[s], passes[s]);
                a = sample_ns_per_url(m.now[s], passes[s]);
            } else {
                a = sample_ns_per_url(m.now[s], passes[s]);
                b = sample_ns_per_url(m.before[s], passes[s]);
            }
            if (r < 0) continue;
            now_ns[s].push_back(a);
            before_ns[s].push_back(b);
            ratio[s].push_back(a / b);
        }
    }

    std::printf("| set | URLs | bytes per URL | before: ns per URL | now: ns per URL | before: ns per byte | "
                "now: ns per byte | now / before | allocations per URL (before, now) |\n");
    std::printf("| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |\n");
    for (std::size_t s = 0; s < sets.size(); ++s) {
        const Quartiles a = quartiles(now_ns[s]);
        const Quartiles b = quartiles(before_ns[s]);
        const Quartiles q = quartiles(ratio[s]);
        const double per_byte = 1 / bytes_per_url[s];
        std::printf("| %s | %zu | %.1f | %s | %s | %s | %s | %s | %.3f, %.3f |\n", sets[s].name, sets[s].cases.size(),
                    bytes_per_url[s], range(b, "%.1f").c_str(), range(a, "%.1f").c_str(),
                    range({b.q1 * per_byte, b.median * per_byte, b.q3 * per_byte}, "%.2f").c_str(),
                    range({a.q1 * per_byte, a.median * per_byte, a.q3 * per_byte}, "%.2f").c_str(),
                    range(q, "%.3f").c_str(), allocations_per_url(m.before[s]), allocations_per_url(m.now[s]));
    }
    std::printf("\nmedians with quartiles over %d rounds; \"now / before\" is the median of each round's ratio\n",
                rounds);
    std::printf("load average at the end: %s\n", load_average().c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 21;
    double sample_ms = 20;
    bool comparing = false;
    std::string_view only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--compare") == 0)
            comparing = true;
        else if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));
        else if (std::strncmp(argv[i], "--sample_ms=", 12) == 0)
            sample_ms = std::max(1.0, std::atof(argv[i] + 12));
        else if (std::strncmp(argv[i], "--set=", 6) == 0)
            only = argv[i] + 6;
    }
    if (comparing) return compare(rounds, sample_ms, only);

    register_all();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
