// Our UTS #46 piece by piece: Punycode against RFC 3492's samples and at its
// overflow limits, the tables against the fast paths that bypass them, and
// the validity rules (Bidi, joiners, combining marks, Punycode labels) case
// by case. idna_icu_test compares the whole against ICU; nfc_test checks NFC.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/url/utf8.hpp"
#include "url/idna.hpp"
#include "url/punycode.hpp"
#include "url/unicode_data.hpp"

namespace {

namespace punycode = orv::url::detail::punycode;
namespace unicode = orv::url::detail::unicode;
using orv::url::test::code_points;
using orv::url::test::utf8;

// Turns each char into one code point without decoding UTF-8, so the text has to be ASCII. Tests
// that need other code points pass a U"" literal straight to decode.
std::u32string widen(std::string_view ascii) { return std::u32string(ascii.begin(), ascii.end()); }

// Works on its own copy and changes A to Z alone, whatever the locale, which is enough to compare
// Punycode digits without regard to case.
std::string ascii_lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Keeps failure apart from an empty result: nullopt means the encoder refused the label, while an
// empty label gives an optional that holds "".
std::optional<std::string> encode(std::u32string_view label) {
    std::string out;
    if (!punycode::encode(label, out)) return std::nullopt;
    return out;
}

// Takes code points rather than bytes, so that a test can also hand the decoder input that is not
// ASCII.
std::optional<std::u32string> decode(std::u32string_view encoded) {
    std::u32string out;
    if (!punycode::decode(encoded, out)) return std::nullopt;
    return out;
}

// ---- Punycode ---------------------------------------------------------------------

struct Sample {
    // Becomes the last part of the GoogleTest name, so it must be unique among the samples and
    // hold nothing but letters, digits and underscores.
    const char* name;
    std::u32string code_points;
    std::string punycode;  // with RFC 3492's mixed-case annotations, which we read but do not write
};

// RFC 3492 section 7.1.
const std::vector<Sample>& rfc3492_samples() {
    // Built on the first call and kept, so the suite instantiation below can use it without
    // depending on the order in which objects at namespace scope are initialized.
    static const std::vector<Sample> samples = {
        {"A_Arabic",
         U"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631\u0628\u064A\u061F",
         "egbpdaj6bu4bxfgehfvwxn"},
        {"B_ChineseSimplified", U"\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587", "ihqwcrb4cv8a8dqg056pqjye"},
        {"C_ChineseTraditional", U"\u4ED6\u5011\u7232\u4EC0\u9EBD\u4E0D\u8AAA\u4E2D\u6587",
         "ihqwctvzc91f659drss3x8bo0yb"},
        {"D_Czech", U"Pro\u010Dprost\u011Bnemluv\u00ED\u010Desky", "Proprostnemluvesky-uyb24dma41a"},
        {"E_Hebrew",
         U"\u05DC\u05DE\u05D4\u05D4\u05DD\u05E4\u05E9\u05D5\u05D8\u05DC\u05D0\u05DE\u05D3\u05D1\u05E8\u05D9\u05DD"
         U"\u05E2\u05D1\u05E8\u05D9\u05EA",
         "4dbcagdahymbxekheh6e0a7fei0b"},
        {"F_Hindi",
         U"\u092F\u0939\u0932\u094B\u0917\u0939\u093F\u0928\u094D\u0926\u0940\u0915\u094D\u092F\u094B\u0902\u0928"
         U"\u0939\u0940\u0902\u092C\u094B\u0932\u0938\u0915\u0924\u0947\u0939\u0948\u0902",
         "i1baa7eci9glrd9b2ae1bj0hfcgg6iyaf8o0a1dig0cd"},
        {"G_Japanese",
         U"\u306A\u305C\u307F\u3093\u306A\u65E5\u672C\u8A9E\u3092\u8A71\u3057\u3066\u304F\u308C\u306A\u3044\u306E"
         U"\u304B",
         "n8jok5ay5dzabd5bym9f0cm5685rrjetr6pdxa"},
        {"H_Korean",
         U"\uC138\uACC4\uC758\uBAA8\uB4E0\uC0AC\uB78C\uB4E4\uC774\uD55C\uAD6D\uC5B4\uB97C\uC774\uD574\uD55C\uB2E4"
         U"\uBA74\uC5BC\uB9C8\uB098\uC88B\uC744\uAE4C",
         "989aomsvi5e83db1d2a355cv1e0vak1dwrv93d5xbh15a0dt30a5jpsd879ccm6fea98c"},
        {"I_Russian",
         U"\u043F\u043E\u0447\u0435\u043C\u0443\u0436\u0435\u043E\u043D\u0438\u043D\u0435\u0433\u043E\u0432\u043E"
         U"\u0440\u044F\u0442\u043F\u043E\u0440\u0443\u0441\u0441\u043A\u0438",
         "b1abfaaepdrnnbgefbaDotcwatmq2g4l"},
        {"J_Spanish", U"Porqu\u00E9nopuedensimplementehablarenEspa\u00F1ol", "PorqunopuedensimplementehablarenEspaol-fmd56a"},
        {"K_Vietnamese",
         U"T\u1EA1isaoh\u1ECDkh\u00F4ngth\u1EC3ch\u1EC9n\u00F3iti\u1EBFngVi\u1EC7t",
         "TisaohkhngthchnitingVit-kjcr8268qyxafd2f1b9g"},
        {"L", U"3\u5E74B\u7D44\u91D1\u516B\u5148\u751F", "3B-ww4c5e180e575a65lsy2b"},
        {"M", U"\u5B89\u5BA4\u5948\u7F8E\u6075-with-SUPER-MONKEYS", "-with-SUPER-MONKEYS-pc58ag80a8qai00g7n9n"},
        {"N", U"Hello-Another-Way-\u305D\u308C\u305E\u308C\u306E\u5834\u6240", "Hello-Another-Way--fc4qua05auwb3674vfr0b"},
        {"O", U"\u3072\u3068\u3064\u5C4B\u6839\u306E\u4E0B2", "2-u9tlzr9756bt3uc0v"},
        {"P", U"Maji\u3067Koi\u3059\u308B5\u79D2\u524D", "MajiKoi5-783gue6qz075azm5e"},
        {"Q", U"\u30D1\u30D5\u30A3\u30FCde\u30EB\u30F3\u30D0", "de-jg4avhby1noc0d"},
        {"R", U"\u305D\u306E\u30B9\u30D4\u30FC\u30C9\u3067", "d9juau41awczczp"},
        {"S", U"-> $1.00 <-", "-> $1.00 <--"},
    };
    return samples;
}

// Holds no state; it hands a Sample to the TEST_P bodies through GetParam(), so every sample runs
// once as Encodes and once as Decodes.
class Rfc3492Sample : public ::testing::TestWithParam<Sample> {};

TEST_P(Rfc3492Sample, Encodes) {
    const Sample& s = GetParam();
    const std::optional<std::string> encoded = encode(s.code_points);
    ASSERT_TRUE(encoded.has_value());
    // Basic code points keep their case; the digits we write are lower case.
    EXPECT_EQ(ascii_lower(*encoded), ascii_lower(s.punycode));
    // The basic part, up to and including the last '-', must match with its case:
    // "Proprostnemluvesky-" for the Czech sample. Without a hyphen rfind gives npos, and npos + 1
    // wraps to 0, so both sides are empty and the check passes.
    EXPECT_EQ(encoded->substr(0, encoded->rfind('-') + 1), s.punycode.substr(0, s.punycode.rfind('-') + 1));
}

TEST_P(Rfc3492Sample, Decodes) {
    const Sample& s = GetParam();
    // The sample goes in with its capitals, such as the 'D' in the Russian one, so the decoder
    // must read digits in either case. Basic code points must come back in the case they had.
    EXPECT_EQ(decode(widen(s.punycode)), std::optional<std::u32string>(s.code_points)) << s.name;
}

INSTANTIATE_TEST_SUITE_P(Punycode, Rfc3492Sample, ::testing::ValuesIn(rfc3492_samples()),
                         [](const ::testing::TestParamInfo<Sample>& info) { return std::string(info.param.name); });

TEST(Punycode, RejectsWhatIsNotPunycode) {
    struct Case {
        const char* text;
        const char* why;
    };
    // The digits a to z stand for 0 to 25 and 0 to 9 for 26 to 35. A number ends at a digit below
    // the threshold, which starts at 1, so "9" (35) asks for a digit that is not there. In the run
    // of nines the weights are 1, 35, 1225 and then ten times more at each step, so eight of them
    // already add up to 4763885385, more than 32 bits hold.
    const Case cases[] = {
        {"a@b", "not a digit"},
        {"abc-d.e", "not a digit after the delimiter"},
        {"-abc", "a delimiter first leaves nothing basic, and '-' is no digit"},
        {"9", "a number cut short: 9 is not below the threshold"},
        {"abc-99", "cut short after the delimiter"},
        {"99999999999a", "the number overflows 32 bits before it ends"},
        {"a9999999999a", "the same, after a first code point"},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(widen(c.text)), std::nullopt) << c.text << ": " << c.why;
    EXPECT_EQ(decode(U"ab\u00E9-a"), std::nullopt) << "a basic part must be ASCII";
}

TEST(Punycode, DecodesOnlyScalarValues) {
    // Encoding does not check code points; decoding must.
    for (const char32_t c : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}, char32_t{0x7FFFFFFF}}) {
        // For a lone code point the encoder's delta is c - 0x80, which fits in 32 bits even for
        // 0x7FFFFFFF. Encoding therefore succeeds, and the refusal must come from the decoder.
        const std::optional<std::string> encoded = encode(std::u32string(1, c));
        ASSERT_TRUE(encoded.has_value());
        EXPECT_EQ(decode(widen(*encoded)), std::nullopt) << code_points(std::u32string(1, c));
    }
    // The nearest values that must be accepted: both neighbours of the surrogate range, the last
    // code point, and the first one beyond ASCII.
    for (const char32_t c : {char32_t{0x80}, char32_t{0xD7FF}, char32_t{0xE000}, char32_t{0x10FFFF}}) {
        const std::u32string text(1, c);
        // If encoding failed, value_or would pass on "", which decodes to an empty string and so
        // still fails the comparison instead of throwing.
        EXPECT_EQ(decode(widen(encode(text).value_or(""))), std::optional<std::u32string>(text)) << code_points(text);
    }
}

TEST(Punycode, EmptyAndBasicOnly) {
    EXPECT_EQ(encode(U""), std::optional<std::string>(""));
    // The delimiter is written even when nothing follows it. Without it, "abc" would be read as
    // digits rather than as basic code points.
    EXPECT_EQ(encode(U"abc"), std::optional<std::string>("abc-"));
    EXPECT_EQ(decode(U""), std::optional<std::u32string>(U""));
    EXPECT_EQ(decode(U"abc-"), std::optional<std::u32string>(U"abc"));
    EXPECT_EQ(decode(U"a"), std::optional<std::u32string>(U"\u0080"));  // "a" is the digit 0
}

// The first step's delta is (U+10FFFF - 0x80) * (basic code points + 1). With
// 32-bit integers that fits for up to 3854 basic code points, not 3855.
TEST(Punycode, EncoderOverflowLimit) {
    // The step is 0x10FFFF - 0x80 = 1113983. With 3854 letters the factor is 3855 and the product
    // 4294404465, just under 2^32 = 4294967296; one letter more makes it 4295518448.
    std::u32string label(1, char32_t{0x10FFFF});
    label.append(3854, U'a');
    // Text already in the output shows both halves of the contract: success appends after it,
    // which is why substr(4) comes before decoding, and failure leaves it alone.
    std::string out = "kept";
    ASSERT_TRUE(punycode::encode(label, out));
    EXPECT_EQ(decode(widen(std::string_view(out).substr(4))), std::optional<std::u32string>(label));

    label.push_back(U'a');
    out = "kept";
    EXPECT_FALSE(punycode::encode(label, out));
    EXPECT_EQ(out, "kept");
}

// Encode then decode gives the label back, for labels short and long, with
// few or many distinct code points, so that both the inline and the heap
// storage of the position counts are used.
TEST(Punycode, RoundTrip) {
    // A fixed seed makes a failing label come up again on the next run with the same standard
    // library.
    std::mt19937 random(3492);
    // Gives a number from 0 to n - 1. n must not be 0, or n - 1 wraps to the largest 32-bit value.
    const auto below = [&](std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random); };
    for (const std::size_t length : {1, 2, 5, 20, 63, 64, 127, 128, 129, 1000, 20000}) {
        for (const std::uint32_t spread : {3u, 300u, 30000u}) {
            std::u32string label;
            // About a quarter are ASCII letters and the rest start at U+00A0. The highest possible
            // is 0xA0 + 29999 = 0x75CF, below the surrogates, so the decoder has no reason to
            // refuse a label. A spread of 3 repeats the same few code points, while 30000 makes
            // most of them distinct in the shorter labels.
            for (std::size_t i = 0; i < length; ++i)
                label += below(4) == 0 ? U'a' + below(26) : 0x00A0 + below(spread);
            const std::optional<std::string> encoded = encode(label);
            ASSERT_TRUE(encoded.has_value()) << length << " " << spread;
            EXPECT_EQ(decode(widen(*encoded)), std::optional<std::u32string>(label)) << length << " " << spread;
        }
    }
}

// ---- Tables -----------------------------------------------------------------------

// The mapping step skips the table for ASCII: every ASCII code point is valid
// but the upper-case letters, which map to their lower case. So says the table.
TEST(UnicodeTables, AsciiAsTheFastPathAssumes) {
    for (char32_t c = 0; c < 0x80; ++c) {
        const unicode::CodePointRecord& r = unicode::record(c);
        if (c >= 'A' && c <= 'Z') {
            // Fatal on a mismatch, so the mapping is not asked for unless the record is a mapped
            // one. 'A' is 0x41 and must map to 0x61.
            ASSERT_EQ(unicode::idna_status(r), unicode::IdnaStatus::Mapped) << code_points(std::u32string(1, c));
            char32_t single;
            EXPECT_EQ(unicode::mapping(c, r, single), std::u32string_view(std::u32string(1, c + 0x20)));
        } else {
            EXPECT_EQ(unicode::idna_status(r), unicode::IdnaStatus::Valid) << code_points(std::u32string(1, c));
        }
    }
}

// A lookup accepts any 32-bit value and must answer Disallowed past the end of Unicode. The first
// such value and the largest one are tried.
TEST(UnicodeTables, BeyondTheLastCodePointIsDisallowed) {
    EXPECT_EQ(unicode::idna_status(unicode::record(0x110000)), unicode::IdnaStatus::Disallowed);
    EXPECT_EQ(unicode::idna_status(unicode::record(0xFFFFFFFF)), unicode::IdnaStatus::Disallowed);
}

TEST(UnicodeTables, PropertiesOfKnownCharacters) {
    using unicode::BidiClass;
    using unicode::JoiningType;
    EXPECT_EQ(unicode::bidi_class(unicode::record(U'a')), BidiClass::L);
    EXPECT_EQ(unicode::bidi_class(unicode::record(U'1')), BidiClass::EN);
    EXPECT_EQ(unicode::bidi_class(unicode::record(0x05D0)), BidiClass::R);    // HEBREW LETTER ALEF
    EXPECT_EQ(unicode::bidi_class(unicode::record(0x0627)), BidiClass::AL);   // ARABIC LETTER ALEF
    EXPECT_EQ(unicode::bidi_class(unicode::record(0x0661)), BidiClass::AN);   // ARABIC-INDIC DIGIT ONE
    EXPECT_EQ(unicode::bidi_class(unicode::record(0x0300)), BidiClass::NSM);  // COMBINING GRAVE ACCENT
    EXPECT_EQ(unicode::bidi_class(unicode::record(U' ')), BidiClass::Other);  // WS
    // Unassigned code points have a Bidi class too, taken from their block, so the lookup may not
    // fall back to one class for all of them.
    EXPECT_EQ(unicode::bidi_class(unicode::record(0x05FF)), BidiClass::R);    // unassigned, R by default
    EXPECT_EQ(unicode::joining_type(unicode::record(0x0628)), JoiningType::D);  // ARABIC LETTER BEH
    EXPECT_EQ(unicode::joining_type(unicode::record(0x0627)), JoiningType::R);
    EXPECT_EQ(unicode::joining_type(unicode::record(0x064E)), JoiningType::T);  // ARABIC FATHA
    EXPECT_EQ(unicode::joining_type(unicode::record(0x200C)), JoiningType::U);
    // Combining class 9 is that of the viramas, which the joiner rules look for before U+200C and
    // U+200D.
    EXPECT_EQ(unicode::record(0x094D).ccc, 9);  // DEVANAGARI SIGN VIRAMA
    EXPECT_TRUE(unicode::is_mark(unicode::record(0x0301)));
    EXPECT_FALSE(unicode::is_mark(unicode::record(U'a')));
    // U+1E14 decomposes to U+0112 and U+0300, and U+0112 again to E and U+0304. The table must
    // hold the full result, since one step alone would leave U+0112 in it.
    EXPECT_EQ(unicode::decomposition(unicode::record(0x1E14)), std::u32string_view(U"E\u0304\u0300"));  // recursive
}

// Newer data is taken where it changes a mapping or makes a code point ignored, but not where it
// makes one valid. LabelRules checks the same U+1806 through a whole domain.
TEST(UnicodeTables, NewerMappingsAreLaidOver) {
    char32_t single;
    const unicode::CodePointRecord& sharp_s = unicode::record(0x1E9E);
    ASSERT_EQ(unicode::idna_status(sharp_s), unicode::IdnaStatus::Mapped);
    EXPECT_EQ(unicode::mapping(0x1E9E, sharp_s, single), std::u32string_view(U"\u00DF"));  // was "ss"
    EXPECT_EQ(unicode::idna_status(unicode::record(0x3164)), unicode::IdnaStatus::Ignored);     // was disallowed
    EXPECT_EQ(unicode::idna_status(unicode::record(0x1806)), unicode::IdnaStatus::Disallowed);  // newly valid: not taken
}

// ---- Domain to ASCII, rule by rule ------------------------------------------------

std::optional<std::string> to_ascii(std::u32string_view domain) {
    // The five characters of "kept:" are there to be found again, and substr(5) then returns the
    // host alone. The checks are EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    std::string out = "kept:";
    if (!orv::url::detail::uts46_to_ascii(utf8(domain), out)) {
        EXPECT_EQ(out, "kept:") << "a failure leaves the output as it was";
        return std::nullopt;
    }
    EXPECT_EQ(out.substr(0, 5), "kept:") << "the result is appended";
    return out.substr(5);
}

// `valid` says whether the conversion succeeds, not what it yields; the converted text is compared
// in the Output test.
struct RuleCase {
    std::u32string domain;
    bool valid;
    const char* why;
};

// Reports without stopping, so one broken rule does not hide the cases after it.
void check(const RuleCase& c) {
    EXPECT_EQ(to_ascii(c.domain).has_value(), c.valid) << code_points(c.domain) << ": " << c.why;
}

TEST(Uts46, BidiRule) {
    // One R, AL or AN code point anywhere makes the whole domain a Bidi domain, and then its other
    // labels are checked too. So "1a" fails after U+05D0, because it starts with EN, yet passes
    // after U+00E9, which is L. Trailing NSM are skipped before the last character is judged. The
    // Punycode case shows that a label counts by what it decodes to.
    const RuleCase cases[] = {
        {U"\u05D0\u05D1", true, "right-to-left label"},
        {U"\u05D0a", false, "rule 2: no L in a right-to-left label"},
        {U"a\u05D0", false, "rule 5: no R in a left-to-right label"},
        {U"\u05D0.a", true, "each label on its own direction"},
        {U"\u05D0.1a", false, "rule 1: a label of a Bidi domain starts with L, R or AL"},
        {U"\u00E9.1a", true, "no Bidi domain, no Bidi rule"},
        {U"\u00E9.\u0661", false, "AN alone makes a Bidi domain, and starts no label"},
        {U"\u05D01", true, "rule 3: may end in EN"},
        {U"\u05D0\u0661", true, "rule 3: may end in AN"},
        {U"\u05D01\u0661", false, "rule 4: not EN and AN together"},
        {U"\u05D0-", false, "rule 3: may not end in ES"},
        {U"\u05D0\u0300", true, "rule 3: end, then NSM"},
        {U"\u05D0.a\u0300", true, "rule 6: end, then NSM"},
        {U"\u05D0.a-", false, "rule 6: may not end in ES"},
        {U"\u05D0.a1", true, "rule 6: may end in EN"},
        {U"\u0627\u0661", true, "AL then AN"},
        {U"\u05D0..a", true, "empty labels are not checked"},
        {U"\u05D0.xn--" + widen(encode(U"a\u05D0").value()), false, "a decoded label counts"},
    };
    for (const RuleCase& c : cases) check(c);
}

TEST(Uts46, JoinerRules) {
    // ZWJ has one way to pass, a virama just before it. ZWNJ has a second: going outwards past
    // transparent marks, it must meet L or D before it and R or D after it. BEH is D and ALEF is
    // R, so BEH, ZWNJ, ALEF passes and the reverse order fails. Arabic letters also bring in the
    // Bidi rule, so the valid cases here satisfy both.
    const RuleCase cases[] = {
        {U"a\u200Db", false, "ZWJ needs a virama before it"},
        {U"\u0915\u094D\u200D\u0937", true, "ZWJ after a virama"},
        {U"a\u200Cb", false, "ZWNJ between non-joining letters"},
        {U"\u0915\u094D\u200C\u0937", true, "ZWNJ after a virama"},
        {U"\u0628\u200C\u0628", true, "ZWNJ between dual-joining letters"},
        {U"\u0628\u064E\u200C\u064E\u0628", true, "transparent marks on both sides are skipped"},
        {U"\u0627\u200C\u0628", false, "the letter before must join to the left (L or D)"},
        {U"\u0628\u200C\u0627", true, "the letter after may be right-joining"},
        {U"\u0628\u200C", false, "ZWNJ at the end"},
        {U"\u200C\u0628", false, "ZWNJ at the start"},
        {U"\u0628\u200C\u200C\u0628", false, "a joiner is not transparent"},
    };
    for (const RuleCase& c : cases) check(c);
}

TEST(Uts46, LabelRules) {
    // A Punycode label is checked as it decodes and is not repaired. In a plain label U+00C9 is
    // mapped to lower case and e with U+0301 is composed; inside "xn--" either one fails the
    // domain. The first label U+00E9 keeps the domain non-ASCII without making it a Bidi domain.
    // Labels built with encode().value() rely on the encoder tested above, and value() throws if
    // it fails.
    const RuleCase cases[] = {
        {U"\u0301a", false, "a label may not start with a combining mark"},
        {U"a.\u0301", false, "nor may a later one"},
        {U"a\u0301", true, "a mark after a letter"},
        {U"a\uFFFDb", false, "disallowed"},
        {U"a\u1806b", false, "valid only in newer tables than ours"},
        {U"-\u00E9-", true, "CheckHyphens is false"},
        {U"ab--\u00E9", true, "hyphens in the third and fourth places"},
        {U"\u00E9 <>%", true, "UseSTD3ASCIIRules is false (the URL parser rejects these later)"},
        {U"\u00E9.xn--", false, "a Punycode label must not decode to nothing"},
        {U"\u00E9.xn--abc-", false, "nor to ASCII alone"},
        {U"\u00E9.xn--e\u00E9", false, "nor hold anything but ASCII"},
        {U"\u00E9.xn--a", false, "U+0080 is disallowed"},
        {U"\u00E9.xn--zca", true, "U+00DF"},
        {U"\u00E9.xn--" + widen(encode(U"e\u0301").value()), false, "decodes to text not in NFC"},
        {U"\u00E9.xn--" + widen(encode(U"\u00C9").value()), false, "decodes to a mapped code point"},
        {U"\u00E9.xn--" + widen(encode(U"\u0301a").value()), false, "decodes to a leading mark"},
        {U"\u00E9.xn--" + widen(encode(U"a\u200Db").value()), false, "decodes to a joiner out of place"},
        {U"\u00E9.xn--" + widen(encode(U"xn--\u00FC").value()), false, "decodes to a label that starts with xn--"},
        {U"\u00E9.xn--" + widen(encode(U"\u00FCxn--").value()), true, "xn-- elsewhere is fine"},
    };
    for (const RuleCase& c : cases) check(c);
}

TEST(Uts46, Output) {
    struct Case {
        std::u32string domain;
        const char* ascii;
    };
    // The digits can be checked by hand. U+00DF gives 0xDF - 0x80 = 95 = 25 + 2 * 35, hence "zca".
    // In "bücher" five basic letters precede the delta (0xFC - 0x80) * 6 + 1 = 745 = 10 + 21 * 35,
    // hence "kva". Mapping comes before the split into labels, so the other full stops separate
    // labels, and "a" with a soft hyphen and "b" becomes plain "ab" with no prefix.
    const Case cases[] = {
        {U"b\u00FCcher.de", "xn--bcher-kva.de"},
        {U"B\u00DCCHER.DE", "xn--bcher-kva.de"},               // mapped to lower case
        {U"bu\u0308cher.de", "xn--bcher-kva.de"},              // composed
        {U"\u1E9E.com", "xn--zca.com"},                        // U+1E9E -> U+00DF, kept (nontransitional)
        {U"a\u00ADb.\u00E9", "ab.xn--9ca"},                    // ignored
        {U"a\u3002b\uFF0Ec\uFF61\u00E9", "a.b.c.xn--9ca"},      // full stops
        {U"\u00E9.XN--ZCA", "xn--9ca.xn--zca"},                // a Punycode label is kept, lower-cased
        {U"\u00E9..", "xn--9ca.."},                            // empty labels stay
        {U"\u2474.\u00E9", "(1).xn--9ca"},                     // U+2474 maps to "(1)" without STD3 rules
    };
    for (const Case& c : cases)
        EXPECT_EQ(to_ascii(c.domain), std::optional<std::string>(c.ascii)) << code_points(c.domain);
}

}  // namespace
