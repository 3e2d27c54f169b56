// NFC against Unicode's NormalizationTest.txt, read at test time from
// Debian's unicode-data package (compressed there; read through libbzip2).
// Skipped, saying so, where the file is not installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifdef ORV_HAVE_BZIP2
#include <bzlib.h>
#endif

#include "tests/url/utf8.hpp"
#include "url/nfc.hpp"
#include "url/unicode_data.hpp"

namespace {

using orv::url::test::code_points;

constexpr const char* kPlainFile = "/usr/share/unicode/NormalizationTest.txt";
constexpr const char* kCompressedFile = "/usr/share/unicode/NormalizationTest.txt.bz2";

std::optional<std::string> read_plain(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::optional<std::string> read_compressed([[maybe_unused]] const char* path) {
#ifdef ORV_HAVE_BZIP2
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return std::nullopt;
    int status = BZ_OK;
    BZFILE* bz = BZ2_bzReadOpen(&status, file, 0, 0, nullptr, 0);
    std::string text;
    char buffer[1 << 16];
    while (status == BZ_OK) {
        const int n = BZ2_bzRead(&status, bz, buffer, sizeof buffer);
        if (status == BZ_OK || status == BZ_STREAM_END) text.append(buffer, static_cast<std::size_t>(n));
    }
    int ignored;
    BZ2_bzReadClose(&ignored, bz);
    std::fclose(file);
    if (status != BZ_STREAM_END) return std::nullopt;
    return text;
#else
    return std::nullopt;
#endif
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
    std::optional<std::string> text = read_plain(kPlainFile);
    if (!text) text = read_compressed(kCompressedFile);
    if (!text) {
        GTEST_SKIP() << "Unicode's NormalizationTest.txt is not installed (" << kPlainFile << " or " << kCompressedFile
#ifndef ORV_HAVE_BZIP2
                     << ", which needs libbzip2 at build time"
#endif
                     << "; Debian package unicode-data, installed by scripts/setup)";
    }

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
