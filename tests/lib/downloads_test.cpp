#include "lib/downloads.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>

#include "base/free_name.hpp"
#include "base/longest_path.hpp"
#include "base/paths.hpp"
#include "base/utf8.hpp"

#include "tests/url_testing.hpp"

namespace orv::lib {
namespace {

using testing_support::must_parse;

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
    bool made_up;  // the engine made the proposed name up from the URL
    const char* expected;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.url << " / " << c.proposed; }

class ChooseNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ChooseNameTest, PicksTheName) {
    const NameCase& c = GetParam();
    const DownloadRequested event{must_parse(c.url), c.proposed, c.made_up};
    EXPECT_EQ(choose_download_name(event), c.expected) << c.url << " / " << c.proposed;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseNameTest,
    ::testing::Values(
        // The engine's proposal wins whatever the URL says.
        NameCase{"https://app.orvan.example/files/123", "/home/u/Downloads/Invoice 42.pdf", false, "Invoice 42.pdf"},
        NameCase{"data:text/plain,hi", "C:\\Users\\u\\Downloads\\notes.txt", false, "notes.txt"},
        NameCase{"blob:https://app.orvan.example/550e8400-e29b", "/home/u/Downloads/b.txt", false, "b.txt"},
        NameCase{"https://x.example/y.bin", "relative-name.zip", false, "relative-name.zip"},
        // ... decoded as the engine gives it, even where it only decodes the
        // URL's own segment: the escaped segment is no better a name.
        NameCase{"https://x.example/dl/report%20final.pdf", "/home/u/Downloads/report final.pdf", false,
                 "report final.pdf"},
        NameCase{"https://x.example/dl/relat%C3%B3rio%20final.pdf", "/home/u/Downloads/relatório final.pdf", true,
                 "relatório final.pdf"},
        // A name made up from a data: or blob: URL is no proposal.
        NameCase{"data:application/octet-stream;base64,aGVsbG8=", "/home/u/Downloads/octet-stream;base64,aGVsbG8=",
                 true, "orvan-download"},
        NameCase{"blob:https://app.orvan.example/550e8400-e29b", "/home/u/Downloads/550e8400-e29b", true,
                 "orvan-download"},
        // No name in the proposal: the URL's last segment, escapes kept, no query or fragment.
        NameCase{"https://x.example/a/b/na%20me.csv?x=1#f", "", false, "na%20me.csv"},
        NameCase{"https://x.example/a/b/report.pdf", "/home/u/Downloads/", true, "report.pdf"},
        NameCase{"https://x.example/a/b/report.pdf", "C:\\", false, "report.pdf"},
        NameCase{"https://x.example/a/b/report.pdf", "C:", false, "report.pdf"},
        NameCase{"https://x.example/a/b/report.pdf", "/tmp/..", false, "report.pdf"},
        NameCase{"https://x.example/a/b/report.pdf", ".", false, "report.pdf"},
        // A proposal that is a device name or ends in a dot is no name either.
        NameCase{"https://x.example/a/b/report.pdf", "/home/u/Downloads/CON.txt", false, "report.pdf"},
        NameCase{"https://x.example/a/b/report.pdf", "/home/u/Downloads/report.", false, "report.pdf"},
        // A path ending in "/" gives no name.
        NameCase{"https://x.example/dir/", "", false, "orvan-download"},
        NameCase{"https://x.example", "", false, "orvan-download"},
        // URLs without a hierarchical path.
        NameCase{"data:application/pdf;base64,AAAA", "", false, "orvan-download"},
        NameCase{"blob:https://app.orvan.example/550e8400-e29b", "", false, "orvan-download"},
        // Segments Windows would not take as a name.
        NameCase{"https://x.example/a:b.txt", "", false, "orvan-download"},
        NameCase{"https://x.example/a%7Cb/what%3F", "", false, "what%3F"},
        NameCase{"https://x.example/%2e%2e", "", false, "orvan-download"},
        NameCase{"https://x.example/aux.txt", "", false, "orvan-download"},
        NameCase{"https://x.example/trailing.", "", false, "orvan-download"}));

constexpr std::size_t kNoLimit = 1000;

TEST(FirstFreeName, CountsBeforeTheExtension) {
    std::set<std::string, std::less<>> taken = {"report.pdf", "report (1).pdf", "orvan-download", ".bashrc",
                                                "archive.tar.gz"};
    auto is_taken = [&](std::string_view n) { return taken.contains(n); };
    EXPECT_EQ(orv::first_free_name("new.pdf", is_taken, kNoLimit), "new.pdf");
    EXPECT_EQ(orv::first_free_name("report.pdf", is_taken, kNoLimit), "report (2).pdf");
    EXPECT_EQ(orv::first_free_name("orvan-download", is_taken, kNoLimit), "orvan-download (1)");
    EXPECT_EQ(orv::first_free_name(".bashrc", is_taken, kNoLimit), ".bashrc (1)");
    EXPECT_EQ(orv::first_free_name("archive.tar.gz", is_taken, kNoLimit), "archive.tar (1).gz");
}

TEST(FirstFreeName, GivesUpWhenEverythingIsTaken) {
    EXPECT_EQ(orv::first_free_name("a.txt", [](std::string_view) { return true; }, kNoLimit), "");
}

std::string times(std::string_view piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

// File names are measured in bytes on Linux and in UTF-16 units on Windows,
// so a name of non-ASCII characters is cut at a different place on each.
constexpr bool kWideNames = sizeof(std::filesystem::path::value_type) > 1;

struct FitCase {
    std::string name;
    std::size_t taken;  // how many of the first candidates are taken
    std::string expected;
    std::string expected_wide = expected;  // where names are UTF-16
};

void PrintTo(const FitCase& c, std::ostream* out) { *out << c.name.size() << " bytes, " << c.taken << " taken"; }

class FitNameTest : public ::testing::TestWithParam<FitCase> {};

// Attacks: names longer than a file system takes once the engine's temporary
// suffix is added; cuts through a UTF-8 character; a counter that pushes a name
// that just fits over the limit; an extension lost in the cut.
TEST_P(FitNameTest, StaysWithinTheLimitOnWholeCharacters) {
    const FitCase& c = GetParam();
    std::size_t asked = 0;
    const std::string name = orv::first_free_name(
        c.name, [&](std::string_view) { return asked++ < c.taken; }, kLongestDownloadName);
    EXPECT_EQ(name, kWideNames ? c.expected_wide : c.expected);
    EXPECT_LE(orv::file_name_units(name), kLongestDownloadName);
    EXPECT_TRUE(orv::is_valid_utf8(name));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FitNameTest,
    ::testing::Values(
        FitCase{"report.pdf", 0, "report.pdf"},
        FitCase{times("b", 240) + ".bin", 0, times("b", 240) + ".bin"},        // 244 bytes: fits
        FitCase{times("a", 241) + ".bin", 0, times("a", 240) + ".bin"},        // 245 bytes
        FitCase{times("b", 240) + ".bin", 1, times("b", 236) + " (1).bin"},    // the counter makes room
        FitCase{times("b", 240) + ".bin", 10, times("b", 235) + " (10).bin"},  // a longer counter, more room
        // 239 bytes of room: 119 whole é; 155 UTF-16 units fit whole
        FitCase{times("é", 150) + ".docx", 0, times("é", 119) + ".docx", times("é", 150) + ".docx"},
        FitCase{times("é", 150) + ".docx", 1, times("é", 117) + " (1).docx", times("é", 150) + " (1).docx"},
        FitCase{times("é", 300) + ".docx", 0, times("é", 119) + ".docx", times("é", 239) + ".docx"},
        // 4 bytes, or a surrogate pair, each
        FitCase{times("😀", 70) + ".md", 0, times("😀", 60) + ".md", times("😀", 70) + ".md"},
        FitCase{times("😀", 150) + ".md", 0, times("😀", 60) + ".md", times("😀", 120) + ".md"},
        FitCase{times("z", 300), 0, times("z", 244)},                           // no extension
        FitCase{"." + times("h", 300), 1, "." + times("h", 239) + " (1)"},     // a hidden name has none
        // an "extension" that leaves no room is cut with the rest
        FitCase{"a." + times("x", 300), 0, "a." + times("x", 242)}));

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
    // `name` may use "/" between folders.
    std::string in_dir(const std::string& name) const {
        return path_to_utf8((dir / path_from_utf8(name)).make_preferred());
    }

    // A rule whose reports land in `lines`.
    DownloadRule rule_for(std::optional<std::string> folder, DownloadRule::ExistsProbe exists = {}) {
        return DownloadRule(std::move(folder), std::move(exists),
                            [this](std::string_view line) { lines.emplace_back(line); });
    }

    std::filesystem::path dir;
    std::vector<std::string> lines;
};

TEST_F(DownloadRuleTest, PlacesIntoTheFolder) {
    DownloadRule rule = rule_for(path_to_utf8(dir));
    DownloadRequested event{must_parse("https://x.example/a/report.pdf?x"), ""};
    EXPECT_TRUE(rule(event));
    EXPECT_EQ(event.destination, in_dir("report.pdf"));
    EXPECT_TRUE(lines.empty());
}

struct EngineCase {
    std::string what;
    std::optional<std::string> folder;  // the rule's folder, under the test's folder
    bool folder_there;                  // whether it exists when the download starts
    std::string url;
    std::string proposed;               // under the test's folder
    bool made_up;
    std::string expected;               // under the test's folder
};

void PrintTo(const EngineCase& c, std::ostream* out) { *out << c.what; }

class EngineDestinationTest : public DownloadRuleTest, public ::testing::WithParamInterface<EngineCase> {};

// Attacks: a download sent to a folder that does not exist, where the engine
// fetches it and saves it nowhere.
TEST_P(EngineDestinationTest, GoesToTheEnginesFolderMadeWhenMissing) {
    const EngineCase& c = GetParam();
    std::optional<std::string> folder;
    if (c.folder) {
        folder = in_dir(*c.folder);
        std::filesystem::create_directories(dir / *c.folder);
    }
    DownloadRule rule = rule_for(folder);
    if (c.folder && !c.folder_there) std::filesystem::remove_all(dir / *c.folder);

    DownloadRequested event{must_parse(c.url), in_dir(c.proposed), c.made_up};
    EXPECT_TRUE(rule(event)) << c.what;
    EXPECT_EQ(event.destination, in_dir(c.expected)) << c.what;
    EXPECT_TRUE(std::filesystem::is_directory(path_from_utf8(event.destination).parent_path())) << c.what;
    EXPECT_TRUE(lines.empty()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineDestinationTest,
    ::testing::Values(
        EngineCase{"no Downloads folder", std::nullopt, false, "https://x.example/a.pdf", "engine/own/a.pdf", false,
                   "engine/own/a.pdf"},
        EngineCase{"Downloads removed while running", std::string("Downloads"), false, "https://x.example/a.pdf",
                   "engine/a.pdf", false, "engine/a.pdf"},
        EngineCase{"removed, and the engine's folder is the same", std::string("Downloads"), false,
                   "https://x.example/a.pdf", "Downloads/a.pdf", false, "Downloads/a.pdf"},
        // The engine's own destination keeps the engine's own name, even one it made up ...
        EngineCase{"made-up name", std::nullopt, false, "data:text/plain,hi", "engine/plain,hi", true,
                   "engine/plain,hi"},
        // ... but it needs a plain one.
        EngineCase{"no name", std::nullopt, false, "https://x.example/dir/b.txt", "engine/", true, "engine/b.txt"},
        EngineCase{"no name, no URL name", std::nullopt, false, "blob:https://x.example/1-2", "engine/", true,
                   "engine/orvan-download"}));

// Attacks: a long name proposed by the engine for its own folder, which the
// engine could not write once its temporary suffix is on.
TEST_F(DownloadRuleTest, TheEnginesLongNameIsCutToFitToo) {
    DownloadRule rule = rule_for(std::nullopt);
    DownloadRequested event{must_parse("https://x.example/a"), in_dir("engine/" + times("n", 300) + ".txt")};
    ASSERT_TRUE(rule(event));
    const std::string name = path_to_utf8(path_from_utf8(event.destination).filename());
    EXPECT_EQ(name, times("n", name.size() - 4) + ".txt");
    EXPECT_GE(name.size(), 100u);  // cut to fit, not to nothing
    EXPECT_EQ(path_from_utf8(event.destination).parent_path(), path_from_utf8(in_dir("engine")));
    EXPECT_TRUE(std::ofstream(path_from_utf8(event.destination + ".wkdownload")).good()) << event.destination;
}

TEST_F(DownloadRuleTest, NeverOverwritesAnExistingFile) {
    touch("report.pdf");
    touch("report (1).pdf");
    DownloadRule rule = rule_for(path_to_utf8(dir));
    DownloadRequested event{must_parse("https://x.example/report.pdf"), "/elsewhere/report.pdf"};
    EXPECT_TRUE(rule(event));
    EXPECT_EQ(event.destination, in_dir("report (2).pdf"));
}

TEST_F(DownloadRuleTest, NeverOverwritesInTheEnginesFolderEither) {
    std::filesystem::create_directories(dir / "engine");
    std::ofstream(dir / "engine" / "a.pdf") << "existing";
    DownloadRule rule = rule_for(std::nullopt);
    DownloadRequested event{must_parse("https://x.example/a.pdf"), in_dir("engine/a.pdf")};
    EXPECT_TRUE(rule(event));
    EXPECT_EQ(event.destination, in_dir("engine/a (1).pdf"));
}

TEST_F(DownloadRuleTest, ADanglingLinkCountsAsTaken) {
    std::error_code error;
    std::filesystem::create_symlink(dir / "missing-target", dir / "link.txt", error);
    if (error == std::errc::function_not_supported) GTEST_SKIP() << "no symbolic links on this system";
    ASSERT_FALSE(error) << error.message();
    DownloadRule rule = rule_for(path_to_utf8(dir));
    DownloadRequested event{must_parse("https://x.example/link.txt"), ""};
    EXPECT_TRUE(rule(event));
    EXPECT_EQ(event.destination, in_dir("link (1).txt"));
}

// Attacks: a name cut to fit that the file system still refuses once the
// engine's temporary suffix is on it, and two long names cut to the same file.
TEST_F(DownloadRuleTest, ALongNameFitsWithTheEnginesTemporarySuffix) {
    DownloadRule rule = rule_for(path_to_utf8(dir));
    // Two bytes a character where names are bytes. Where they are UTF-16 an é
    // is one unit like any letter (and Wine, storing names as UTF-8 on the
    // host, could not hold 200 of them).
    const std::string proposed = in_dir(times(kWideNames ? "n" : "é", 200) + ".pdf");
    DownloadRequested first{must_parse("https://x.example/a"), proposed};
    DownloadRequested second{must_parse("https://x.example/a"), proposed};
    ASSERT_TRUE(rule(first));
    ASSERT_TRUE(rule(second));
    EXPECT_NE(first.destination, second.destination);
    for (const std::string& destination : {first.destination, second.destination}) {
        const std::filesystem::path temporary = path_from_utf8(destination + ".wkdownload");
        std::ofstream file(temporary);
        EXPECT_TRUE(file.good()) << destination;
        EXPECT_TRUE(std::filesystem::exists(temporary));
        EXPECT_TRUE(path_to_utf8(temporary.filename()).ends_with(".pdf.wkdownload"));
    }
}

// Attacks: a Downloads folder so deep that a long name, which fits the file
// system's limit on a name, takes the whole path past the system's limit on a
// path (MAX_PATH on Windows), so the engine cannot write it at all.
TEST_F(DownloadRuleTest, ALongNameInADeepFolderKeepsTheWholePathWithinTheLimit) {
    std::filesystem::path deep = dir;
    const std::size_t target = orv::longest_path_units() - 60;  // leaves less than a whole name
    while (orv::file_name_units(path_to_utf8(deep)) + 101 < target) deep /= std::string(100, 'd');
    const std::size_t left = target - orv::file_name_units(path_to_utf8(deep)) - 1;
    deep /= std::string(left, 'e');
    ASSERT_TRUE(std::filesystem::create_directories(deep));

    DownloadRule rule = rule_for(path_to_utf8(deep));
    DownloadRequested event{must_parse("https://x.example/a"), path_to_utf8(deep / (times("n", 300) + ".txt"))};
    ASSERT_TRUE(rule(event));
    const std::string temporary = event.destination + ".wkdownload";
    EXPECT_LE(orv::file_name_units(temporary), orv::longest_path_units()) << temporary;
    EXPECT_TRUE(path_to_utf8(path_from_utf8(event.destination).filename()).ends_with(".txt"));
    EXPECT_TRUE(std::ofstream(path_from_utf8(temporary)).good()) << temporary;

    // A folder that leaves no room for a name at all is refused, and said so.
    std::filesystem::path deeper = deep / std::string(40, 'f');
    ASSERT_TRUE(std::filesystem::create_directories(deeper));
    DownloadRule refusing = rule_for(path_to_utf8(deeper));
    DownloadRequested refused{must_parse("https://x.example/b.txt"), ""};
    EXPECT_FALSE(refusing(refused));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("no room"), std::string::npos) << lines[0];
}

TEST_F(DownloadRuleTest, TwoDownloadsAtOnceGetTwoNamesUntilTheFirstEnds) {
    DownloadRule rule = rule_for(path_to_utf8(dir));
    DownloadRequested first{must_parse("https://x.example/a.zip"), ""};
    DownloadRequested second{must_parse("https://x.example/a.zip"), ""};
    ASSERT_TRUE(rule(first));
    ASSERT_TRUE(rule(second));
    EXPECT_EQ(first.destination, in_dir("a.zip"));
    EXPECT_EQ(second.destination, in_dir("a (1).zip"));

    // The first one failed and left nothing behind: its name is free again.
    EXPECT_TRUE(rule(DownloadFinished{first.url, first.destination, false, "Connection reset"}));
    DownloadRequested third{must_parse("https://x.example/a.zip"), ""};
    ASSERT_TRUE(rule(third));
    EXPECT_EQ(third.destination, in_dir("a.zip"));
}

TEST_F(DownloadRuleTest, FinishedEventsChangeNothingOnDisk) {
    touch("kept.txt");
    DownloadRule rule = rule_for(path_to_utf8(dir));
    EXPECT_TRUE(rule(DownloadFinished{must_parse("https://x.example/kept.txt"), in_dir("kept.txt"), true, ""}));
    EXPECT_TRUE(rule(DownloadFinished{must_parse("https://x.example/kept.txt"), std::nullopt, false, ""}));
    EXPECT_TRUE(std::filesystem::exists(dir / "kept.txt"));
}

// Attacks: a download that ends without its file and says nothing, or says it
// in more than one line.
TEST_F(DownloadRuleTest, AFailureIsOneLineAndSuccessIsSilent) {
    DownloadRule rule = rule_for(path_to_utf8(dir));
    const url::Url url = must_parse("https://x.example/dl/cd");
    rule(DownloadFinished{url, in_dir("a.txt"), true, ""});
    EXPECT_TRUE(lines.empty());

    rule(DownloadFinished{url, in_dir("a.txt"), false, "Error opening file: No space left\non device"});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("https://x.example/dl/cd"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("No space left on device"), std::string::npos) << lines[0];

    // a data: URL is not written out whole
    lines.clear();
    rule(DownloadFinished{must_parse("data:text/plain," + times("x", 5000)), std::nullopt, false, ""});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_LT(lines[0].size(), 300u);
}

// Attacks: a download the window would not tell of, a failure told as saved,
// and a name the user does not know the file by.
TEST_F(DownloadRuleTest, EachEndIsToldForTheWindowWithTheFilesName) {
    std::vector<DownloadOutcome> told;
    DownloadRule rule(path_to_utf8(dir), {}, [](std::string_view) {},
                      [&](const DownloadOutcome& outcome) { told.push_back(outcome); });
    const url::Url url = must_parse("https://x.example/dl/cd");
    DownloadRequested requested{url, "/engine/proposed.txt"};
    ASSERT_TRUE(rule(requested));
    EXPECT_TRUE(told.empty()) << "a download was told before it ended";
    rule(DownloadFinished{url, requested.destination, true, ""});
    rule(DownloadFinished{url, in_dir("b.txt"), false, "network failed"});
    rule(DownloadFinished{must_parse("https://x.example/files/c.bin"), std::nullopt, false, ""});
    ASSERT_EQ(told.size(), 3u);
    EXPECT_TRUE(told[0].saved);
    EXPECT_EQ(told[0].name, "proposed.txt");
    EXPECT_EQ(told[0].path, in_dir("proposed.txt"));
    EXPECT_FALSE(told[0].elsewhere) << "a file in the Downloads folder told as saved elsewhere";
    EXPECT_FALSE(told[1].saved);
    EXPECT_EQ(told[1].name, "b.txt");
    EXPECT_EQ(told[1].reason, "network failed");
    EXPECT_TRUE(told[1].path.empty());
    EXPECT_EQ(told[2].name, "c.bin");  // no file: the URL's name
    EXPECT_EQ(told[2].reason, "it did not complete");

    // saved where the engine chose, as there was no Downloads folder: its folder is named
    told.clear();
    std::filesystem::create_directories(dir / "home");
    DownloadRule engine_folder(std::nullopt, {}, [](std::string_view) {},
                               [&](const DownloadOutcome& outcome) { told.push_back(outcome); });
    engine_folder(DownloadFinished{url, in_dir("home/e.txt"), true, ""});
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].elsewhere, std::optional<std::string>("home"));

    // one that cannot start is told too
    told.clear();
    DownloadRule nowhere(std::nullopt, {}, [](std::string_view) {},
                         [&](const DownloadOutcome& outcome) { told.push_back(outcome); });
    DownloadRequested no_folder{url, "proposed.txt"};
    EXPECT_FALSE(nowhere(no_folder));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_FALSE(told[0].saved);
    EXPECT_EQ(told[0].name, "proposed.txt");
    EXPECT_EQ(told[0].reason, "there is no folder to save it in");
}

struct RefusalCase {
    const char* what;
    bool folder;        // a Downloads folder that exists
    const char* proposed;  // under the test's folder; "blocker" is a file there
    bool all_taken;
    const char* said;   // what the line tells
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.what; }

class RefusalTest : public DownloadRuleTest, public ::testing::WithParamInterface<RefusalCase> {};

// Attacks: a download let go on where it cannot be written, or cancelled
// without a word.
TEST_P(RefusalTest, CancelsWithOneLine) {
    const RefusalCase& c = GetParam();
    touch("blocker");
    DownloadRule rule = c.all_taken ? rule_for(c.folder ? std::optional(in_dir("dl")) : std::nullopt,
                                               [](const std::string&) { return true; })
                                    : rule_for(c.folder ? std::optional(in_dir("dl")) : std::nullopt);
    if (c.folder) std::filesystem::create_directories(dir / "dl");
    const std::string proposed = c.proposed[0] == '\0' ? std::string("a.txt") : in_dir(c.proposed);
    DownloadRequested event{must_parse("https://x.example/a.txt"), proposed};
    EXPECT_FALSE(rule(event)) << c.what;
    EXPECT_EQ(event.destination, proposed) << c.what;
    ASSERT_EQ(lines.size(), 1u) << c.what;
    EXPECT_NE(lines[0].find("https://x.example/a.txt"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(c.said), std::string::npos) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTest,
    ::testing::Values(RefusalCase{"no free name", true, "engine/a.txt", true, "taken"},
                      RefusalCase{"no free name in the engine's folder", false, "engine/a.txt", true, "taken"},
                      RefusalCase{"the engine's folder cannot be made", false, "blocker/Downloads/a.txt", false,
                                  "cannot make the folder"},
                      RefusalCase{"the engine names no folder", false, "", false, "no folder"}));

}  // namespace
}  // namespace orv::lib
