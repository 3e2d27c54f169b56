/*
 * Checks the bridge key from its random source to the comparison of a candidate text. A key is 16
 * bytes shown as 32 hex digits, either drawn by generate, which can fail and then carries an error
 * message, or built by from_bytes, which lets the encoding and matching tests use fixed values.
 */
#include "shell/bridge_key.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>

namespace orv::shell {
namespace {

TEST(BridgeKey, IsThirtyTwoLowerCaseHexDigits) {
    const auto key = BridgeKey::generate();
    ASSERT_TRUE(key.has_value()) << key.error().message;
    ASSERT_EQ(key->text().size(), 32u);
    EXPECT_TRUE(std::all_of(key->text().begin(), key->text().end(),
                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        << key->text();
}

TEST(BridgeKey, GeneratedKeysDiffer) {
    // A set drops duplicates, so eight entries at the end mean that no two keys were equal.
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        const auto key = BridgeKey::generate();
        ASSERT_TRUE(key.has_value());
        seen.insert(key->text());
    }
    EXPECT_EQ(seen.size(), 8u);
}

TEST(BridgeKey, EncodesEachByteAsTwoDigitsHighNibbleFirst) {
    // Covers both sides of the step from digit to letter, 09 and 0a, and bytes such as 01 and 10
    // that would trade places if the nibbles were swapped.
    const std::array<std::uint8_t, BridgeKey::kBytes> bytes = {0x00, 0x01, 0x09, 0x0a, 0x0f, 0x10, 0x7f, 0x80,
                                                               0x9a, 0xa9, 0xbc, 0xcd, 0xde, 0xef, 0xf0, 0xff};
    EXPECT_EQ(BridgeKey::from_bytes(bytes).text(), "0001090a0f107f809aa9bccddeeff0ff");
}

TEST(BridgeKey, MatchesOnlyItsOwnText) {
    std::array<std::uint8_t, BridgeKey::kBytes> bytes{};
    // The text is "ab" sixteen times, so putting 'c' last or 'b' first below changes exactly one
    // character.
    bytes.fill(0xAB);
    const auto key = BridgeKey::from_bytes(bytes);
    const std::string text = key.text();
    struct Case {
        std::string candidate;
        bool matches;
    };
    std::string last_differs = text;
    last_differs.back() = 'c';
    std::string first_differs = text;
    first_differs.front() = 'b';
    std::string upper = text;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    // Length counts as well: a 31-digit prefix, an extra digit and a trailing NUL, which a C
    // string comparison would overlook, must all fail.
    for (const Case& c : {Case{text, true}, Case{"", false}, Case{text.substr(0, 31), false}, Case{text + "b", false},
                          Case{text + '\0', false}, Case{last_differs, false}, Case{first_differs, false},
                          Case{upper, false}}) {
        EXPECT_EQ(key.matches(c.candidate), c.matches) << '"' << c.candidate << '"';
    }
}

TEST(ConstantTimeEqual, ComparesWholeTexts) {
    EXPECT_TRUE(constant_time_equal("", ""));
    EXPECT_TRUE(constant_time_equal("abc", "abc"));
    EXPECT_FALSE(constant_time_equal("abc", "abd"));
    EXPECT_FALSE(constant_time_equal("abc", "ab"));
    // These differ in the top bit alone, which must not get lost when differences are gathered.
    // The explicit length keeps the NUL as a character.
    EXPECT_FALSE(constant_time_equal(std::string_view("\x80", 1), std::string_view("\0", 1)));
}

TEST(OsRandom, FillsTheWholeBufferAndAcceptsAnEmptyOne) {
    std::array<std::uint8_t, 4096> buffer{};
    // Only the last 96 bytes are examined below, so a fill that stops early in a large request is
    // noticed.
    ASSERT_TRUE(fill_os_random(buffer).has_value());
    // 4096 zero bytes from a working source are practically impossible.
    EXPECT_TRUE(std::any_of(buffer.begin() + 4000, buffer.end(), [](std::uint8_t b) { return b != 0; }));
    EXPECT_TRUE(fill_os_random(std::span<std::uint8_t>{}).has_value());
}

}  // namespace
}  // namespace orv::shell
