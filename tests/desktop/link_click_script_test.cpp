/*
 * Checks the script that link_click_script returns, first as text and then at work. run_harness
 * writes it to a temporary file, starts Node.js on the harness with that path, and turns the
 * tab-separated output into rows. The last test compares those rows with a table of clicks, which
 * says what is prevented and which URL goes to the opener command. It also covers a bridge that is
 * absent or throws.
 */
#include "desktop/link_click_script.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "shell/bridge_names.hpp"

#ifdef _WIN32
// The Microsoft C runtime offers these two functions under names with an underscore.
#define popen _popen
#define pclose _pclose
#endif

namespace orv::desktop {
namespace {

TEST(LinkClickScript, NamesTheBridgeAndTheOpenerCommand) {
    const std::string_view script = link_click_script();
    EXPECT_NE(script.find(shell::kBridgeObject), std::string_view::npos);
    // The brackets and quotes are part of the search, so the bare name somewhere else in the
    // script does not satisfy it.
    EXPECT_NE(script.find("[\"" + std::string(shell::kBridgeInvoke) + "\"]"), std::string_view::npos);
    EXPECT_NE(script.find("\"plugin:opener|open_url\""), std::string_view::npos);
    EXPECT_EQ(script.find('@'), std::string_view::npos) << "a placeholder was left unfilled";
}

// Runs the compiled-in script under node with the fake DOM of the harness and
// returns its output lines split at tabs, keyed by their first field.
std::map<std::string, std::vector<std::string>> run_harness() {
    const std::string script_path = testing::TempDir() + "orv_link_click_script.js";
    {
        // The inner scope closes the stream and so flushes the script to disk before node opens
        // it.
        std::ofstream out(script_path, std::ios::binary);
        out << link_click_script();
    }
    // Each path has quotes of its own, so that a space in a folder's name does not split it into
    // two arguments.
    const std::string command = "\"" ORV_NODE "\" \"" ORV_SOURCE_DIR "/tests/desktop/link_click_harness.js\" \"" + script_path + "\"";
    std::map<std::string, std::vector<std::string>> rows;
    FILE* pipe = popen(command.c_str(), "r");
    // The empty map makes the caller stop at its check for the "listeners" row.
    if (pipe == nullptr) return rows;
    std::string output;
    // The output is read to its end before pclose waits for the child, which could otherwise block
    // on a full pipe and never exit.
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << output;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        // Two tabs in a row give an empty field, but nothing follows a tab that ends the line. A
        // click that is not sent has an empty command and URL and still counts five fields,
        // because its last one, "0", is not empty.
        for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
        if (!fields.empty()) rows[fields[0]] = fields;
    }
    return rows;
}

struct ClickCase {
    const char* name;
    bool sent;         // prevented and sent to the opener
    const char* url;   // the URL sent, when sent
};

// Where nothing is sent the URL is an empty text and not null, because it is compared with the
// harness's field in all cases. The relative link is expected as a full URL, resolved against the
// page's address.
constexpr ClickCase kClicks[] = {
    {"plain_click", false, ""},
    {"middle_button", false, ""},
    {"secondary_button", false, ""},
    {"alt_click", false, ""},
    {"meta_click", false, ""},
    {"already_prevented", false, ""},
    {"blank_https", true, "https://docs.orvan.example/guide"},
    {"blank_relative", true, "https://app.orvan.example/docs?x=1"},
    {"blank_ftp", false, ""},
    {"blank_javascript", false, ""},
    {"blank_uppercase_target", false, ""},
    {"ctrl_click_https", true, "https://docs.orvan.example/guide"},
    {"ctrl_click_self_target", true, "https://docs.orvan.example/guide"},
    {"shift_click_mailto", true, "mailto:help@orvan.example"},
    {"shift_click_tel", true, "tel:+351210000000"},
    {"ctrl_click_ftp", false, ""},
    {"shadow_root_link", true, "https://docs.orvan.example/guide"},
    {"svg_link", true, "https://app.orvan.example/svg-target"},
    {"innermost_link_wins", false, ""},
    {"no_href", false, ""},
    {"empty_href", false, ""},
    {"no_link", false, ""},
};

TEST(LinkClickScript, InAPageWithAFakeDom) {
    // tests/desktop/CMakeLists.txt finds Node.js when the build is configured.
    ASSERT_STRNE(ORV_NODE, "") << "Node.js, which runs this test's fake page, was not found when the build was "
                                  "configured: install it (scripts/setup does) and configure again";
    // One run of node answers for all the cases below, so a harness that fails early shows up as
    // missing rows.
    const auto rows = run_harness();

    ASSERT_TRUE(rows.count("listeners")) << "the harness did not run";
    EXPECT_EQ(rows.at("listeners"), (std::vector<std::string>{"listeners", "1", "1", "0"}))
        << "one click listener, bubbling phase";

    for (const ClickCase& c : kClicks) {
        ASSERT_TRUE(rows.count(c.name)) << c.name;
        const auto& row = rows.at(c.name);
        // Fields up to row[4] are read next, so a row of another length must stop the test here.
        ASSERT_EQ(row.size(), 5u) << c.name;
        EXPECT_EQ(row[1], c.sent ? "1" : "0") << c.name << ": prevented";
        EXPECT_EQ(row[2], c.sent ? std::string(kOpenUrlCommand) : "") << c.name << ": command";
        EXPECT_EQ(row[3], c.url) << c.name << ": url";
        EXPECT_EQ(row[4], "0") << c.name << ": the listener threw";
    }

    // Without a working bridge the click is still cancelled and nothing escapes.
    for (const char* name : {"no_bridge", "bridge_throws"}) {
        ASSERT_TRUE(rows.count(name)) << name;
        EXPECT_EQ(rows.at(name)[1], "1") << name;
        EXPECT_EQ(rows.at(name)[4], "0") << name;
    }

    ASSERT_TRUE(rows.count("unhandled"));
    EXPECT_EQ(rows.at("unhandled")[1], "0") << "the refusal surfaced as an unhandled rejection";
}

}  // namespace
}  // namespace orv::desktop
