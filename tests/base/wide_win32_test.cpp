/*
 * Converts sample texts to UTF-16 and back, then gives each direction ill-formed input and expects
 * U+FFFD in its place.
 */
#include "base/wide_win32.hpp"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(Wide, RoundTripsEveryPlane) {
    // The last case passes a length of 10, because a string built from the literal alone would end
    // at the NUL, after three characters.
    const struct {
        std::string utf8;
        std::wstring wide;
    } cases[] = {
        {"", L""},
        {"Downloads", L"Downloads"},
        {"T\xC3\xA9l\xC3\xA9" "chargements", L"T\u00e9l\u00e9chargements"},
        {"\xE4\xB8\x8B\xE8\xBD\xBD", L"\u4e0b\u8f7d"},
        {"a\xF0\x9F\x98\x80z", L"a\U0001F600z"},  // a surrogate pair in UTF-16
        {std::string("nul\0inside", 10), std::wstring(L"nul\0inside", 10)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_wide(c.utf8), c.wide) << c.utf8;
        EXPECT_EQ(from_wide(c.wide), c.utf8) << c.utf8;
    }
}

TEST(Wide, IllFormedInputBecomesReplacementCharacters) {
    EXPECT_EQ(to_wide("a\xFF" "b"), L"a\uFFFD" L"b");
    EXPECT_EQ(from_wide(std::wstring(L"a") + wchar_t(0xD800) + L"b"), "a\xEF\xBF\xBD" "b");  // lone surrogate
}

}  // namespace
}  // namespace orv
