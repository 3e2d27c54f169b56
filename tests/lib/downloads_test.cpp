#include "lib/downloads.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "base/free_name.hpp"
#include "base/paths.hpp"

namespace orv::lib {
namespace {

url::Url must_parse(std::string_view text) {
    auto parsed = url::parse(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed ? *parsed : url::Url{};
}

TEST(PlainFileName, AcceptsOrdinaryNames) {
    for (const char* name : {"report.pdf", "a", "archive.tar.gz", ".hidden", "na%20me.txt", "ação.txt",
                             "CONSOLE.txt", "COM10", "LPT0.txt", "nul1", "my con.txt", "a.b.c"}) {
        EXPECT_TRUE(is_plain_file_name(name)) << name;
    }
}

TEST(PlainFileName, RefusesWhatIsNotAPlainName) {
    for (const char* name : {"", ".", "..", "a/b", "a\\b", "c:x", "a<b", "a>b", "a\"b", "a|b", "a?b", "a*b",
                             "tab\there", "nl\nx", "del\x7f", "ends.", "ends ", "CON", "con", "Con.txt", "PRN.log",
                             "aux.tar.gz", "NUL", "COM1", "com9.txt", "LPT1", "lpt9.x", "CON .txt"}) {
        EXPECT_FALSE(is_plain_file_name(name)) << name;
    }
}

struct NameCase {
    const char* url;
    const char* proposed;
    const char* expected;
};

class ChooseNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ChooseNameTest, PicksTheName) {
    const NameCase& c = GetParam();
    EXPECT_EQ(choose_download_name(must_parse(c.url), c.proposed), c.expected) << c.url << " / " << c.proposed;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseNameTest,
    ::testing::Values(
        // The engine's proposal wins whatever the URL says.
        NameCase{"https://app.orvan.example/files/123", "/home/u/Downloads/Invoice 42.pdf", "Invoice 42.pdf"},
        NameCase{"data:text/plain,hi", "C:\\Users\\u\\Downloads\\notes.txt", "notes.txt"},
        NameCase{"https://x.example/y.bin", "relative-name.zip", "relative-name.zip"},
        // No name in the proposal: the URL's last segment, escapes kept, no query or fragment.
        NameCase{"https://x.example/a/b/na%20me.csv?x=1#f", "", "na%20me.csv"},
        NameCase{"https://x.example/a/b/report.pdf", "/home/u/Downloads/", "report.pdf"},
        NameCase{"https://x.example/a/b/report.pdf", "C:\\", "report.pdf"},
        NameCase{"https://x.example/a/b/report.pdf", "C:", "report.pdf"},
        NameCase{"https://x.example/a/b/report.pdf", "/tmp/..", "report.pdf"},
        NameCase{"https://x.example/a/b/report.pdf", ".", "report.pdf"},
        // A proposal that is a device name or ends in a dot is no name either.
        NameCase{"https://x.example/a/b/report.pdf", "/home/u/Downloads/CON.txt", "report.pdf"},
        NameCase{"https://x.example/a/b/report.pdf", "/home/u/Downloads/report.", "report.pdf"},
        // A path ending in "/" gives no name.
        NameCase{"https://x.example/dir/", "", "orvan-download"},
        NameCase{"https://x.example", "", "orvan-download"},
        // URLs without a hierarchical path.
        NameCase{"data:application/pdf;base64,AAAA", "", "orvan-download"},
        NameCase{"blob:https://app.orvan.example/550e8400-e29b", "", "orvan-download"},
        // Segments Windows would not take as a name.
        NameCase{"https://x.example/a:b.txt", "", "orvan-download"},
        NameCase{"https://x.example/a%7Cb/what%3F", "", "what%3F"},
        NameCase{"https://x.example/%2e%2e", "", "orvan-download"},
        NameCase{"https://x.example/aux.txt", "", "orvan-download"},
        NameCase{"https://x.example/trailing.", "", "orvan-download"}));

TEST(FirstFreeName, CountsBeforeTheExtension) {
    std::set<std::string, std::less<>> taken = {"report.pdf", "report (1).pdf", "orvan-download", ".bashrc",
                                                "archive.tar.gz"};
    auto is_taken = [&](std::string_view n) { return taken.contains(n); };
    EXPECT_EQ(orv::first_free_name("new.pdf", is_taken), "new.pdf");
    EXPECT_EQ(orv::first_free_name("report.pdf", is_taken), "report (2).pdf");
    EXPECT_EQ(orv::first_free_name("orvan-download", is_taken), "orvan-download (1)");
    EXPECT_EQ(orv::first_free_name(".bashrc", is_taken), ".bashrc (1)");
    EXPECT_EQ(orv::first_free_name("archive.tar.gz", is_taken), "archive.tar (1).gz");
}

TEST(FirstFreeName, GivesUpWhenEverythingIsTaken) {
    EXPECT_EQ(orv::first_free_name("a.txt", [](std::string_view) { return true; }), "");
}

class DownloadRuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("orv-downloads-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void touch(const std::string& name) { std::ofstream(dir / name) << "existing"; }
    std::string in_dir(const std::string& name) const { return path_to_utf8(dir / name); }

    std::filesystem::path dir;
};

TEST_F(DownloadRuleTest, NoFolderKeepsTheEnginesDestination) {
    DownloadRule rule(std::nullopt);
    DownloadRequested event{must_parse("https://x.example/a.pdf"), "/engine/own/place/a.pdf"};
    EXPECT_TRUE(rule(event));
    EXPECT_EQ(event.destination, "/engine/own/place/a.pdf");
}

TEST_F(DownloadRuleTest, PlacesIntoTheFolder) {
    DownloadRule rule(path_to_utf8(dir));
    DownloadRequested event{must_parse("https://x.example/a/report.pdf?x"), ""};
    EXPECT_TRUE(rule(event));
    EXPECT_EQ(event.destination, in_dir("report.pdf"));
}

TEST_F(DownloadRuleTest, NeverOverwritesAnExistingFile) {
    touch("report.pdf");
    touch("report (1).pdf");
    DownloadRule rule(path_to_utf8(dir));
    DownloadRequested event{must_parse("https://x.example/report.pdf"), "/elsewhere/report.pdf"};
    EXPECT_TRUE(rule(event));
    EXPECT_EQ(event.destination, in_dir("report (2).pdf"));
}

TEST_F(DownloadRuleTest, ADanglingLinkCountsAsTaken) {
    std::filesystem::create_symlink(dir / "missing-target", dir / "link.txt");
    DownloadRule rule(path_to_utf8(dir));
    DownloadRequested event{must_parse("https://x.example/link.txt"), ""};
    EXPECT_TRUE(rule(event));
    EXPECT_EQ(event.destination, in_dir("link (1).txt"));
}

TEST_F(DownloadRuleTest, TwoDownloadsAtOnceGetTwoNamesUntilTheFirstEnds) {
    DownloadRule rule(path_to_utf8(dir));
    DownloadRequested first{must_parse("https://x.example/a.zip"), ""};
    DownloadRequested second{must_parse("https://x.example/a.zip"), ""};
    ASSERT_TRUE(rule(first));
    ASSERT_TRUE(rule(second));
    EXPECT_EQ(first.destination, in_dir("a.zip"));
    EXPECT_EQ(second.destination, in_dir("a (1).zip"));

    // The first one failed and left nothing behind: its name is free again.
    EXPECT_TRUE(rule(DownloadFinished{first.url, first.destination, false}));
    DownloadRequested third{must_parse("https://x.example/a.zip"), ""};
    ASSERT_TRUE(rule(third));
    EXPECT_EQ(third.destination, in_dir("a.zip"));
}

TEST_F(DownloadRuleTest, FinishedEventsChangeNothingOnDisk) {
    touch("kept.txt");
    DownloadRule rule(path_to_utf8(dir));
    EXPECT_TRUE(rule(DownloadFinished{must_parse("https://x.example/kept.txt"), in_dir("kept.txt"), true}));
    EXPECT_TRUE(rule(DownloadFinished{must_parse("https://x.example/kept.txt"), std::nullopt, false}));
    EXPECT_TRUE(std::filesystem::exists(dir / "kept.txt"));
}

TEST_F(DownloadRuleTest, CancelsRatherThanOverwriteWhenNoNameIsFree) {
    DownloadRule rule(path_to_utf8(dir), [](const std::string&) { return true; });
    DownloadRequested event{must_parse("https://x.example/a.txt"), "/engine/a.txt"};
    EXPECT_FALSE(rule(event));
    EXPECT_EQ(event.destination, "/engine/a.txt");
}

}  // namespace
}  // namespace orv::lib
