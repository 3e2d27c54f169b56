/*
 * Plays the part of a window backend towards GeometryReports and checks which events come out.
 * notified() names the timer to start, burst_over() takes the geometry at the end of a burst and
 * returns what differs from the last known one, and own_change() followed by settled() sets a new
 * known geometry for later bursts to be compared with. The events are turned into short texts, so
 * that one comparison covers kind, values and order.
 */
#include "shell/geometry_reports.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv::shell {
namespace {

using Timer = GeometryReports::Timer;

// Takes the position first, while WindowGeometry is initialized with the size first.
WindowGeometry at(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) {
    return WindowGeometry{{width, height}, {x, y}};
}

// "size WxH" and "move X,Y", in the order reported.
std::vector<std::string> texts(const std::vector<WindowEvent>& events) {
    std::vector<std::string> out;
    for (const WindowEvent& event : events) {
        if (const auto* r = std::get_if<window_event::Resized>(&event)) {
            out.push_back("size " + std::to_string(r->inner_size.width) + "x" + std::to_string(r->inner_size.height));
        } else if (const auto* m = std::get_if<window_event::Moved>(&event)) {
            out.push_back("move " + std::to_string(m->outer_position.x) + "," + std::to_string(m->outer_position.y));
        } else {
            out.push_back("other");
        }
    }
    return out;
}

using Texts = std::vector<std::string>;

TEST(GeometryReports, TheUsersChangesAreReportedOnceWhereTheWindowCameToRest) {
    GeometryReports reports;
    EXPECT_EQ(reports.notified(), Timer::Burst);
    // No geometry is known yet, so size and position both count as changed.
    EXPECT_EQ(texts(reports.burst_over(at(10, 20, 800, 600))), (Texts{"size 800x600", "move 10,20"}));
    EXPECT_EQ(texts(reports.burst_over(at(10, 20, 800, 600))), Texts{});  // nothing changed
    EXPECT_EQ(texts(reports.burst_over(at(30, 20, 800, 600))), Texts{"move 30,20"});
    EXPECT_EQ(texts(reports.burst_over(at(30, 20, 1024, 600))), Texts{"size 1024x600"});
    EXPECT_EQ(texts(reports.burst_over(at(-1, -1, 1920, 1080))), (Texts{"size 1920x1080", "move -1,-1"}));
}

TEST(GeometryReports, TheProgramsOwnChangesAreKnownWithoutAReport) {
    GeometryReports reports;
    (void)reports.burst_over(at(10, 20, 800, 600));
    // From here until settled(), notified() must ask for the settle wait instead of the burst
    // wait.
    reports.own_change();
    // While the window settles, every notification starts the settle wait again.
    EXPECT_EQ(reports.notified(), Timer::Settle);
    EXPECT_EQ(reports.notified(), Timer::Settle);
    reports.settled(at(180, 140, 1024, 700));
    EXPECT_EQ(reports.notified(), Timer::Burst);
    // Where it settled is known: only what the user does afterwards is new.
    EXPECT_EQ(texts(reports.burst_over(at(180, 140, 1024, 700))), Texts{});
    EXPECT_EQ(texts(reports.burst_over(at(200, 140, 1024, 700))), Texts{"move 200,140"});
}

TEST(GeometryReports, ASettledPlaceCountsEvenBeforeAnyReport) {
    const struct {
        const char* what;
        WindowGeometry settled, then;
        Texts reported;
    } cases[] = {
        {"unchanged", at(0, 0, 640, 480), at(0, 0, 640, 480), {}},
        {"moved", at(0, 0, 640, 480), at(5, 0, 640, 480), {"move 5,0"}},
        {"resized", at(0, 0, 640, 480), at(0, 0, 640, 481), {"size 640x481"}},
        {"both", at(0, 0, 640, 480), at(1, 1, 641, 481), {"size 641x481", "move 1,1"}},
    };
    for (const auto& c : cases) {
        GeometryReports reports;
        reports.own_change();
        // No burst_over() came before, so settled() alone has to supply the baseline: going from
        // 640x480 to 640x481 reports the size and leaves out the unchanged position.
        reports.settled(c.settled);
        EXPECT_EQ(texts(reports.burst_over(c.then)), c.reported) << c.what;
    }
}

}  // namespace
}  // namespace orv::shell
