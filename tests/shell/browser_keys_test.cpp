#include "shell/browser_keys.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace orv::shell {
namespace {

constexpr Modifiers kNone{};
constexpr Modifiers kCtrl{.ctrl = true};
constexpr Modifiers kShift{.shift = true};
constexpr Modifiers kAlt{.alt = true};
constexpr Modifiers kCtrlShift{.ctrl = true, .shift = true};
constexpr Modifiers kCtrlAlt{.ctrl = true, .alt = true};

struct Case {
    Key key;
    Modifiers held;
    BrowserCommand command;
};

// Attacks: a command on the wrong key, a modifier that is ignored (Ctrl+Alt+R
// reloading, Ctrl+Left going back), Shift ignored where it changes the
// command (forced reload, find previous), and a further modifier (Super)
// letting a key through.
TEST(BrowserKeys, EachKeyWithExactlyItsModifiersMakesItsCommand) {
    for (const Case& c : {
             Case{Key::f5, kNone, BrowserCommand::reload},
             Case{Key::letter_r, kCtrl, BrowserCommand::reload},
             Case{Key::browser_refresh, kNone, BrowserCommand::reload},
             Case{Key::f5, kShift, BrowserCommand::reload_from_network},
             Case{Key::f5, kCtrl, BrowserCommand::reload_from_network},
             Case{Key::letter_r, kCtrlShift, BrowserCommand::reload_from_network},
             Case{Key::left, kAlt, BrowserCommand::back},
             Case{Key::right, kAlt, BrowserCommand::forward},
             Case{Key::browser_back, kNone, BrowserCommand::back},
             Case{Key::browser_forward, kNone, BrowserCommand::forward},
             Case{Key::letter_f, kCtrl, BrowserCommand::find},
             Case{Key::f3, kNone, BrowserCommand::find_next},
             Case{Key::f3, kShift, BrowserCommand::find_previous},
             Case{Key::letter_g, kCtrl, BrowserCommand::find_next},
             Case{Key::letter_g, kCtrlShift, BrowserCommand::find_previous},
             Case{Key::escape, kNone, BrowserCommand::close_find},
             Case{Key::letter_p, kCtrl, BrowserCommand::print},
             Case{Key::plus, kCtrl, BrowserCommand::zoom_in},
             Case{Key::plus, kCtrlShift, BrowserCommand::zoom_in},  // "+" is shifted on most layouts
             Case{Key::equal, kCtrl, BrowserCommand::zoom_in},
             Case{Key::keypad_add, kCtrl, BrowserCommand::zoom_in},
             Case{Key::minus, kCtrl, BrowserCommand::zoom_out},
             Case{Key::keypad_subtract, kCtrl, BrowserCommand::zoom_out},
             Case{Key::digit_0, kCtrl, BrowserCommand::zoom_reset},
             Case{Key::keypad_0, kCtrl, BrowserCommand::zoom_reset},
             // The same keys with other modifiers belong to the page.
             Case{Key::letter_r, kNone, BrowserCommand::none},
             Case{Key::letter_r, kCtrlAlt, BrowserCommand::none},
             Case{Key::letter_r, Modifiers{.ctrl = true, .other = true}, BrowserCommand::none},
             Case{Key::f5, kAlt, BrowserCommand::none},
             Case{Key::f5, Modifiers{.other = true}, BrowserCommand::none},
             Case{Key::left, kNone, BrowserCommand::none},
             Case{Key::left, kCtrl, BrowserCommand::none},
             Case{Key::left, Modifiers{.shift = true, .alt = true}, BrowserCommand::none},
             Case{Key::right, kCtrlAlt, BrowserCommand::none},
             Case{Key::letter_f, kNone, BrowserCommand::none},
             Case{Key::letter_f, kCtrlShift, BrowserCommand::none},
             Case{Key::letter_g, kNone, BrowserCommand::none},
             Case{Key::f3, kCtrl, BrowserCommand::none},
             Case{Key::escape, kShift, BrowserCommand::none},
             Case{Key::letter_p, kCtrlShift, BrowserCommand::none},
             Case{Key::letter_p, kNone, BrowserCommand::none},
             Case{Key::equal, kNone, BrowserCommand::none},
             Case{Key::equal, kCtrlAlt, BrowserCommand::none},
             Case{Key::minus, kNone, BrowserCommand::none},
             Case{Key::minus, kCtrlShift, BrowserCommand::none},
             Case{Key::digit_0, kNone, BrowserCommand::none},
             Case{Key::digit_0, kCtrlShift, BrowserCommand::none},
             Case{Key::keypad_add, kNone, BrowserCommand::none},
             Case{Key::browser_back, kShift, BrowserCommand::none},
             // Keys outside the table, developer-tools keys among them, whatever is held.
             Case{Key::other, kNone, BrowserCommand::none},
             Case{Key::other, kCtrl, BrowserCommand::none},
             Case{Key::other, kCtrlShift, BrowserCommand::none},
         }) {
        EXPECT_EQ(browser_command(c.key, c.held), c.command)
            << "key " << static_cast<int>(c.key) << " ctrl " << c.held.ctrl << " shift " << c.held.shift << " alt "
            << c.held.alt << " other " << c.held.other;
    }
}

// Attacks: a ladder out of order, with a rung missing or added, or without
// the page's own size on it: walked from below its bottom to its top, it is
// the browsers' ladder, and walked back down the same.
TEST(BrowserKeys, TheZoomLadderRunsFromAQuarterToFiveTimesThroughOne) {
    const std::vector<double> expected = {0.25, 1.0 / 3, 0.5, 2.0 / 3, 0.75, 0.8, 0.9, 1.0, 1.1,
                                          1.25, 1.5,     1.75, 2.0,     2.5,  3.0, 4.0, 5.0};
    std::vector<double> up;
    for (double level = 0.01; up.size() < 30;) {
        level = zoom_step(level, +1);
        if (!up.empty() && up.back() == level) break;
        up.push_back(level);
    }
    EXPECT_EQ(up, expected);
    std::vector<double> down;
    for (double level = 50; down.size() < 30;) {
        level = zoom_step(level, -1);
        if (!down.empty() && down.front() == level) break;
        down.insert(down.begin(), level);
    }
    EXPECT_EQ(down, expected);
}

// Attacks: steps that skip a rung, run off the ends, get stuck on a level
// read back a little off its rung, or treat a level between rungs wrongly.
TEST(BrowserKeys, ZoomStepsGoToTheNeighbouringRung) {
    struct StepCase {
        double level;
        int direction;
        double expected;
    };
    for (const StepCase& c : {
             StepCase{1.0, +1, 1.1},
             StepCase{1.0, -1, 0.9},
             StepCase{1.1, +1, 1.25},
             StepCase{0.9, -1, 0.8},
             StepCase{0.5, -1, 1.0 / 3},
             StepCase{1.0 / 3, -1, 0.25},
             StepCase{0.25, -1, 0.25},   // the bottom stays
             StepCase{0.1, -1, 0.25},    // below the ladder: onto it
             StepCase{4.0, +1, 5.0},
             StepCase{5.0, +1, 5.0},     // the top stays
             StepCase{9.0, +1, 5.0},
             StepCase{1.0999999, +1, 1.25},  // a rung read back slightly below itself
             StepCase{1.1000001, -1, 1.0},   // and slightly above
             StepCase{1.2, +1, 1.25},    // between rungs: the nearest one that way
             StepCase{1.2, -1, 1.1},
             StepCase{1.5, 0, 1.5},
         }) {
        EXPECT_DOUBLE_EQ(zoom_step(c.level, c.direction), c.expected) << c.level << " " << c.direction;
    }
}

// Attacks: a touchpad's small movements each taken as a whole step (or never
// adding up), leftovers carried over a change of direction, and a runaway
// delta overflowing the step count.
TEST(BrowserKeys, WheelMovementBecomesWholeSteps) {
    struct WheelCase {
        std::vector<double> deltas;
        std::vector<int> steps;
    };
    for (const WheelCase& c : {
             WheelCase{{1, 1, -1}, {1, 1, -1}},
             WheelCase{{0.25, 0.25, 0.25, 0.25, 0.5}, {0, 0, 0, 1, 0}},
             WheelCase{{-0.6, -0.6, -0.6}, {0, -1, 0}},
             WheelCase{{0.75, -0.5, -0.5}, {0, 0, -1}},  // turning back drops the 0.75
             WheelCase{{2.5, 0.5}, {2, 1}},
             WheelCase{{1e12}, {17}},
             WheelCase{{-1e300}, {-17}},
             WheelCase{{std::numeric_limits<double>::infinity(), std::nan(""), 1}, {0, 0, 1}},
         }) {
        WheelSteps wheel;
        std::vector<int> got;
        for (double delta : c.deltas) got.push_back(wheel.add(delta));
        EXPECT_EQ(got, c.steps) << ::testing::PrintToString(c.deltas);
    }
}

// One event of a find session: something asked of the engine, or one of its
// answers; and what the bar shows after it.
struct FindEvent {
    enum { search, next, previous, found, not_found, clear, abandon } what;
    unsigned count = 0;  // for `found`
};

struct FindCase {
    const char* name;
    std::vector<FindEvent> events;
    std::vector<std::string> shown;  // after each event
};

// Attacks: a count that shows the engine's "1 match" after a step instead of
// the place among all; next and previous that do not wrap at either end, or
// wrap to the wrong end; a new text that keeps the old place; answers taken
// for the wrong request when the keys run ahead of the engine; answers to a
// search from before the bar closed (or a new page) counted for the next one;
// a step after "No matches" inventing a place; more matches than are counted
// shown as a place; and an ended engine process leaving the count waiting.
TEST(FindCount, FollowsTheMatchInFocusThroughStepsWrapsAndNewTexts) {
    using E = FindEvent;
    const FindCase cases[] = {
        {"steps wrap forwards and back",
         {{E::search}, {E::found, 3}, {E::next}, {E::found, 1}, {E::next}, {E::found, 1}, {E::next}, {E::found, 1},
          {E::previous}, {E::found, 1}, {E::previous}, {E::found, 1}},
         {"", "1 of 3", "1 of 3", "2 of 3", "2 of 3", "3 of 3", "3 of 3", "1 of 3", "1 of 3", "3 of 3", "3 of 3",
          "2 of 3"}},
        {"one match stays the one",
         {{E::search}, {E::found, 1}, {E::next}, {E::found, 1}, {E::previous}, {E::found, 1}},
         {"", "1 of 1", "1 of 1", "1 of 1", "1 of 1", "1 of 1"}},
        {"a new text starts again at the first",
         {{E::search}, {E::found, 3}, {E::next}, {E::found, 1}, {E::search}, {E::found, 5}},
         {"", "1 of 3", "1 of 3", "2 of 3", "2 of 3", "1 of 5"}},
        {"keys faster than the engine: answers go to their requests in order",
         {{E::search}, {E::next}, {E::next}, {E::search}, {E::found, 4}, {E::found, 1}, {E::found, 1},
          {E::found, 2}},
         {"", "", "", "", "1 of 4", "2 of 4", "3 of 4", "1 of 2"}},
        {"nothing found, then found again",
         {{E::search}, {E::found, 2}, {E::search}, {E::not_found}, {E::next}, {E::found, 1}, {E::search},
          {E::found, 2}},
         {"", "1 of 2", "1 of 2", "No matches", "No matches", "", "", "1 of 2"}},
        {"a step that finds nothing any more",
         {{E::search}, {E::found, 2}, {E::next}, {E::not_found}},
         {"", "1 of 2", "1 of 2", "No matches"}},
        {"answers to requests from before a clear are not heeded",
         {{E::search}, {E::next}, {E::clear}, {E::search}, {E::found, 7}, {E::not_found}, {E::found, 2}},
         {"", "", "", "", "", "", "1 of 2"}},
        {"more than are counted",
         {{E::search}, {E::found, 1001}, {E::next}, {E::found, 1}, {E::search}, {E::found, 1000}},
         {"", "More than 1000 matches", "More than 1000 matches", "More than 1000 matches",
          "More than 1000 matches", "1 of 1000"}},
        {"a count of no matches is nothing found",
         {{E::search}, {E::found, 0}},
         {"", "No matches"}},
        {"an answer with nothing asked is dropped",
         {{E::found, 3}, {E::not_found}, {E::search}, {E::found, 3}},
         {"", "", "", "1 of 3"}},
        {"the engine's process ended: nothing is awaited any more",
         {{E::search}, {E::next}, {E::abandon}, {E::search}, {E::found, 2}},
         {"", "", "", "", "1 of 2"}},
    };
    for (const FindCase& c : cases) {
        FindCount count(1000);
        std::vector<std::string> shown;
        for (const FindEvent& e : c.events) {
            switch (e.what) {
                case FindEvent::search: count.searching(); break;
                case FindEvent::next: count.stepping(true); break;
                case FindEvent::previous: count.stepping(false); break;
                case FindEvent::found: count.found(e.count); break;
                case FindEvent::not_found: count.not_found(); break;
                case FindEvent::clear: count.clear(); break;
                case FindEvent::abandon: count.abandon(); break;
            }
            shown.push_back(count.status());
        }
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_EQ(count.nothing_found(), c.shown.back() == "No matches") << c.name;
    }
}

}  // namespace
}  // namespace orv::shell
