#include "single_instance/payload.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orv::single_instance {
namespace {

using namespace std::string_literals;
using Args = std::vector<std::string>;

constexpr const char* kFffd = "\xEF\xBF\xBD";

TEST(HandOffPayload, SecondLaunchInAFolderWithTwoArguments) {
    // Started in C:\Work as: prog "a|b" c
    const Args launch = {"prog", "a|b", "c"};
    const std::string payload = build_payload("C:\\Work", launch);
    EXPECT_EQ(payload, "C:\\Work|prog|a|b|c\0"s);

    const HandOff received = parse_payload(payload);
    EXPECT_EQ(received.working_directory, "C:\\Work");
    EXPECT_EQ(received.arguments, (Args{"prog", "a", "b", "c"}));
}

TEST(HandOffPayload, BuildJoinsWithBarsAndEndsWithOneZeroByte) {
    struct Case {
        std::string cwd;
        Args args;
        std::string payload;
    };
    for (const Case& c : std::vector<Case>{
             {"/home/u", {"orvanel"}, "/home/u|orvanel\0"s},
             {"", {"orvanel"}, "|orvanel\0"s},
             {"/d", {"p", "", "x"}, "/d|p||x\0"s},
             {"/d", {"p", ""}, "/d|p|\0"s},
             {"/pasta/ação", {"é…"}, "/pasta/ação|é…\0"s},
             {"/d", {}, "/d\0"s},
         }) {
        EXPECT_EQ(build_payload(c.cwd, c.args), c.payload) << c.cwd;
    }
}

TEST(HandOffPayload, ParseSplitsAtEveryBarUpToTheFirstZeroByte) {
    struct Case {
        std::string bytes;
        HandOff expected;
    };
    for (const Case& c : std::vector<Case>{
             {"C:\\Work", {"C:\\Work", {}}},                     // no bar: all working directory
             {"C:\\Work\0"s, {"C:\\Work", {}}},
             {"/d|prog|\0"s, {"/d", {"prog", ""}}},              // trailing bar: empty last argument
             {"/d|prog|", {"/d", {"prog", ""}}},
             {"/d||x\0"s, {"/d", {"", "x"}}},
             {"|", {"", {""}}},
             {"", {"", {}}},
             {"\0/d|prog"s, {"", {}}},
             {"/d|prog\0|hidden\0"s, {"/d", {"prog"}}},          // an embedded zero ends the text
             {"/d|a\0\0\0"s, {"/d", {"a"}}},
         }) {
        EXPECT_EQ(parse_payload(c.bytes), c.expected) << c.bytes;
    }
}

TEST(HandOffPayload, IllFormedUtf8BecomesReplacementCharacters) {
    const std::string r = kFffd;
    struct Case {
        std::string bytes;
        std::string text;  // the working directory that comes out
    };
    for (const Case& c : std::vector<Case>{
             {"ok \xE2\x80\xA6", "ok \xE2\x80\xA6"},        // well-formed text is kept
             {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
             {"a\xFF" "b", "a" + r + "b"},                  // impossible byte
             {"\x80\x80", r + r},                           // stray continuation bytes, one each
             {"\xE2\x80", r},                               // truncated at the end: one
             {"\xE2\x80" "A", r + "A"},                     // truncated before ASCII
             {"\xF0\x9F\x98" "A", r + "A"},
             {"\xC0\xAF", r + r},                           // overlong lead C0
             {"\xE0\x80\xAF", r + r + r},                   // overlong three-byte form
             {"\xED\xA0\x80", r + r + r},                   // surrogate
             {"\xF4\x90\x80\x80", r + r + r + r},           // above U+10FFFF
             {"\xF5\x80", r + r},
             {"\xC3\xC3\xA9", r + "\xC3\xA9"},              // a new lead restarts decoding
         }) {
        const HandOff h = parse_payload(c.bytes + "|x");
        EXPECT_EQ(h.working_directory, c.text) << c.bytes;
        EXPECT_EQ(h.arguments, Args{"x"}) << c.bytes;
    }
}

TEST(HandOffPayload, InvalidBytesNeverSwallowABar) {
    const HandOff h = parse_payload("/d|\xE2|\xF0\x9F|x"s);
    EXPECT_EQ(h.working_directory, "/d");
    EXPECT_EQ(h.arguments, (Args{kFffd, kFffd, "x"}));
}

TEST(HandOffPayload, ParseReadsBackWhatBuildWrote) {
    const std::vector<HandOff> cases = {
        {"/home/u", {"orvanel", "--flag", "é"}},
        {"", {""}},
        {"/d", {}},
        {"C:\\Work", {"C:\\Program Files\\Orvanel\\orvanel.exe"}},
    };
    for (const HandOff& h : cases) EXPECT_EQ(parse_payload(build_payload(h.working_directory, h.arguments)), h);
}

TEST(HandOffPayload, ALongPayloadIsCutToWholeCharactersAndKeepsItsZeroByte) {
    constexpr std::size_t kMax = 64;
    struct Case {
        const char* what;
        std::string text;  // the payload's text, before its zero byte
        std::size_t kept;  // bytes of text that survive
    };
    const std::string e_acute = "\xC3\xA9";
    const std::string euro = "\xE2\x82\xAC";
    const std::string emoji = "\xF0\x9F\x98\x80";
    std::vector<Case> cases = {
        {"fits as it is", std::string(kMax - 1, 'a'), kMax - 1},
        {"ASCII", std::string(100, 'a'), kMax - 1},
        {"two-byte characters", [&] { std::string t; for (int i = 0; i < 50; ++i) t += e_acute; return t; }(), 62},
        {"stray continuation bytes", std::string(100, '\x80'), kMax - 1},
    };
    // A four- or three-byte character across the cut at every offset.
    for (std::size_t shift = 0; shift < 4; ++shift) {
        std::string four(shift, 'a');
        std::string three(shift, 'a');
        while (four.size() < 100) four += emoji;
        while (three.size() < 100) three += euro;
        cases.push_back({"four-byte characters", four, shift + (kMax - 1 - shift) / 4 * 4});
        cases.push_back({"three-byte characters", three, shift + (kMax - 1 - shift) / 3 * 3});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string cut = cut_payload(c.text + '\0', kMax);
        ASSERT_LE(cut.size(), kMax);
        EXPECT_EQ(cut, c.text.substr(0, c.kept) + '\0');
    }
}

TEST(HandOffPayload, ACutPayloadStillReadsAsWorkingDirectoryAndArguments) {
    const std::string payload = build_payload("/home/u", Args{"orvanel", std::string(70000, 'x')});
    const std::string cut = cut_payload(payload, 64 * 1024);
    EXPECT_EQ(cut.size(), 64u * 1024);
    const HandOff h = parse_payload(cut);
    EXPECT_EQ(h.working_directory, "/home/u");
    ASSERT_EQ(h.arguments.size(), 2u);
    EXPECT_EQ(h.arguments[1], std::string(64 * 1024 - 1 - std::string("/home/u|orvanel|").size(), 'x'));
}

// A received payload (WM_COPYDATA's lpData and cbData) is read within its
// size only. Attacks: a receiver that reads up to a zero byte wherever it lies
// (past cbData, into memory that is not the payload), or past the bound, or
// that takes a payload whose sender left out the zero byte.
TEST(HandOffPayload, ReceivedBytesAreReadOnlyWithinTheirSize) {
    const std::string at_bound = std::string(kMaxPayloadSize - 1, 'x') + '\0';
    const std::string over_bound = std::string(kMaxPayloadSize, 'x') + '\0';
    const std::string fields_over_bound = "/d|p\0"s + std::string(kMaxPayloadSize, 'x') + '\0';
    struct Case {
        const char* what;
        std::string buffer;  // what lies in memory
        std::size_t size;    // how much of it is the payload
        std::optional<std::string> bytes;
    };
    for (const Case& c : std::vector<Case>{
             {"a whole payload", "C:\\Work|prog|a\0"s, 15, "C:\\Work|prog|a\0"s},
             {"fields after the text", "/d|a\0X=1\0|secret\0"s, 8, "/d|a\0X=1"s},
             {"zero byte first", "\0/d|a"s, 5, "\0/d|a"s},
             {"no zero byte", "/d|a|b"s, 6, std::nullopt},
             {"size stops before the zero byte", "/d|a|secret\0"s, 4, std::nullopt},
             {"size stops right before the zero byte", "/d|a\0"s, 4, std::nullopt},
             {"no bytes", "\0"s, 0, std::nullopt},
             {"at the bound", at_bound, at_bound.size(), at_bound},
             {"zero byte past the bound", over_bound, over_bound.size(), std::nullopt},
             {"fields past the bound", fields_over_bound, fields_over_bound.size(),
              fields_over_bound.substr(0, kMaxPayloadSize)},
         }) {
        SCOPED_TRACE(c.what);
        const auto bytes = payload_bytes(c.buffer.data(), c.size);
        ASSERT_EQ(bytes.has_value(), c.bytes.has_value());
        if (bytes) {
            EXPECT_EQ(*bytes, *c.bytes);
            EXPECT_EQ(bytes->data(), c.buffer.data());  // a view of the payload, not a copy
        }
    }
    EXPECT_EQ(payload_bytes(nullptr, 10), std::nullopt);
}

// The startup ids travel as fields after the text's zero byte, where a copy
// that reads only the text (every earlier one) never looks. Attacks: fields
// that leak into the arguments of an older reader, a payload without fields
// that is no longer taken as it was, a field cut short by the bound that is
// taken whole, an id that could break the X message or the display call.
TEST(HandOffPayload, StartupIdsTravelAsFieldsAfterTheText) {
    const shell::StartupIds both{"launcher-1234_TIME5678", "token-ab+/="};
    const std::string payload = build_payload("/home/u", Args{"orvanel"}) + build_fields(both);
    EXPECT_EQ(payload, "/home/u|orvanel\0DESKTOP_STARTUP_ID=launcher-1234_TIME5678\0"
                       "XDG_ACTIVATION_TOKEN=token-ab+/=\0"s);
    // What an older copy read: the text only, as before.
    EXPECT_EQ(payload.substr(0, payload.find('\0')), "/home/u|orvanel");
    const HandOff received = parse_payload(payload);
    EXPECT_EQ(received, (HandOff{"/home/u", {"orvanel"}, both}));

    const std::string text = "/d|p\0"s;
    struct Case {
        const char* what;
        std::string fields;
        shell::StartupIds expected;
    };
    for (const Case& c : std::vector<Case>{
             {"no fields: an older launch's payload", "", {}},
             {"only the token", "XDG_ACTIVATION_TOKEN=t1\0"s, {"", "t1"}},
             {"only the startup id", "DESKTOP_STARTUP_ID=s1\0"s, {"s1", ""}},
             {"an unknown field is passed over", "WORKSPACE=2\0XDG_ACTIVATION_TOKEN=t1\0"s, {"", "t1"}},
             {"a field without =", "XDG_ACTIVATION_TOKEN\0DESKTOP_STARTUP_ID=s1\0"s, {"s1", ""}},
             {"an empty name", "=t1\0"s, {}},
             {"the last field cut short", "DESKTOP_STARTUP_ID=s1\0XDG_ACTIVATION_TOKEN=t1"s, {"s1", ""}},
             {"the first of a name counts", "XDG_ACTIVATION_TOKEN=t1\0XDG_ACTIVATION_TOKEN=t2\0"s, {"", "t1"}},
             {"an empty value", "XDG_ACTIVATION_TOKEN=\0"s, {}},
             {"a value with a space", "DESKTOP_STARTUP_ID=a b\0"s, {}},
             {"a value with a quote", "DESKTOP_STARTUP_ID=a\"b\0"s, {}},
             {"a control character", "XDG_ACTIVATION_TOKEN=a\x1b[2J\0"s, {}},
             {"bytes that are not ASCII", "XDG_ACTIVATION_TOKEN=\xC3\xA9\0"s, {}},
             {"a value too long", "XDG_ACTIVATION_TOKEN="s + std::string(shell::kMaxStartupIdSize + 1, 'a') + '\0', {}},
             {"the longest value", "XDG_ACTIVATION_TOKEN="s + std::string(shell::kMaxStartupIdSize, 'a') + '\0',
              {"", std::string(shell::kMaxStartupIdSize, 'a')}},
             {"the name in another case", "xdg_activation_token=t1\0"s, {}},
         }) {
        SCOPED_TRACE(c.what);
        const HandOff h = parse_payload(text + c.fields);
        EXPECT_EQ(h.working_directory, "/d");
        EXPECT_EQ(h.arguments, (Args{"p"}));
        EXPECT_EQ(h.startup, c.expected);
    }
}

// A launch's payload keeps its fields within the bound: the text gives way to
// them. Attacks: fields cut off by a long command line (the window then stays
// behind), or a payload over the bound.
TEST(HandOffPayload, ALongCommandLineGivesWayToTheFields) {
    const shell::StartupIds ids{"s1_TIME9", "t1"};
    const Args long_args = {"orvanel", std::string(70 * 1024, 'x')};
    const std::string payload = build_launch_payload("/home/u", long_args, ids, kMaxPayloadSize);
    EXPECT_EQ(payload.size(), kMaxPayloadSize);
    const HandOff h = parse_payload(payload);
    EXPECT_EQ(h.startup, ids);
    ASSERT_EQ(h.arguments.size(), 2u);
    EXPECT_LT(h.arguments[1].size(), 64u * 1024);

    // A short one is sent whole, fields and all; without ids it is the text alone.
    EXPECT_EQ(build_launch_payload("/d", Args{"p"}, ids, kMaxPayloadSize), "/d|p\0"s + build_fields(ids));
    EXPECT_EQ(build_launch_payload("/d", Args{"p"}, {}, kMaxPayloadSize), "/d|p\0"s);
    // A bound too small for the fields leaves them out rather than the text's zero byte.
    const std::string tiny = build_launch_payload("/d", Args{"p"}, ids, 8);
    EXPECT_EQ(tiny, "/d|p\0"s);
}

}  // namespace
}  // namespace orv::single_instance
