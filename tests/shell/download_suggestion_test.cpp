#include "shell/download_suggestion.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/url_testing.hpp"

namespace orv::shell {
namespace {

using testing_support::must_parse;

TEST(NameMadeUpFromUrl, FollowsTheEngine) {
    const struct {
        const char* url;
        const char* name;
    } cases[] = {
        {"https://a.test/files/report.pdf", "report.pdf"},
        {"https://a.test/files/report.pdf?x=1#y", "report.pdf"},
        {"https://a.test/files/", "files"},                     // a trailing "/" is dropped once
        {"https://a.test/", ""},
        {"https://a.test/r%C3%A9sum%C3%A9.txt", "r\xC3\xA9sum\xC3\xA9.txt"},  // escapes decoded
        {"https://a.test/a%2Fb.txt", "b.txt"},                  // cut after a decoded "/"
        {"https://a.test/100%25.txt", "100%.txt"},
        {"https://a.test/50%.txt", "50%.txt"},                  // a "%" that starts no escape stays
        {"https://a.test/x%2", "x%2"},
        {"https://a.test/a%3Ab%2A%3F%22%3C%3E%7C.txt", "a_b______.txt"},
        {"https://a.test/back%5Cslash", "back_slash"},
        {"https://a.test/tab%09and%7Fdel", "tab_and_del"},
        {"https://a.test/%20.hidden%20.", "hidden"},            // dots and spaces trimmed at both ends
        {"https://a.test/...", ""},
        {"data:text/plain,hello", "plain,hello"},              // what follows the last "/"
        {"data:,hello", ",hello"},
        {"blob:https://a.test/0b5d-11", ""},                    // nothing for a blob:
    };
    for (const auto& c : cases) EXPECT_EQ(name_made_up_from_url(must_parse(c.url)), c.name) << c.url;
}

TEST(IsMadeUpName, OnlyTheEnginesOwnNameFromTheUrlIsMadeUp) {
    const struct {
        const char* suggested;
        const char* server;
        const char* url;
        bool made_up;
    } cases[] = {
        {"", "", "https://a.test/report.pdf", true},                  // no suggestion at all
        {"", "given.pdf", "https://a.test/report.pdf", true},
        {"report.pdf", "", "https://a.test/report.pdf", true},        // what the URL gives
        {"report.pdf", "report.pdf", "https://a.test/report.pdf", false},  // the server named it
        {"other.pdf", "", "https://a.test/report.pdf", false},        // the page's download attribute
        {"plain,hello", "", "data:text/plain,hello", true},
        {"notes.txt", "", "data:text/plain,hello", false},
        {"download", "", "blob:https://a.test/0b5d-11", false},       // the engine makes up nothing for a blob:
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_made_up_name(c.suggested, c.server, must_parse(c.url)), c.made_up)
            << c.suggested << " / " << c.server << " / " << c.url;
    }
}

// Attacks the header reading: only a real "filename" parameter counts, not
// the word inside another parameter's name or value.
TEST(ContentDispositionNamesFile, OnlyAFilenameParameter) {
    const struct {
        const char* header;
        bool names;
    } cases[] = {
        {"", false},
        {"attachment", false},
        {"inline", false},
        {"attachment; filename=report.pdf", true},
        {"attachment;filename=\"report.pdf\"", true},
        {"attachment; FILENAME = report.pdf", true},
        {"attachment; filename*=UTF-8''r%C3%A9sum%C3%A9.pdf", true},
        {"filename=report.pdf", true},
        {"attachment; myfilename=report.pdf", false},
        {"attachment; name=\"filename\"", false},
        {"attachment; filenames", false},
    };
    for (const auto& c : cases) EXPECT_EQ(content_disposition_names_file(c.header), c.names) << c.header;
}

// Attacks the WebView2 reading of a proposal: the engine's own names for
// data: and blob: URLs (with or without an extension it adds) are made up, a
// page's or server's name is not, and a server name always wins.
TEST(IsMadeUpNameWebView2, TheEnginesNamesForDataAndBlob) {
    const struct {
        const char* suggested;
        const char* disposition;
        const char* url;
        bool made_up;
    } cases[] = {
        {"", "", "https://a.test/report.pdf", true},
        {"download", "", "data:text/plain,hello", true},
        {"download.txt", "", "data:text/plain,hello", true},
        {"download.txt", "attachment; filename=download.txt", "data:text/plain,hello", false},
        {"notes.txt", "", "data:text/plain,hello", false},                  // the page's download attribute
        {"0b5d-11", "", "blob:https://a.test/0b5d-11", true},
        {"0b5d-11.csv", "", "blob:https://a.test/0b5d-11", true},
        {"export.csv", "", "blob:https://a.test/0b5d-11", false},
        {"report.pdf", "", "https://a.test/report.pdf", true},
        {"report.pdf", "attachment; filename=report.pdf", "https://a.test/report.pdf", false},
        {"other.pdf", "", "https://a.test/report.pdf", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_made_up_name_webview2(c.suggested, c.disposition, must_parse(c.url)), c.made_up)
            << c.suggested << " / " << c.disposition << " / " << c.url;
    }
}

}  // namespace
}  // namespace orv::shell
