// The current URL parser against the one of an earlier commit (built beside it
// by cmake/UrlBaseline.cmake as orv::url_baseline): over a large generated
// corpus, with and without bases, both must give the same href and the same
// value from every getter, or fail with the same error. A change meant to make
// the parser faster must not change a single result; a change meant to change
// results moves ORV_URL_BASELINE (CMakeLists.txt) to its own commit.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "url/url.hpp"
#include "url_baseline.hpp"
#include "url_corpus.hpp"

namespace {

using orv::url_testing::outcome;
using orv::url_testing::Rng;

// Control and non-ASCII bytes as \xNN, for the failure messages.
std::string printable(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

struct Tally {
    std::size_t compared = 0;
    std::size_t parsed = 0;  // by both
    std::size_t differing = 0;
};

// Parses `input` against `base` (none when empty) with both parsers.
void compare(std::string_view input, const std::string* base, Tally& tally) {
    ++tally.compared;
    std::string now, before;
    if (base == nullptr) {
        const auto a = orv::url::parse(input);
        const auto b = orv::url_baseline::parse(input);
        now = outcome(a);
        before = outcome(b);
        tally.parsed += a.has_value();
    } else {
        const auto a = orv::url::parse(input, std::string_view(*base));
        const auto b = orv::url_baseline::parse(input, std::string_view(*base));
        now = outcome(a);
        before = outcome(b);
        tally.parsed += a.has_value();
    }
    if (now == before) return;
    if (++tally.differing <= 20)
        ADD_FAILURE() << "the parser of " ORV_URL_BASELINE_COMMIT " differs on input \"" << printable(input)
                      << "\" base \"" << (base ? printable(*base) : "(none)")
                      << "\"\n  now:    " << printable(now) << "\n  before: " << printable(before);
}

struct WptCase {
    std::string input;
    std::string base;
    bool has_base = false;
};

std::vector<WptCase> wpt_cases() {
    std::ifstream file(std::string(ORV_TESTDATA_DIR) + "/wpt-url/urltestdata.json", std::ios::binary);
    const nlohmann::json data = nlohmann::json::parse(file, nullptr, /*allow_exceptions=*/false);
    std::vector<WptCase> out;
    if (!data.is_array()) return out;
    for (const auto& entry : data) {
        if (!entry.is_object()) continue;
        WptCase c;
        c.input = entry.value("input", "");
        if (entry.contains("base") && entry["base"].is_string()) {
            c.base = entry["base"].get<std::string>();
            c.has_base = true;
        }
        out.push_back(std::move(c));
    }
    return out;
}

// Bases of every kind: special and not, file URLs with and without drive
// letters, opaque paths, queries and fragments, credentials and ports, and
// every base of the WPT data.
std::vector<std::string> bases(const std::vector<WptCase>& wpt) {
    std::vector<std::string> out = {
        "https://app.orvan.example/account/profile/edit",
        "https://app.orvan.example",
        "http://user:pass@example.com:8080/a/b/c?q=1#f",
        "file:///C:/Users/me/file.txt",
        "file:///home/me/",
        "file://server/share/dir/x",
        "mailto:someone@example.com",
        "data:text/plain,hello",
        "sc://host/p/q?x#y",
        "sc:/p",
        "sc:opaque?q#f",
        "about:blank",
        "ws://example.org/socket",
        "ftp://ftp.example.net/pub/",
    };
    for (const WptCase& c : wpt)
        if (c.has_base) out.push_back(c.base);
    return out;
}

TEST(UrlDifferential, CorpusIsThere) {
    EXPECT_GT(wpt_cases().size(), 800u) << "WPT data under " << ORV_TESTDATA_DIR;
}

TEST(UrlDifferential, WptInputsWithTheirOwnAndOtherBases) {
    const std::vector<WptCase> wpt = wpt_cases();
    const std::vector<std::string> all_bases = bases(wpt);
    Tally tally;
    for (const WptCase& c : wpt) {
        compare(c.input, nullptr, tally);
        if (c.has_base) compare(c.input, &c.base, tally);
        for (std::size_t i = 0; i < 14; ++i) compare(c.input, &all_bases[i], tally);
    }
    EXPECT_EQ(tally.differing, 0u) << "of " << tally.compared;
    EXPECT_GT(tally.parsed, tally.compared / 2);
}

TEST(UrlDifferential, RealisticUrlsAloneAndAsReferences) {
    Rng rng(0x5EED0001);
    const std::vector<std::string> all_bases = bases(wpt_cases());
    Tally tally;
    for (int i = 0; i < 50000; ++i) {
        const std::string url = orv::url_testing::realistic_url(rng);
        compare(url, nullptr, tally);
        // The same address's path, query and fragment as a relative reference,
        // and with its scheme only.
        const std::size_t path = url.find('/', url.find("//") + 2);
        if (path != std::string::npos) {
            const std::string& base = all_bases[rng.below(all_bases.size())];
            compare(std::string_view(url).substr(path), &base, tally);
            compare(std::string_view(url).substr(path + 1), &base, tally);
        }
        compare(std::string_view(url).substr(url.find(':') + 1), &all_bases[rng.below(all_bases.size())], tally);
    }
    EXPECT_EQ(tally.differing, 0u) << "of " << tally.compared;
    EXPECT_GT(tally.parsed, tally.compared * 9 / 10);
}

TEST(UrlDifferential, OddText) {
    Rng rng(0x5EED0002);
    const std::vector<std::string> all_bases = bases(wpt_cases());
    Tally tally;
    for (int i = 0; i < 200000; ++i) {
        const std::string text = orv::url_testing::odd_url(rng);
        if (rng.chance(40))
            compare(text, nullptr, tally);
        else
            compare(text, &all_bases[rng.below(all_bases.size())], tally);
    }
    EXPECT_EQ(tally.differing, 0u) << "of " << tally.compared;
    // Both outcomes must be common, or the corpus tests little.
    EXPECT_GT(tally.parsed, tally.compared / 5);
    EXPECT_LT(tally.parsed, tally.compared * 9 / 10);
}

TEST(UrlDifferential, MutatedWptInputs) {
    Rng rng(0x5EED0003);
    const std::vector<WptCase> wpt = wpt_cases();
    ASSERT_FALSE(wpt.empty());
    static constexpr char kBytes[] = "/\\?#@:.%[]2eE0x \t\x01\x7F\xC3\xA9\xFF|";
    Tally tally;
    for (int i = 0; i < 100000; ++i) {
        const WptCase& c = wpt[rng.below(wpt.size())];
        std::string text = c.input;
        for (std::size_t edits = 1 + rng.below(3); edits > 0; --edits) {
            const std::size_t at = text.empty() ? 0 : rng.below(text.size() + 1);
            const char byte = kBytes[rng.below(sizeof kBytes - 1)];
            switch (rng.below(3)) {
                case 0: text.insert(at, 1, byte); break;
                case 1:
                    if (at < text.size()) text.erase(at, 1);
                    break;
                default:
                    if (at < text.size()) text[at] = byte;
                    break;
            }
        }
        compare(text, c.has_base ? &c.base : nullptr, tally);
    }
    EXPECT_EQ(tally.differing, 0u) << "of " << tally.compared;
    EXPECT_GT(tally.parsed, tally.compared / 5);
}

// Long inputs: the parts that copy runs of bytes at a time must agree with
// byte-at-a-time parsing however the runs fall.
TEST(UrlDifferential, LongRealisticConcatenations) {
    Rng rng(0x5EED0004);
    Tally tally;
    for (int i = 0; i < 5000; ++i) {
        std::string url = orv::url_testing::realistic_url(rng);
        for (std::size_t k = rng.below(8); k > 0; --k) {
            const std::string more = orv::url_testing::realistic_url(rng);
            url += more.substr(more.find('/', 8));
            if (rng.chance(30)) url += orv::url_testing::odd_url(rng);
        }
        compare(url, nullptr, tally);
    }
    EXPECT_EQ(tally.differing, 0u) << "of " << tally.compared;
}

}  // namespace
