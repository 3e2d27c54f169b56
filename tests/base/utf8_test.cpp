/*
 * Checks the UTF-8 functions against one table of byte strings and their repaired forms. The table
 * drives whole-text repair, validation and a hand-written loop over utf8_step, so all three must
 * agree on where an ill-formed subpart ends. Two further tests cover encoding and decoding around
 * the length boundaries, and compare what a lead byte announces with what the step accepts.
 */
#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv {
namespace {

constexpr std::string_view kFffd = "\xEF\xBF\xBD";

struct Utf8Case {
    const char* name;
    std::string bytes;
    std::string repaired;  // each maximal ill-formed subpart as one U+FFFD
};

std::string fffd(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += kFffd;
    return out;
}

// The subpart rule decides how many U+FFFD a case gets. F0 9F 98 before "z" is a good beginning
// cut short, so it becomes one; E0 80 AF goes wrong at its second byte, so each of its three bytes
// becomes one.
const std::vector<Utf8Case>& cases() {
    static const std::vector<Utf8Case> kCases = {
        {"empty", "", ""},
        {"ASCII with NUL and DEL", std::string("a\0\x7F", 3), std::string("a\0\x7F", 3)},
        {"two bytes", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"three bytes", "\xE2\x82\xAC", "\xE2\x82\xAC"},
        {"four bytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"lowest of each length", "\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80", "\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80"},
        {"highest of each length", "\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF", "\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},
        {"around the surrogates", "\xED\x9F\xBF\xEE\x80\x80", "\xED\x9F\xBF\xEE\x80\x80"},
        {"lone continuation byte", "a\x80z", "a" + fffd(1) + "z"},
        {"C0 and C1 leads", "\xC0\x80\xC1\xBF", fffd(4)},
        {"overlong three bytes", "\xE0\x80\xAF", fffd(3)},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", fffd(4)},
        {"encoded surrogate", "\xED\xA0\x80", fffd(3)},
        {"above U+10FFFF", "\xF4\x90\x80\x80", fffd(4)},
        {"leads F5 to FF", "\xF5\xF8\xFF", fffd(3)},
        {"Latin-1", "caf\xE9", "caf" + fffd(1)},
        {"cut short at the end", "\xE2\x82", fffd(1)},
        {"cut short four bytes", "\xF0\x9F\x98", fffd(1)},
        {"cut short before ASCII", "\xF0\x9F\x98z", fffd(1) + "z"},
        {"cut short before a lead", "\xE2\x82\xC3\xA9", fffd(1) + "\xC3\xA9"},
        {"two cut sequences", "\xE2\x82\xE2\x82", fffd(2)},
    };
    return kCases;
}

TEST(Utf8, RepairsEachMaximalSubpartAndValidatesAlike) {
    for (const Utf8Case& c : cases()) {
        EXPECT_EQ(repair_utf8(c.bytes), c.repaired) << c.name;
        // Repair changes a text only where it is ill-formed, so a case whose two columns are equal
        // is a valid one.
        EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.repaired) << c.name;
    }
}

// Stepping through a text reproduces the repair: the step's length is the
// sequence or the subpart a U+FFFD stands for.
TEST(Utf8, StepsOverSequencesAndSubparts) {
    for (const Utf8Case& c : cases()) {
        std::string stepped;
        for (std::size_t i = 0; i < c.bytes.size();) {
            if (static_cast<unsigned char>(c.bytes[i]) < 0x80) {
                stepped += c.bytes[i++];
                continue;
            }
            // A positive step is the length of a sequence, a negative one the length of an
            // ill-formed subpart: E2 82 C3 A9 gives -2, then 2. A step of 0 would leave i where it
            // is and the loop would never end, so it stops the test.
            const int n = utf8_step(c.bytes, i);
            ASSERT_NE(n, 0) << c.name;
            if (n > 0) {
                append_utf8(stepped, utf8_decode(c.bytes, i, n));
                i += static_cast<std::size_t>(n);
            } else {
                stepped += kFffd;
                i += static_cast<std::size_t>(-n);
            }
        }
        EXPECT_EQ(stepped, c.repaired) << c.name;
    }
}

TEST(Utf8, DecodesAndEncodesCodePoints) {
    // The values sit on both sides of the points where the encoding grows by a byte: 0x7F and
    // 0x80, 0x7FF and 0x800, then 0x10000, and the highest code point.
    const std::vector<std::pair<char32_t, std::string>> code_points = {
        {U'\0', std::string(1, '\0')}, {0x7F, "\x7F"}, {0x80, "\xC2\x80"}, {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"}, {0xFFFD, "\xEF\xBF\xBD"}, {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& [cp, bytes] : code_points) {
        std::string encoded;
        append_utf8(encoded, cp);
        EXPECT_EQ(encoded, bytes) << static_cast<unsigned>(cp);
        if (bytes.size() > 1) {
            ASSERT_EQ(utf8_step(bytes, 0), static_cast<int>(bytes.size())) << static_cast<unsigned>(cp);
            EXPECT_EQ(utf8_decode(bytes, 0, static_cast<int>(bytes.size())), cp);
        }
    }
}

// A decoder that sees one byte at a time (the window-state file's) uses the
// lead's announcement; it must agree with stepping over a whole text.
TEST(Utf8, LeadsAnnounceWhatTheStepChecks) {
    for (unsigned lead = 0; lead <= 0xFF; ++lead) {
        const Utf8Lead announced = utf8_lead(static_cast<unsigned char>(lead));
        for (unsigned first = 0x80; first <= 0xBF; ++first) {
            // The third and fourth bytes are ordinary continuation bytes, so only the lead and the
            // second byte decide the result. For lead E0 the second byte must be A0 to BF: E0 80
            // is refused, E0 A0 80 is a step of 3.
            const std::string bytes = {static_cast<char>(lead), static_cast<char>(first), '\x80', '\x80'};
            const bool fits = announced.continuation > 0 && first >= announced.first_low && first <= announced.first_high;
            if (lead < 0x80) continue;
            const int step = utf8_step(bytes, 0);
            EXPECT_EQ(step > 0, fits) << lead << " " << first;
            if (fits) {
                // The step counts the lead byte, the announced continuation does not.
                EXPECT_EQ(step, announced.continuation + 1) << lead;
            }
        }
    }
}

}  // namespace
}  // namespace orv
