// NFC against Unicode's NormalizationTest.txt from Debian's unicode-data
// package (compressed there; the build unpacks it). Skipped, saying so, where
// the file was not installed when the build was configured.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/url/utf8.hpp"
#include "url/nfc.hpp"
#include "url/unicode_data.hpp"

namespace {

using orv::url::test::code_points;

std::optional<std::string> read_file(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::u32string parse_code_points(const std::string& field) {
    std::u32string out;
    std::istringstream hex(field);
    std::string cp;
    while (hex >> cp) out += static_cast<char32_t>(std::stoul(cp, nullptr, 16));
    return out;
}

std::u32string nfc(std::u32string text) {
    std::u32string scratch;
    orv::url::detail::to_nfc(text, scratch);
    return text;
}

TEST(Nfc, NormalizationTest) {
#ifndef ORV_NORMALIZATION_TEST
    GTEST_SKIP() << "Unicode's NormalizationTest.txt was not found at configure time (Debian package unicode-data, "
                    "installed by scripts/setup)";
#else
    const std::optional<std::string> text = read_file(ORV_NORMALIZATION_TEST);
    ASSERT_TRUE(text) << "cannot read " << ORV_NORMALIZATION_TEST;
#endif

    std::istringstream lines(*text);
    std::string line;
    std::getline(lines, line);
    // "# NormalizationTest-15.0.0.txt": the tables must come from the same version.
    ASSERT_NE(line.find(std::string("-") + orv::url::detail::unicode::kUnicodeVersion + ".txt"), std::string::npos)
        << line << ": our tables are Unicode " << orv::url::detail::unicode::kUnicodeVersion
        << "; regenerate src/url/idna_tables.cpp with gen_idna_tables.py from the same version";

    std::string part;
    std::set<char32_t> listed_alone;  // Part 1's code points
    std::size_t cases = 0, failures = 0;
    const auto fail = [&](const std::string& message) {
        if (++failures <= 20) ADD_FAILURE() << message;
    };
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '@') {
            part = line.substr(0, line.find(' '));
            continue;
        }
        std::vector<std::u32string> c;  // c1..c5
        std::istringstream fields(line);
        std::string field;
        for (int i = 0; i < 5 && std::getline(fields, field, ';'); ++i) c.push_back(parse_code_points(field));
        ASSERT_EQ(c.size(), 5u) << line;
        ++cases;
        if (part == "@Part1") listed_alone.insert(c[0][0]);

        // c2 == NFC(c1) == NFC(c2) == NFC(c3); c4 == NFC(c4) == NFC(c5).
        for (int i : {0, 1, 2})
            if (nfc(c[i]) != c[1]) fail("NFC(" + code_points(c[i]) + ") = " + code_points(nfc(c[i])) + ", not " + code_points(c[1]));
        for (int i : {3, 4})
            if (nfc(c[i]) != c[3]) fail("NFC(" + code_points(c[i]) + ") = " + code_points(nfc(c[i])) + ", not " + code_points(c[3]));
        for (const std::u32string& s : c)
            if (orv::url::detail::is_nfc(s) != (s == c[1] || s == c[3] || nfc(s) == s))
                fail("is_nfc(" + code_points(s) + ") is wrong");
    }
    EXPECT_GT(cases, 10000u) << "the file looks truncated";
    EXPECT_GT(listed_alone.size(), 1000u) << "no Part 1 read";

    // Every code point that Part 1 does not list is its own NFC.
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || listed_alone.count(c) != 0) continue;
        const std::u32string one(1, c);
        if (nfc(one) != one || !orv::url::detail::is_nfc(one)) fail(code_points(one) + " is not its own NFC");
    }
    EXPECT_EQ(failures, 0u);
}

// Long runs of combining marks are reordered without going quadratic, and
// the result is the same as for a short run.
TEST(Nfc, LongRunOfMarks) {
    std::u32string text = U"a";
    for (int i = 0; i < 100000; ++i) text += i % 2 == 0 ? U'\u0301' : U'\u0323';  // above 230, below 220
    const std::u32string normalized = nfc(text);
    // U+0323 sorts first and composes with "a" into U+1EA1; the rest keep their order by class.
    ASSERT_EQ(normalized.size(), text.size() - 1);
    EXPECT_EQ(normalized[0], U'\u1EA1');
    EXPECT_EQ(normalized.substr(1, 49999), std::u32string(49999, U'\u0323'));
    EXPECT_EQ(normalized.substr(50000), std::u32string(50000, U'\u0301'));
    EXPECT_TRUE(orv::url::detail::is_nfc(normalized));
    EXPECT_FALSE(orv::url::detail::is_nfc(text));
}

}  // namespace
