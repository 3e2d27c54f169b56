#include "single_instance/payload.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace orv::single_instance
