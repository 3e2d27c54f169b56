#include "shell/notices.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv::shell {
namespace {

using namespace std::chrono_literals;
using Clock = NoticeBoard::Clock;

struct Board {
    Clock::time_point now{};
    NoticeBoard board{[this] { return now; }};
    std::vector<std::string> pressed;

    void saved(const std::string& name) {
        board.add(saved_notice(
            name, [this, name] { pressed.push_back("open " + name); },
            [this, name] { pressed.push_back("show " + name); }));
    }

    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const ShownNotice& n : board.shown()) out.push_back(n.text);
        return out;
    }
};

TEST(Notices, TheirTextsAreTheProgramsOwn) {
    const Notice saved = saved_notice("report.pdf", {}, {});
    EXPECT_EQ(saved.text, "Saved to Downloads: report.pdf");
    ASSERT_EQ(saved.actions.size(), 2u);
    EXPECT_EQ(saved.actions[0].label, "Open");
    EXPECT_EQ(saved.actions[1].label, "Show in folder");
    EXPECT_EQ(save_failed_notice("a.txt", "no space on the disk").text, "Could not save a.txt: no space on the disk");
    EXPECT_TRUE(save_failed_notice("a.txt", "x").actions.empty());
    EXPECT_EQ(saved_notice("a.txt", {}, {}, "alice").text, "Saved to alice: a.txt");
    EXPECT_EQ(link_failed_notice().text, "No program is set up to open links like this");
    // Attacks: a name from a hostile server that tries to break the notice into lines.
    EXPECT_EQ(saved_notice("a\nb\r.txt", {}, {}).text, "Saved to Downloads: a b .txt");
}

// What a burst of events shows, as a table: each case adds its notices at
// once and reads what is shown.
TEST(NoticeBoard, BurstsStackOrMergeIntoOneSummary) {
    struct Case {
        const char* what;
        std::vector<Notice> added;
        std::vector<std::string> shown;
    };
    auto saved = [](int i) { return saved_notice("f" + std::to_string(i) + ".bin", {}, {}); };
    std::vector<Notice> flood;
    for (int i = 0; i < 200; ++i) flood.push_back(saved(i));
    std::vector<Notice> mixed = {saved(1), saved(2), save_failed_notice("bad.bin", "network failed"), saved(3),
                                 saved(4)};
    std::vector<Notice> failures;
    for (const char* name : {"a", "b", "c", "d"}) failures.push_back(save_failed_notice(name, "network failed"));
    std::vector<Notice> different = failures;
    different.push_back(save_failed_notice("e", "no space on the disk"));
    const Case cases[] = {
        {"one download", {saved(1)}, {"Saved to Downloads: f1.bin"}},
        {"three at once stack",
         {saved(1), saved(2), saved(3)},
         {"Saved to Downloads: f1.bin", "Saved to Downloads: f2.bin", "Saved to Downloads: f3.bin"}},
        {"a fourth makes them one summary", {saved(1), saved(2), saved(3), saved(4)}, {"Saved 4 files to Downloads"}},
        // Attacks: a page starting 200 downloads burying the window under notices.
        {"a flood of 200 is one notice", flood, {"Saved 200 files to Downloads"}},
        {"a failure among successes stays apart",
         mixed,
         {"Could not save bad.bin: network failed", "Saved 4 files to Downloads"}},
        // Attacks: files saved outside Downloads counted as saved to Downloads.
        {"files saved elsewhere are not summed up with Downloads",
         {saved(1), saved(2), saved(3), saved(4), saved_notice("h.txt", {}, {}, "alice")},
         {"Saved 4 files to Downloads", "Saved to alice: h.txt"}},
        {"failures for one reason say it", failures, {"Could not save 4 files: network failed"}},
        {"failures for several reasons do not", different, {"Could not save 5 files"}},
        // Attacks: a page whose links all fail, one after the other.
        {"the same link failure twice is one notice",
         {link_failed_notice(), link_failed_notice(), link_failed_notice(), link_failed_notice()},
         {"No program is set up to open links like this"}},
        {"at most three are shown, the oldest pushed out",
         {saved(1), save_failed_notice("x", "r"), link_failed_notice(), open_failed_notice("y", "r")},
         {"Could not save x: r", "No program is set up to open links like this", "Could not open y: r"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board b;
        for (const Notice& n : c.added) b.board.add(n);
        EXPECT_EQ(b.texts(), c.shown);
        EXPECT_LE(b.board.shown().size(), NoticeBoard::kMostShown);
    }
}

TEST(NoticeBoard, ASummaryKeepsOnlyShowInFolderForTheNewestFile) {
    Board b;
    for (int i = 1; i <= 5; ++i) b.saved("f" + std::to_string(i));
    const auto shown = b.board.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].actions, std::vector<std::string>{"Show in folder"});
    EXPECT_TRUE(b.board.press(shown[0].id, 0));
    EXPECT_EQ(b.pressed, std::vector<std::string>{"show f5"});
    EXPECT_TRUE(b.board.empty());
}

TEST(NoticeBoard, PressingRunsTheActionOnceAndDismisses) {
    Board b;
    b.saved("a.txt");
    b.saved("b.txt");
    const auto shown = b.board.shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(b.board.press(shown[0].id, 0));
    EXPECT_EQ(b.pressed, std::vector<std::string>{"open a.txt"});
    EXPECT_EQ(b.texts(), std::vector<std::string>{"Saved to Downloads: b.txt"});
    // Attacks: a click that arrives for a notice that has gone, or a button it has not.
    EXPECT_FALSE(b.board.press(shown[0].id, 0));
    EXPECT_FALSE(b.board.press(shown[1].id, 7));
    EXPECT_TRUE(b.board.press(shown[1].id, 1));
    EXPECT_EQ(b.pressed, (std::vector<std::string>{"open a.txt", "show b.txt"}));
    EXPECT_FALSE(b.board.dismiss(shown[1].id));
}

TEST(NoticeBoard, NoticesGoByThemselves) {
    Board b;
    EXPECT_FALSE(b.board.next_expiry());
    b.saved("a");
    b.now += 2s;
    b.board.add(link_failed_notice());
    EXPECT_EQ(b.board.next_expiry(), Clock::time_point{} + NoticeBoard::kShownFor);
    b.now = Clock::time_point{} + NoticeBoard::kShownFor - 1ms;
    EXPECT_FALSE(b.board.expire());
    EXPECT_EQ(b.board.shown().size(), 2u);
    b.now += 1ms;
    EXPECT_TRUE(b.board.expire());
    EXPECT_EQ(b.texts(), std::vector<std::string>{"No program is set up to open links like this"});
    b.now += 2s;
    EXPECT_TRUE(b.board.expire());
    EXPECT_TRUE(b.board.empty());
    EXPECT_FALSE(b.board.next_expiry());
}

// Attacks: a steady trickle that would keep a summary up forever if each new
// file did not restart it, or that would make a new notice for each file
// when the summary's time was not restarted.
TEST(NoticeBoard, ASummaryStaysWhileItCountsAndItsIdHolds) {
    Board b;
    for (int i = 0; i < 4; ++i) b.saved("f" + std::to_string(i));
    const auto id = b.board.shown().at(0).id;
    for (int i = 4; i < 10; ++i) {
        b.now += 5s;
        EXPECT_FALSE(b.board.expire());
        b.saved("f" + std::to_string(i));
    }
    const auto shown = b.board.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, id);
    EXPECT_EQ(shown[0].text, "Saved 10 files to Downloads");
    b.now += NoticeBoard::kShownFor;
    EXPECT_TRUE(b.board.expire());
    // After it went, a new download is a notice of its own again.
    b.saved("later.txt");
    EXPECT_EQ(b.texts(), std::vector<std::string>{"Saved to Downloads: later.txt"});
}

TEST(NoticeBoard, TheSameTextAgainRestartsItsTime) {
    Board b;
    b.board.add(link_failed_notice());
    b.now += 5s;
    b.board.add(link_failed_notice());
    b.now += 5s;
    EXPECT_FALSE(b.board.expire());
    EXPECT_EQ(b.board.shown().size(), 1u);
}

}  // namespace
}  // namespace orv::shell
