/*
 * Checks reading and writing of the JSON text that keeps window records by label. Small builders
 * turn one sample record into object or array text, tests bend that text in one place, and most of
 * the reading tests pass it through parse_everyway, which compares a whole parse with parses fed
 * in pieces. The writer is held to exact text, and its output is read back. The sample members and
 * the sample record describe the same window, so they must change together. The last tests,
 * outside Windows, use real files in a temporary folder to check which kinds of path are read.
 */
#include "desktop/window_state_file.hpp"

#include <gtest/gtest.h>

#include "base/json_text.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orv::desktop {
namespace {

// ---------------------------------------------------------------------------
// Building test texts.

using Members = std::vector<std::pair<std::string, std::string>>;

// The order here is the field order of the array form, so moving an entry changes what array_of
// means. Values are raw JSON text. Each one differs from the default of its field, so a field the
// reader forgets to set shows up as a mismatch.
const Members kSampleMembers = {
    {"width", "800"},       {"height", "600"},    {"x", "-10"},          {"y", "20"},
    {"prev_x", "30"},       {"prev_y", "-40"},    {"maximized", "true"}, {"visible", "false"},
    {"decorated", "false"}, {"fullscreen", "true"},
};

// The value the reader must produce from kSampleMembers. The scale is left at its default, because
// the sample text has none.
SavedWindowState sample_record() {
    SavedWindowState s;
    s.width = 800;
    s.height = 600;
    s.x = -10;
    s.y = 20;
    s.prev_x = 30;
    s.prev_y = -40;
    s.maximized = true;
    s.visible = false;
    s.decorated = false;
    s.fullscreen = true;
    return s;
}

// Pastes keys and values in unescaped and keeps duplicates, which lets a test build faulty JSON on
// purpose. The size is 1 while only the brace is written, so the comma comes before each member
// but the first: x and y with 1 and 2 give {"x": 1, "y": 2}.
std::string object_of(const Members& members) {
    std::string out = "{";
    for (const auto& [key, value] : members) {
        if (out.size() > 1) out += ", ";
        out += "\"" + key + "\": " + value;
    }
    return out + "}";
}

// Drops the keys, so only the position tells which field a value belongs to. The order of the
// members therefore matters here, unlike in object_of.
std::string array_of(const Members& members) {
    std::string out = "[";
    for (const auto& member : members) {
        if (out.size() > 1) out += ", ";
        out += member.second;
    }
    return out + "]";
}

// The label goes between the quotes as it is, so callers can pass escapes, raw control characters
// or broken UTF-8 and have the reader meet exactly those bytes.
std::string file_of(const std::string& record, const std::string& label = "main") {
    return "{\"" + label + "\": " + record + "}";
}

// Works on its own copy and keeps the position of the member, so the result suits array_of too. A
// key that is not there changes nothing, and a misspelt key would quietly test the unchanged
// sample.
Members with_value(Members members, const std::string& key, const std::string& value) {
    for (auto& member : members) {
        if (member.first == key) member.second = value;
    }
    return members;
}

// Appends even when the key is already there; the repeated scale further down is made this way. In
// the array form the addition becomes a value after the tenth.
Members plus(Members members, const std::string& key, const std::string& value) {
    members.emplace_back(key, value);
    return members;
}

// Removes every member with this key and leaves the list alone if there is none.
Members without(Members members, const std::string& key) {
    std::erase_if(members, [&](const auto& member) { return member.first == key; });
    return members;
}

// Feeds `text` to one reader in pieces of `piece` bytes.
Result<WindowStateTable> parse_in_pieces(std::string_view text, std::size_t piece) {
    WindowStateFileReader reader;
    // The last piece may be shorter, since substr stops at the end: 7 bytes in pieces of 3 are fed
    // as 3, 3 and 1. An empty text feeds nothing, so finish() alone must turn it down. A piece
    // size of 0 would never end the loop.
    for (std::size_t at = 0; at < text.size(); at += piece) reader.feed(text.substr(at, piece));
    return reader.finish();
}

// Size 1 cuts between all bytes, so each escape, UTF-8 sequence, number and literal is split at
// every place it can be. The other small sizes leave some tokens partly together.
const std::size_t kPieceSizes[] = {1, 2, 3, 7, kStateFileReadBufferSize};

// Parses `text` whole and in pieces of every size; all must agree.
Result<WindowStateTable> parse_everyway(std::string_view text) {
    // The checks below are EXPECT and not ASSERT because ASSERT can only be used in a function
    // that returns void. The result of the whole parse is what callers go on to examine.
    auto whole = parse_window_state_text(text);
    for (const std::size_t piece : kPieceSizes) {
        const auto pieces = parse_in_pieces(text, piece);
        EXPECT_EQ(pieces.has_value(), whole.has_value()) << "piece size " << piece;
        // Tables exist only where both parses succeeded. When both fail, agreeing on the failure
        // is enough; their messages are not compared.
        if (pieces && whole) {
            EXPECT_EQ(*pieces, *whole) << "piece size " << piece;
        }
    }
    return whole;
}

// ---------------------------------------------------------------------------
// Reading valid files.

TEST(WindowStateFileReader, ReadsTheObjectForm) {
    const auto table = parse_everyway(file_of(object_of(kSampleMembers)));
    ASSERT_TRUE(table) << table.error().message;
    EXPECT_EQ(*table, (WindowStateTable{{"main", sample_record()}}));
}

// Reversed keys show that names, not positions, place the values in the object form. No sample key
// or value holds a space, so turning spaces into line breaks touches only the gaps between tokens.
TEST(WindowStateFileReader, ReadsKeysInAnyOrderAndAnyWhitespace) {
    Members reversed = kSampleMembers;
    std::reverse(reversed.begin(), reversed.end());
    std::string record = object_of(reversed);
    std::replace(record.begin(), record.end(), ' ', '\n');
    const auto table = parse_everyway(" \t\r\n{ \"main\"\t:\r\n" + record + " \n}\r\n\t ");
    ASSERT_TRUE(table) << table.error().message;
    EXPECT_EQ(*table, (WindowStateTable{{"main", sample_record()}}));
}

TEST(WindowStateFileReader, ReadsTheArrayForm) {
    const auto table = parse_everyway(file_of(array_of(kSampleMembers)));
    ASSERT_TRUE(table) << table.error().message;
    EXPECT_EQ(*table, (WindowStateTable{{"main", sample_record()}}));
}

TEST(WindowStateFileReader, ReadsAnEmptyTable) {
    for (const char* text : {"{}", " { \n } "}) {
        const auto table = parse_everyway(text);
        ASSERT_TRUE(table) << text;
        EXPECT_TRUE(table->empty());
    }
}

TEST(WindowStateFileReader, ReadsSeveralWindows) {
    // The two windows use different forms in one file, so the form has to be recognised for each
    // record and not once for the file. The differing width shows that the records are not mixed
    // up.
    Members other = with_value(kSampleMembers, "width", "1");
    const auto table = parse_everyway("{\"main\": " + object_of(kSampleMembers) + ", \"second\": " +
                                      array_of(other) + "}");
    ASSERT_TRUE(table) << table.error().message;
    SavedWindowState second = sample_record();
    second.width = 1;
    EXPECT_EQ(*table, (WindowStateTable{{"main", sample_record()}, {"second", second}}));
}

TEST(WindowStateFileReader, IgnoresOtherKeysWhateverTheirValue) {
    const std::vector<std::string> extra_values = {
        "null",
        "true",
        "-1.5e+300",
        "1e400",  // beyond a double, still JSON
        "-1.8e308",
        "\"text with \\\" and \\u00e9 and \\ud83d\\ude00\"",
        "[]",
        "{}",
        "[1, [2, [3, {\"a\": [true, false, null]}]], \"]\", \"}\"]",
        "{\"width\": \"not a field here\", \"nested\": {\"deeper\": {\"x\": []}}, \"n\": 0}",
    };
    for (const auto& value : extra_values) {
        Members members = kSampleMembers;
        // Index 3 puts the extra member between x and y, so reading must pick up real fields again
        // after skipping it. The second odd member stands at the end, just before the closing
        // brace. One of the values contains a nested "width", which must count neither as the
        // field nor as a repeat of it.
        members.insert(members.begin() + 3, {"extra", value});
        members.push_back({"Width", value});  // keys are case-sensitive
        const auto table = parse_everyway(file_of(object_of(members)));
        ASSERT_TRUE(table) << value << ": " << table.error().message;
        EXPECT_EQ(*table, (WindowStateTable{{"main", sample_record()}})) << value;
    }
}

// Only the ten fields may not repeat; a second "x" among the faulty files below rejects the whole
// file.
TEST(WindowStateFileReader, AllowsAnIgnoredKeyTwice) {
    Members members = kSampleMembers;
    members.push_back({"extra", "1"});
    members.push_back({"extra", "2"});
    EXPECT_TRUE(parse_everyway(file_of(object_of(members))));
}

TEST(WindowStateFileReader, DecodesLabels) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\\u006dain", "main"},
        {"caf\\u00e9", "caf\xC3\xA9"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\\u20AC\\u20ac", "\xE2\x82\xAC\xE2\x82\xAC"},
        {"\\ud83d\\ude00", "\xF0\x9F\x98\x80"},
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"\\\"\\\\\\/\\b\\f\\n\\r\\t", "\"\\/\b\f\n\r\t"},
        {"\\u0000", std::string(1, '\0')},
        {"", ""},
    };
    for (const auto& [written, label] : cases) {
        const auto table = parse_everyway(file_of(object_of(kSampleMembers), written));
        ASSERT_TRUE(table) << written << ": " << table.error().message;
        // Must hold before the next line, because begin() of an empty table may not be
        // dereferenced.
        ASSERT_EQ(table->size(), 1u);
        EXPECT_EQ(table->begin()->first, label) << written;
    }
}

// ---------------------------------------------------------------------------
// Values and their field types.

struct ValueCase {
    // The key must be one of the sample's, since with_value ignores others; the value is JSON
    // text, so a JSON string carries its own quotes. The flag says whether the whole file is
    // accepted, as one unfit value rejects all of it.
    const char* key;
    const char* value;
    bool fits;
};

class WindowStateFileValues : public ::testing::TestWithParam<ValueCase> {};

// The same value is tried in both forms, which must accept the same range and types. Only
// acceptance and agreement are checked here; the numbers themselves are checked in
// KeepsBoundaryValuesExactly.
TEST_P(WindowStateFileValues, FitOnlyTheirFieldType) {
    const ValueCase& c = GetParam();
    const Members members = with_value(kSampleMembers, c.key, c.value);
    const auto from_object = parse_everyway(file_of(object_of(members)));
    const auto from_array = parse_everyway(file_of(array_of(members)));
    EXPECT_EQ(from_object.has_value(), c.fits);
    EXPECT_EQ(from_array.has_value(), c.fits);
    if (from_object && from_array) {
        EXPECT_EQ(*from_object, *from_array);
    }
}

// The limits are tried on both sides: 4294967295 is 2^32 - 1 and fits, 4294967296 does not.
// 18446744073709551616 is 2^64, which would wrap to 0 in a 64-bit sum and pass if overflow went
// unnoticed. 1.0, 1e2 and 1E0 are whole numbers in value, but their notation alone rules them out.
// -0 is allowed even for an unsigned field.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowStateFileValues,
    ::testing::Values(ValueCase{"width", "0", true}, ValueCase{"width", "4294967295", true},
                      ValueCase{"height", "4294967296", false}, ValueCase{"width", "-1", false},
                      ValueCase{"width", "-0", true}, ValueCase{"width", "18446744073709551616", false},
                      ValueCase{"width", "99999999999999999999999999", false}, ValueCase{"width", "1.0", false},
                      ValueCase{"width", "1e2", false}, ValueCase{"width", "1E0", false},
                      ValueCase{"width", "\"800\"", false}, ValueCase{"width", "true", false},
                      ValueCase{"width", "null", false}, ValueCase{"x", "-2147483648", true},
                      ValueCase{"y", "2147483647", true}, ValueCase{"prev_x", "2147483648", false},
                      ValueCase{"prev_y", "-2147483649", false}, ValueCase{"x", "-0", true},
                      ValueCase{"x", "0.5", false}, ValueCase{"x", "[]", false}, ValueCase{"x", "{}", false},
                      ValueCase{"maximized", "false", true}, ValueCase{"visible", "1", false},
                      ValueCase{"decorated", "\"true\"", false}, ValueCase{"fullscreen", "null", false}));

TEST(WindowStateFileReader, KeepsBoundaryValuesExactly) {
    Members members = with_value(kSampleMembers, "width", "4294967295");
    members = with_value(members, "x", "-2147483648");
    members = with_value(members, "y", "2147483647");
    members = with_value(members, "prev_x", "-0");
    const auto table = parse_everyway(file_of(object_of(members)));
    ASSERT_TRUE(table);
    const SavedWindowState& s = table->at("main");
    EXPECT_EQ(s.width, 4294967295u);
    // Written as a subtraction because 2147483648 does not fit a 32-bit int, so the lowest value
    // cannot be formed by putting a minus before it.
    EXPECT_EQ(s.x, -2147483647 - 1);
    EXPECT_EQ(s.y, 2147483647);
    EXPECT_EQ(s.prev_x, 0);
}

// ---------------------------------------------------------------------------
// Files that are ignored as a whole.

struct BadFile {
    // The name appears only in failure messages. The text is a std::string so that it can carry
    // NUL bytes.
    const char* name;
    std::string text;
};

// Most entries take the valid sample and spoil one thing, so a rejection can be put down to that
// fault. Keep it so when adding entries: a text with two faults would still be rejected if the
// reader stopped noticing one of them.
std::vector<BadFile> bad_files() {
    const std::string record = object_of(kSampleMembers);
    const std::string valid = file_of(record);
    const std::string array = array_of(kSampleMembers);
    // The first ten values are right and in order, so only the count of eleven can reject the
    // array.
    Members eleven = kSampleMembers;
    eleven.push_back({"extra", "false"});
    Members repeated = kSampleMembers;
    repeated.push_back({"x", "1"});
    // Puts the fault into the value of an ignored key. Skipped values must still be valid JSON, so
    // the reader cannot just look for the next comma or brace. An empty value leaves "extra":
    // followed directly by the closing brace.
    auto with_extra = [&](const std::string& value) {
        Members members = kSampleMembers;
        members.push_back({"extra", value});
        return file_of(object_of(members));
    };
    // Texts with a NUL are built with an explicit length, as a plain literal would be cut at the
    // NUL. The reversed array fails at once, because it offers true where the width belongs. The
    // truncated literal keeps two letters of the first true and ends in "tr".
    return {
        {"empty", ""},
        {"only whitespace", " \n "},
        {"top-level array", "[" + record + "]"},
        {"top-level number", "1"},
        {"top-level null", "null"},
        {"record is a number", "{\"main\": 1}"},
        {"record is a string", "{\"main\": \"x\"}"},
        {"record is null", "{\"main\": null}"},
        {"empty record", "{\"main\": {}}"},
        {"missing fullscreen", file_of(object_of(without(kSampleMembers, "fullscreen")))},
        {"missing width", file_of(object_of(without(kSampleMembers, "width")))},
        {"repeated key", file_of(object_of(repeated))},
        {"array of nine", file_of(array_of(without(kSampleMembers, "fullscreen")))},
        {"array of eleven", file_of(array_of(eleven))},
        {"empty array", file_of("[]")},
        {"array in the wrong order", file_of(array_of(Members(kSampleMembers.rbegin(), kSampleMembers.rend())))},
        {"repeated label", "{\"main\": " + record + ", \"main\": " + record + "}"},
        {"repeated label after escapes", "{\"main\": " + record + ", \"m\\u0061in\": " + record + "}"},
        {"trailing text", valid + " x"},
        {"trailing object", valid + "{}"},
        {"trailing NUL", valid + std::string(1, '\0')},
        {"text after a NUL", valid + std::string("\0{}", 3)},
        {"trailing comma in table", "{\"main\": " + record + ",}"},
        {"trailing comma in record", file_of(record.substr(0, record.size() - 1) + ",}")},
        {"trailing comma in array", file_of(array.substr(0, array.size() - 1) + ",]")},
        {"missing comma", "{\"a\": " + record + " \"b\": " + record + "}"},
        {"missing colon", "{\"main\" " + record + "}"},
        {"label not a string", "{main: " + record + "}"},
        {"single quotes", "{'main': " + record + "}"},
        {"comment", "{} // done"},
        {"byte order mark", "\xEF\xBB\xBF" + valid},
        {"truncated", valid.substr(0, valid.size() - 1)},
        {"truncated in a string", "{\"ma"},
        {"truncated in an escape", "{\"ma\\u00"},
        {"truncated in a literal", valid.substr(0, valid.find("true") + 2)},
        {"truncated in UTF-8", "{\"caf\xC3"},
        {"overlong UTF-8", file_of(record, "\xC0\x80")},
        {"overlong three-byte UTF-8", file_of(record, "\xE0\x80\xAF")},
        {"encoded surrogate", file_of(record, "\xED\xA0\x80")},
        {"above U+10FFFF", file_of(record, "\xF4\x90\x80\x80")},
        {"byte F5", file_of(record, "\xF5\x80\x80\x80")},
        {"lone continuation byte", file_of(record, "\x80")},
        {"Latin-1 text", file_of(record, "caf\xE9")},
        {"cut-short sequence", file_of(record, "\xE2\x82")},
        {"lone high surrogate", file_of(record, "\\ud800")},
        {"high surrogate then a letter", file_of(record, "\\ud800\\u0041")},
        {"high surrogate then text", file_of(record, "\\ud800x")},
        {"lone low surrogate", file_of(record, "\\udc00")},
        {"unknown escape", file_of(record, "\\x41")},
        {"short unicode escape", file_of(record, "\\u12")},
        {"non-hex unicode escape", file_of(record, "\\u12G4")},
        {"raw control character", file_of(record, "a\nb")},
        {"raw tab", file_of(record, "a\tb")},
        {"leading zero", file_of(object_of(with_value(kSampleMembers, "width", "0800")))},
        {"plus sign", file_of(object_of(with_value(kSampleMembers, "width", "+800")))},
        {"bare minus", file_of(object_of(with_value(kSampleMembers, "x", "-")))},
        {"fraction without digits", with_extra("1.")},
        {"fraction without integer", with_extra(".5")},
        {"exponent without digits", with_extra("1e")},
        {"exponent sign without digits", with_extra("1e+")},
        {"hexadecimal number", with_extra("0x10")},
        {"NaN", with_extra("NaN")},
        {"Infinity", with_extra("-Infinity")},
        {"capitalised literal", with_extra("True")},
        {"cut literal", with_extra("nul")},
        {"literal run on", with_extra("nulll")},
        {"two values in a row", with_extra("1 2")},
        {"empty slot in an ignored array", with_extra("[1,,2]")},
        {"ignored object without colon", with_extra("{\"a\" 1}")},
        {"ignored object with a number key", with_extra("{1: 2}")},
        {"ignored array closed as object", with_extra("[1}")},
        {"ignored object closed as array", with_extra("{\"a\": 1]")},
        {"ignored array never closed", with_extra("[[1]")},
        {"ignored key without value", with_extra("")},
    };
}

TEST(WindowStateFileReader, IgnoresTheWholeFileOnAnyFault) {
    for (const BadFile& bad : bad_files()) {
        const auto table = parse_everyway(bad.text);
        EXPECT_FALSE(table) << bad.name;
        if (!table) {
            // The message has to say where reading stopped, not just that it failed.
            EXPECT_NE(table.error().message.find("at byte"), std::string::npos) << bad.name;
        }
    }
}

TEST(WindowStateFileReader, RejectsEveryProperPrefixOfAValidFile) {
    Members members = kSampleMembers;
    members.push_back({"extra", "[1.5e3, \"\\ud83d\\ude00\", {\"k\": null}]"});
    // Ends in the closing brace with no whitespace after it. A trailing line break would make the
    // prefix without it a complete file, and the loop below would fail.
    const std::string text = "{\"caf\xC3\xA9\": " + object_of(members) + ", \"b\": " + array_of(kSampleMembers) + "}";
    // Shows first that the full text is accepted; otherwise the prefixes could all be rejected for
    // some other fault.
    ASSERT_TRUE(parse_window_state_text(text));
    for (std::size_t length = 0; length < text.size(); ++length) {
        EXPECT_FALSE(parse_window_state_text(text.substr(0, length))) << "length " << length;
    }
}

TEST(WindowStateFileReader, StopsLookingAfterAFault) {
    WindowStateFileReader reader;
    reader.feed("{\"main\": 1,");
    // The fault is known as soon as the number turns up in place of a record, before finish() is
    // called. Feeding more afterwards is allowed and must not bring the reader back to a good
    // state.
    EXPECT_TRUE(reader.failed());
    reader.feed(" \"other\": {}}");
    EXPECT_FALSE(reader.finish());
}

// A large file, split by the read buffer inside labels, escapes, UTF-8
// sequences, numbers and literals, gives the same table however it is fed.
TEST(WindowStateFileReader, PieceBoundariesDoNotMatter) {
    std::string text = "{";
    WindowStateTable expected;
    for (int i = 0; i < 300; ++i) {
        Members members = with_value(kSampleMembers, "width", std::to_string(1000 + i));
        members = with_value(members, "x", std::to_string(-100000 - i));
        // The position moves with i, so the ignored member comes before each of the ten fields in
        // turn. It also shifts the bytes, so the buffer boundaries fall in different parts of the
        // records.
        members.insert(members.begin() + (i % 10), {"note", "[\"\\u00e9\\ud83d\\ude00\", 12.5e-3, {\"k\": false}]"});
        const std::string label = "w\xC3\xA9-\\ud83d\\ude00-" + std::to_string(i);
        if (i > 0) text += ",\n";
        // Every third record uses the array form, and there the note must go again, since an array
        // holds exactly ten values.
        text += "  \"" + label + "\" : " + (i % 3 == 0 ? array_of(without(members, "note")) : object_of(members));
        SavedWindowState s = sample_record();
        s.width = static_cast<std::uint32_t>(1000 + i);
        s.x = -100000 - i;
        // The file spells the last character of the label as an escaped surrogate pair, while the
        // key here holds its UTF-8 bytes. The decoded label must match.
        expected["w\xC3\xA9-\xF0\x9F\x98\x80-" + std::to_string(i)] = s;
    }
    text += "\n}";
    // Guards the purpose of the test: if the buffer grew past a quarter of the text, there would
    // be too few boundaries inside it to prove much.
    ASSERT_GT(text.size(), 4 * kStateFileReadBufferSize);
    const auto table = parse_everyway(text);
    ASSERT_TRUE(table) << table.error().message;
    EXPECT_EQ(*table, expected);
}

// ---------------------------------------------------------------------------
// Writing.

TEST(WindowStateFileWriter, WritesOneWindowInFourteenLines) {
    const std::string expected =
        "{\n"
        "  \"main\": {\n"
        "    \"width\": 800,\n"
        "    \"height\": 600,\n"
        "    \"x\": -10,\n"
        "    \"y\": 20,\n"
        "    \"prev_x\": 30,\n"
        "    \"prev_y\": -40,\n"
        "    \"maximized\": true,\n"
        "    \"visible\": false,\n"
        "    \"decorated\": false,\n"
        "    \"fullscreen\": true\n"
        "  }\n"
        "}";
    const std::string written = format_window_state_table({{"main", sample_record()}});
    EXPECT_EQ(written, expected);
    // Fourteen lines have thirteen line breaks, because nothing follows the closing brace.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 13);
}

TEST(WindowStateFileWriter, WritesAnEmptyTableAsBraces) { EXPECT_EQ(format_window_state_table({}), "{}"); }

TEST(WindowStateFileWriter, SeparatesWindowsWithCommas) {
    SavedWindowState fresh;
    // The windows are given as b, a and expected as a, b: the output follows the order of the
    // labels, not the order of insertion. The untouched records also pin the defaults, where
    // visible and decorated are true and the rest is 0 or false.
    const std::string written = format_window_state_table({{"b", fresh}, {"a", fresh}});
    const std::string record =
        "{\n"
        "    \"width\": 0,\n"
        "    \"height\": 0,\n"
        "    \"x\": 0,\n"
        "    \"y\": 0,\n"
        "    \"prev_x\": 0,\n"
        "    \"prev_y\": 0,\n"
        "    \"maximized\": false,\n"
        "    \"visible\": true,\n"
        "    \"decorated\": true,\n"
        "    \"fullscreen\": false\n"
        "  }";
    EXPECT_EQ(written, "{\n  \"a\": " + record + ",\n  \"b\": " + record + "\n}");
}

TEST(WindowStateFileWriter, WritesExtremeNumbers) {
    SavedWindowState s;
    s.width = 4294967295u;
    s.x = -2147483647 - 1;
    s.y = 2147483647;
    const std::string written = format_window_state_table({{"main", s}});
    // The comma is part of the search, so a number with further digits after the expected ones
    // does not match.
    EXPECT_NE(written.find("\"width\": 4294967295,"), std::string::npos);
    EXPECT_NE(written.find("\"x\": -2147483648,"), std::string::npos);
    EXPECT_NE(written.find("\"y\": 2147483647,"), std::string::npos);
}

TEST(WindowStateFileWriter, QuotesLabelsAsJsonStrings) {
    // Only the quote, the backslash and control characters below 0x20 are escaped; the slash, 0x7F
    // and valid UTF-8 stay as they are. Broken UTF-8 becomes U+FFFD. ED A0 80 gives three of them,
    // because A0 may not follow ED and so each byte stands alone, while E2 82 is a proper start
    // cut short and gives one.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"main", "\"main\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {std::string("\0\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
        {"/\x7f", "\"/\x7f\""},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
        {"caf\xE9", "\"caf\xEF\xBF\xBD\""},
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xE2\x82", "\"\xEF\xBF\xBD\""},  // one maximal subpart, one U+FFFD
    };
    for (const auto& [label, quoted] : cases) EXPECT_EQ(orv::json_quote(label), quoted) << label;
}

TEST(WindowStateFile, WrittenTablesReadBackUnchanged) {
    SavedWindowState extreme;
    extreme.width = 4294967295u;
    extreme.height = 1;
    extreme.x = -2147483647 - 1;
    extreme.y = 2147483647;
    extreme.prev_x = -1;
    extreme.prev_y = 0;
    // The labels cover what quoting and decoding must undo for each other: an empty label, quotes,
    // a backslash, a line break, a control character and characters of two and four bytes.
    const WindowStateTable table = {
        {"main", sample_record()},
        {"", SavedWindowState{}},
        {"odd \"label\"\\ with\nbreaks\x01 and caf\xC3\xA9 \xF0\x9F\x98\x80", extreme},
    };
    const auto read = parse_everyway(format_window_state_table(table));
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(*read, table);
}

// ---------------------------------------------------------------------------
// The scale beside logical pixels (the Linux file).

// A record of logical pixels says the scale it was measured at; one without it
// is of an older file, in physical pixels. Attacks a scale that is read where
// the home platform's file has none (its format must not change), a scale of
// 0 or of a fraction taken as one, and a repeated scale taken once.
TEST(WindowStateFileReader, ReadsTheScaleOnlyInAFileOfLogicalPixels) {
    struct Case {
        const char* name;
        StatePixels pixels;
        std::string value;  // empty: no "scale" member
        bool valid;
        std::uint32_t scale;
    };
    const std::vector<Case> cases = {
        {"logical, scale 2", StatePixels::Logical, "2", true, 2},
        {"logical, scale 1", StatePixels::Logical, "1", true, 1},
        {"logical, the largest scale", StatePixels::Logical, "4294967295", true, 4294967295u},
        {"logical, an older record without it", StatePixels::Logical, "", true, 0},
        {"logical, scale 0", StatePixels::Logical, "0", false, 0},
        {"logical, a negative scale", StatePixels::Logical, "-2", false, 0},
        {"logical, a fraction", StatePixels::Logical, "1.5", false, 0},
        {"logical, a text", StatePixels::Logical, "\"2\"", false, 0},
        {"logical, out of range", StatePixels::Logical, "4294967296", false, 0},
        {"physical: any value is an ignored key", StatePixels::Physical, "\"two\"", true, 0},
        {"physical: a scale is not read", StatePixels::Physical, "2", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Members members = c.value.empty() ? kSampleMembers : plus(kSampleMembers, "scale", c.value);
        const auto read = parse_window_state_text(file_of(object_of(members)), c.pixels);
        ASSERT_EQ(read.has_value(), c.valid);
        if (!c.valid) continue;
        SavedWindowState expected = sample_record();
        // A record without a scale reads as 0. That cannot be confused with a written scale,
        // because a written 0 is refused.
        expected.scale = c.scale;
        EXPECT_EQ(read->at("main"), expected);
    }
    // The same text is a fault in one mode and fine in the other: for logical pixels the scale is
    // a field and may not repeat, for physical pixels it is just another ignored key.
    const std::string twice = file_of(object_of(plus(plus(kSampleMembers, "scale", "2"), "scale", "2")));
    EXPECT_FALSE(parse_window_state_text(twice, StatePixels::Logical)) << "a repeated scale";
    EXPECT_TRUE(parse_window_state_text(twice, StatePixels::Physical));
    // The array form is the older one: ten values, no scale.
    EXPECT_TRUE(parse_window_state_text(file_of(array_of(kSampleMembers)), StatePixels::Logical));
    EXPECT_FALSE(parse_window_state_text(file_of(array_of(plus(kSampleMembers, "scale", "2"))),
                                         StatePixels::Logical));
}

TEST(WindowStateFileWriter, WritesTheScaleLastAndOnlyBesideLogicalPixels) {
    SavedWindowState scaled = sample_record();
    scaled.scale = 2;
    const std::string ten = format_window_state_table({{"main", sample_record()}});
    // Derived from the ten-member text by cutting it before its last member and writing that
    // member again with a comma, followed by the scale. The two texts thus differ only at the end.
    const std::string eleven =
        ten.substr(0, ten.find("    \"fullscreen\": true\n")) + "    \"fullscreen\": true,\n    \"scale\": 2\n  }\n}";
    struct Case {
        const char* name;
        StatePixels pixels;
        SavedWindowState record;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"logical pixels with their scale", StatePixels::Logical, scaled, eleven},
        {"an older record of physical pixels, kept as it was", StatePixels::Logical, sample_record(), ten},
        {"the home platform's file never has one", StatePixels::Physical, scaled, ten},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string written = format_window_state_table({{"main", c.record}}, c.pixels);
        EXPECT_EQ(written, c.text);
        const auto read = parse_window_state_text(written, c.pixels);
        ASSERT_TRUE(read) << read.error().message;
        // The scale comes back as 2 only where it was written. The physical case starts from a
        // record with scale 2 and reads 0, since its text has none.
        EXPECT_EQ(read->at("main").scale, c.text == eleven ? 2u : 0u);
    }
    EXPECT_EQ(std::count(eleven.begin(), eleven.end(), '\n'), 14);
}

#ifndef _WIN32

TEST(WindowStateFile, WhatIsNotARegularFileIsUnreadableAndNeverWaitedFor) {
    // Opening a FIFO for reading waits for a writer: start-up would hang.
    char pattern[] = "/tmp/orv-state-file-XXXXXX";
    // mkdtemp writes the name it chose into the array, so the array must be writable and the path
    // may be taken from it only afterwards.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    struct Case {
        const char* what;
        // Creates the thing to be read at the given path, which must be free. An ASSERT in one of
        // these functions leaves only that function, not the test.
        std::function<void(const std::string&)> make;
    };
    const std::vector<Case> cases = {
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }},
        {"a link to a FIFO",
         [&](const std::string& p) {
             ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
             std::filesystem::create_symlink(dir / "fifo", p);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = (dir / ".window-state.json").string();
        c.make(path);
        // Runs on another thread, so that a read that blocks shows as a timeout here and does not
        // hang the test.
        auto read = std::async(std::launch::async, [&] { return read_window_state_file(path); });
        const bool in_time = read.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        if (!in_time) {
            // Lets the blocked reader go, so that the test ends.
            const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            // With O_NONBLOCK, opening a FIFO for writing fails if nobody is reading. If a reader
            // is blocked in its open, this succeeds and wakes it, and closing then gives it the
            // end of the file. Without this, get() below would wait forever.
            if (fd >= 0) ::close(fd);
        }
        EXPECT_TRUE(in_time) << "reading waited";
        EXPECT_FALSE(read.get().has_value());
        // Each case uses the same path, so the folder is emptied between them; otherwise the next
        // case could not create its own entry there.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directory(dir);
    }
    std::filesystem::remove_all(dir);
}

TEST(WindowStateFile, ReadsARegularFileThroughALink) {
    char pattern[] = "/tmp/orv-state-file-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    // The stream is a temporary, destroyed at the end of the statement, so the text is flushed and
    // the file closed before it is read.
    std::ofstream(dir / "real.json") << format_window_state_table({{"main", sample_record()}});
    std::filesystem::create_symlink(dir / "real.json", dir / ".window-state.json");
    const auto read = read_window_state_file((dir / ".window-state.json").string());
    // Removed before the assertions, since a failing ASSERT returns at once and would leave the
    // folder behind. The result has already been read by then.
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(read->at("main"), sample_record());
}

#endif

}  // namespace
}  // namespace orv::desktop
