/*
 * Exercises saving and restoring window geometry against an in-memory window and host, with real
 * files in a temporary folder. The fake window logs queries and changes in two ordered lists, so
 * tests can pin down which calls the service makes and in what order. Most tests seed a table
 * through the file, restore or track a window, then compare the calls, the service's table or the
 * file's text. Whole-run tests go through load, create, use, close and exit, and a second service
 * on the same host then sees just what reached the file.
 */
#include "desktop/window_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/window_state_file.hpp"

namespace orv::desktop {
namespace {

using Flags = WindowStateFlags;
using Actions = std::vector<std::string>;

// ---------------------------------------------------------------------------
// Fakes.

// A window that records every call in order, can be told to fail any of them,
// and, like a real toolkit may, reports its own moves and resizes synchronously
// from inside the setters.
class FakeWindow : public StateWindow {
public:
    // The label is the key of the window's record in the service's table, so the default "main"
    // matches the tables most tests load.
    explicit FakeWindow(std::string label = "main") : label_(std::move(label)) {}

    // The window's state.
    PhysicalSize size{800, 600};
    // The defaults, 800 by 600 at (100, 50), differ from the numbers in normal_record() and from
    // the zeros of a fresh record, so a test can tell a captured value from a saved or an
    // untouched one.
    PhysicalPosition position{100, 50};
    bool maximized = false;
    bool minimized = false;
    bool fullscreen = false;
    bool decorated = true;
    bool visible = false;
    double scale = 1.0;      // physical pixels a logical one takes
    bool placeable = true;   // false: a Wayland window, which reports no place of its own
    // Where maximize() puts the window.
    PhysicalSize maximized_size{1920, 1040};
    PhysicalPosition maximized_position{0, 0};
    // What set_fullscreen(true) covers.
    PhysicalSize fullscreen_size{1920, 1080};
    // Filled when full screen begins and read when it ends. It holds whatever geometry was in
    // force at that moment, which is the maximized one if the window was maximized first.
    std::pair<PhysicalPosition, PhysicalSize> beneath_fullscreen;

    // Holds bare names such as "maximize", without the arguments the actions list carries; a name
    // with parentheses would match nothing.
    std::set<std::string> failing;           // names of calls that fail
    // Mutable because the query methods are const, yet each call has to leave a trace. A query
    // that fails is listed too.
    mutable std::vector<std::string> queries;  // queries, in order
    Actions actions;                         // changes, in order, with arguments
    // Both hooks run on the caller's stack, before the setter returns. An empty hook is skipped,
    // so a test that does not care about events can leave them unset.
    std::function<void(std::uint32_t, std::uint32_t)> on_resized;
    std::function<void(std::int32_t, std::int32_t)> on_moved;

    std::string label() const override { return label_; }

    Result<PhysicalSize> inner_size() const override { return query("inner_size", size); }
    Result<PhysicalPosition> outer_position() const override { return query("outer_position", position); }
    Result<bool> is_maximized() const override { return query("is_maximized", maximized); }
    Result<bool> is_minimized() const override { return query("is_minimized", minimized); }
    Result<bool> is_fullscreen() const override { return query("is_fullscreen", fullscreen); }
    Result<bool> is_decorated() const override { return query("is_decorated", decorated); }
    Result<bool> is_visible() const override { return query("is_visible", visible); }
    Result<double> scale_factor() const override { return query("scale_factor", scale); }
    Result<bool> can_be_placed() const override { return query("can_be_placed", placeable); }

    Result<> set_decorations(bool on) override {
        return change("set_decorations", bool_text(on), [&] { decorated = on; });
    }
    Result<> set_outer_position(std::int32_t x, std::int32_t y) override {
        return change("set_outer_position", pair_text(x, y), [&] { move_to({x, y}); });
    }
    Result<> set_inner_size(std::uint32_t width, std::uint32_t height) override {
        return change("set_inner_size", pair_text(width, height), [&] { resize_to({width, height}); });
    }
    // The flag is set before the move and the resize are reported, so a handler that asks
    // is_maximized() during those events already gets true. The move comes before the resize. With
    // the order changed, the maximized size would look like a resize of a normal window and would
    // be recorded.
    Result<> maximize() override {
        return change("maximize", "", [&] {
            maximized = true;
            move_to(maximized_position);
            resize_to(maximized_size);
        });
    }
    // Like a window manager: full screen covers the monitor, and leaving it
    // returns to the geometry the window had before.
    Result<> set_fullscreen(bool on) override {
        return change("set_fullscreen", bool_text(on), [&] {
            // Leaves the lambda, so the call still succeeds and stays in the actions list. Without
            // this test, set_fullscreen(false) on a window that never was full screen would move
            // it to an unfilled beneath_fullscreen, and a second set_fullscreen(true) would store
            // the screen's own geometry as the one to return to.
            if (on == fullscreen) return;
            // Changed ahead of the moves below, so handlers see the new state: entering full
            // screen reports its resize as a full-screen one, and leaving it reports the returning
            // geometry as that of a window out of full screen.
            fullscreen = on;
            if (on) {
                // Has to be taken before move_to and resize_to overwrite position and size.
                beneath_fullscreen = {position, size};
                move_to({0, 0});
                resize_to(fullscreen_size);
            } else {
                move_to(beneath_fullscreen.first);
                resize_to(beneath_fullscreen.second);
            }
        });
    }
    Result<> show() override {
        return change("show", "", [&] { visible = true; });
    }
    Result<> set_focus() override {
        return change("set_focus", "", [] {});
    }

    // The user (not the service) moves or resizes the window.
    void user_moves_to(PhysicalPosition p) { move_to(p); }
    // Goes straight to resize_to, so the hooks fire but nothing is added to the actions list; that
    // list stays a record of setter calls.
    void user_resizes_to(PhysicalSize s) { resize_to(s); }

private:
    static std::string bool_text(bool b) { return b ? "true" : "false"; }
    template <class A, class B>
    static std::string pair_text(A a, B b) {
        return std::to_string(a) + "," + std::to_string(b);
    }

    template <class T>
    Result<T> query(const std::string& name, T value) const {
        // Logged ahead of the failure test, so a list of queries ends with the one that failed.
        // Tests that stop at each step in turn count on this when they expect `failing + 1`
        // entries.
        queries.push_back(name);
        if (failing.count(name) != 0) return fail(name + " failed");
        return value;
    }

    template <class Apply>
    Result<> change(const std::string& name, const std::string& arguments, Apply apply) {
        // As with queries, the attempt is logged even if it fails. The change itself is applied
        // after the failure test, so a failed setter leaves the window as it was and reports no
        // event.
        actions.push_back(name + "(" + arguments + ")");
        if (failing.count(name) != 0) return fail(name + " failed");
        apply();
        return {};
    }

    void move_to(PhysicalPosition p) {
        // Stored before the hook runs, so a handler that queries the window from inside the event
        // reads the new position and not the old one.
        position = p;
        if (on_moved) on_moved(p.x, p.y);
    }
    void resize_to(PhysicalSize s) {
        size = s;
        if (on_resized) on_resized(s.width, s.height);
    }

    std::string label_;
};

// A folder under the system's temporary folder, removed with its content.
class TempFolder {
public:
    TempFolder() {
        // Two random numbers in the name keep test processes that run side by side out of each
        // other's folders.
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("orv-window-state-test-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        // The overload with an error code does not throw on a file system error. That matters in a
        // destructor, where an exception would end the whole test program; a folder that cannot be
        // removed is left behind.
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A monitor at (x, y) of width by height physical pixels.
Monitor monitor(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) {
    // The two empty braces are the work area's position and size. An all-zero work size stands for
    // "not told", and the work area tests expect the whole monitor to be used then. Scale is 1, so
    // physical and logical pixels agree on this monitor.
    return Monitor{"", {x, y}, {width, height}, 1.0, {}, {}, false};
}

// The same at a scale, with a work area of its own.
Monitor monitor(PhysicalPosition at, PhysicalSize size, double scale, PhysicalPosition work_at = {},
                PhysicalSize work = {}, bool primary = false) {
    return Monitor{"", at, size, scale, work_at, work, primary};
}

// Gives the service its folder, monitors and open windows from plain fields. The service keeps
// using the host after construction, so a test can change a field, say set monitors_fail, between
// two calls and the next call sees it.
class FakeHost : public WindowStateHost {
public:
    std::optional<std::string> folder;  // empty: the folder cannot be found
    // One monitor by default, so the place in normal_record() lies on a screen and a restore sets
    // it unless the test says otherwise.
    std::vector<Monitor> monitor_list{monitor(0, 0, 1920, 1080)};
    bool monitors_fail = false;
    // Plain pointers that the host does not own. The window has to outlive its entry here, which
    // is why run_once empties the list before the exit's save.
    std::vector<StateWindow*> windows;

    Result<std::string> config_folder() override {
        if (!folder) return fail("no configuration folder");
        return *folder;
    }
    Result<std::vector<Monitor>> monitors() override {
        if (monitors_fail) return fail("no monitor list");
        return monitor_list;
    }
    std::vector<StateWindow*> open_windows() override { return windows; }

    std::vector<std::string> reports;
    void report(std::string line) override { reports.push_back(std::move(line)); }
};

// ---------------------------------------------------------------------------
// Helpers.

SavedWindowState normal_record() {
    SavedWindowState s;
    s.width = 1024;
    s.height = 700;
    s.x = 200;
    s.y = 150;
    s.prev_x = 180;
    s.prev_y = 140;
    s.maximized = false;
    s.visible = true;
    s.decorated = true;
    s.fullscreen = false;
    return s;
}

// Binary mode turns off newline translation, so comparisons with format_window_state_table() are
// byte for byte on each platform. A file that cannot be opened gives an empty string.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_text(const std::filesystem::path& path, const std::string& text) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and a
    // load right after it sees the whole text. Existing content is replaced.
    std::ofstream(path, std::ios::binary) << text;
}

// A service whose configuration folder is a fresh temporary folder.
struct ServiceFixture : ::testing::Test {
    // Declaration order matters here: the file's path is built from temp, and the service is built
    // on host, so both must come first. Members are destroyed in reverse, which removes the folder
    // after the service is gone.
    TempFolder temp;
    FakeHost host;
    WindowStateService service{host};
    std::filesystem::path file = temp.path() / kWindowStateFileName;

    // Runs after the service has been constructed, so the service must ask for the folder when it
    // needs it and not in its constructor. Tests rely on the same thing when they point
    // host.folder elsewhere later.
    ServiceFixture() { host.folder = temp.path().string(); }

    // Puts `table` into the service the way set-up does: through the file.
    void load_table(const WindowStateTable& table) {
        write_text(file, format_window_state_table(table));
        service.load();
        // Shows that the table survives the trip through text, so later expectations start from
        // known content. ASSERT_EQ leaves just this helper: after a mismatch the calling test is
        // marked as failed but carries on.
        ASSERT_EQ(service.table(), table);
    }
};

// ---------------------------------------------------------------------------
// The record and the flags.

TEST(SavedWindowState, FreshRecordDefaults) {
    // Visible and decorated start as true while the other flags start as false. A record that a
    // mask never filled therefore still describes an ordinary window that is shown with its frame.
    const SavedWindowState fresh;
    EXPECT_EQ(fresh.width, 0u);
    EXPECT_EQ(fresh.height, 0u);
    EXPECT_EQ(fresh.x, 0);
    EXPECT_EQ(fresh.y, 0);
    EXPECT_EQ(fresh.prev_x, 0);
    EXPECT_EQ(fresh.prev_y, 0);
    EXPECT_FALSE(fresh.maximized);
    EXPECT_TRUE(fresh.visible);
    EXPECT_TRUE(fresh.decorated);
    EXPECT_FALSE(fresh.fullscreen);
    EXPECT_TRUE(fresh.is_fresh());
}

TEST(SavedWindowState, AnyChangedFieldMakesItNotFresh) {
    // One change per field, each applied to a new record, so a field left out of is_fresh() or of
    // the comparison fails under its own index. It matters because a record that counts as fresh
    // is treated as no record at all, and the window's saved state would be replaced by a new
    // capture.
    const std::vector<std::function<void(SavedWindowState&)>> changes = {
        [](auto& s) { s.width = 1; },      [](auto& s) { s.height = 1; },       [](auto& s) { s.x = -1; },
        [](auto& s) { s.y = 1; },          [](auto& s) { s.prev_x = 1; },       [](auto& s) { s.prev_y = -1; },
        [](auto& s) { s.maximized = true; }, [](auto& s) { s.visible = false; }, [](auto& s) { s.decorated = false; },
        [](auto& s) { s.fullscreen = true; },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SavedWindowState s;
        changes[i](s);
        EXPECT_FALSE(s.is_fresh()) << "field " << i;
        EXPECT_NE(s, SavedWindowState{}) << "field " << i;
    }
}

TEST(WindowStateFlags, ValuesAndMask) {
    // Each value is a single bit, so flags combine with | without overlap: 1 + 2 + 4 + 8 + 16 + 32
    // = 63, which is what All must equal.
    EXPECT_EQ(static_cast<std::uint32_t>(Flags::Size), 1u);
    EXPECT_EQ(static_cast<std::uint32_t>(Flags::Position), 2u);
    EXPECT_EQ(static_cast<std::uint32_t>(Flags::Maximized), 4u);
    EXPECT_EQ(static_cast<std::uint32_t>(Flags::Visible), 8u);
    EXPECT_EQ(static_cast<std::uint32_t>(Flags::Decorations), 16u);
    EXPECT_EQ(static_cast<std::uint32_t>(Flags::Fullscreen), 32u);
    EXPECT_EQ(Flags::Size | Flags::Position | Flags::Maximized | Flags::Visible | Flags::Decorations |
                  Flags::Fullscreen,
              Flags::All);
    EXPECT_TRUE(has_any(Flags::All, Flags::Fullscreen));
    // has_any asks for at least one shared bit. Size | Visible is 9 and Position | Maximized is 6;
    // they share none, so the answer is false.
    EXPECT_FALSE(has_any(Flags::Size | Flags::Visible, Flags::Position | Flags::Maximized));
    const WindowStateConfig config;
    // Spelled out instead of using kWindowStateFileName, so that a change of the name, which would
    // leave users' existing files unread, shows up here.
    EXPECT_EQ(config.file_name, ".window-state.json");
    EXPECT_EQ(config.mask, Flags::All);
}

// ---------------------------------------------------------------------------
// The monitor test.

struct MonitorCase {
    const char* name;
    std::int32_t x, y;
    std::uint32_t width, height;
    std::vector<Monitor> monitors;
    bool on_monitor;
};

TEST(SavedRectangleOnMonitor, TestsTheFourCornersWithExclusiveFarEdges) {
    const std::vector<Monitor> one = {monitor(0, 0, 1920, 1080)};
    const std::vector<Monitor> two = {monitor(0, 0, 1920, 1080), monitor(-1280, 100, 1280, 1024)};
    // The far corners are x + width and y + height, with nothing subtracted: from -800 a width of
    // 800 puts the right corners at 0, on the monitor, and from -801 at -1, off it. A monitor owns
    // its left and top edges but not its right and bottom ones, so x = 1919 counts and x = 1920
    // does not. In the last case the right edge is -2147483648 + 2147483748 = 100, which is on the
    // monitor; 32-bit signed arithmetic could not even hold that width.
    const std::vector<MonitorCase> cases = {
        {"inside", 100, 100, 800, 600, one, true},
        {"top-left corner on the last pixel", 1919, 1079, 800, 600, one, true},
        {"left edge on the right edge", 1920, 0, 800, 600, one, false},
        {"top edge on the bottom edge", 0, 1080, 800, 600, one, false},
        {"right corners on the left edge", -800, 100, 800, 600, one, true},
        {"right corners one pixel short", -801, 100, 800, 600, one, false},
        {"bottom-right corner on the origin", -800, -600, 800, 600, one, true},
        {"bottom-right corner one pixel short", -800, -600, 799, 600, one, false},
        {"covers the monitor, no corner on it", -10, -10, 2000, 1200, one, false},
        {"on the second monitor", -1000, 500, 800, 600, two, true},
        {"between monitors", -1280, 0, 100, 99, two, false},
        {"no monitors", 100, 100, 800, 600, {}, false},
        {"empty monitor", 0, 0, 10, 10, {monitor(0, 0, 0, 0)}, false},
        {"far right, no overflow", 2147483647, 0, 4294967295u, 10, one, false},
        {"far left, right edge wraps nowhere", -2147483647 - 1, 0, 2147483748u, 10, one, true},
    };
    // Corners alone decide, so a window that covers the whole monitor with all four corners
    // outside it counts as off it. A caller that needs an overlap test cannot use this function
    // for it.
    for (const MonitorCase& c : cases) {
        SavedWindowState s;
        s.x = c.x;
        s.y = c.y;
        s.width = c.width;
        s.height = c.height;
        EXPECT_EQ(saved_rectangle_on_monitor(s, c.monitors), c.on_monitor) << c.name;
    }
}

// ---------------------------------------------------------------------------
// capture_window_state.

TEST(CaptureWindowState, CopiesANormalWindow) {
    FakeWindow window;
    window.size = {640, 480};
    window.position = {-5, 7};
    window.decorated = false;
    window.visible = true;
    SavedWindowState record = normal_record();
    // Starts as true while the window is not full screen, so the final comparison also shows that
    // a flag is cleared by the capture and not merely set.
    record.fullscreen = true;
    ASSERT_TRUE(capture_window_state(window, record, Flags::All));
    // The states come before the geometry because they decide whether size and place may be stored
    // at all. scale_factor is absent: the capture without a pixel setting works in the window's
    // own physical pixels.
    EXPECT_EQ(window.queries, (std::vector<std::string>{"is_maximized", "is_minimized", "is_fullscreen",
                                                        "is_decorated", "is_visible", "inner_size",
                                                        "can_be_placed", "outer_position"}));
    SavedWindowState expected = normal_record();
    expected.width = 640;
    expected.height = 480;
    expected.x = -5;
    expected.y = 7;
    expected.decorated = false;
    expected.visible = true;
    EXPECT_EQ(record, expected);  // prev_x and prev_y untouched
}

// A window closed full screen came back, once out of full screen, at the size
// of the whole screen instead of the size it had before: full screen keeps the
// normal geometry beneath it, as maximized does.
TEST(CaptureWindowState, KeepsTheNormalGeometryOfAMaximizedFullScreenOrMinimizedWindow) {
    struct Case {
        const char* name;
        bool maximized, fullscreen, minimized;
    };
    // In each of these states the window reports the screen's geometry, (0, 0) and 1920 by 1080,
    // or at least not its normal one. The record has to keep 1024 by 700 at (200, 150) while the
    // maximized and fullscreen flags still follow the window. Minimized has no field of its own,
    // so that case changes neither flag.
    for (const Case& c : {Case{"maximized", true, false, false}, Case{"full screen", false, true, false},
                          Case{"full screen over maximized", true, true, false},
                          Case{"minimized", false, false, true}}) {
        SCOPED_TRACE(c.name);
        FakeWindow window;
        window.maximized = c.maximized;
        window.fullscreen = c.fullscreen;
        window.minimized = c.minimized;
        window.size = {1920, 1080};
        window.position = {0, 0};
        SavedWindowState record = normal_record();
        ASSERT_TRUE(capture_window_state(window, record, Flags::All));
        EXPECT_EQ(record.maximized, c.maximized);
        EXPECT_EQ(record.fullscreen, c.fullscreen);
        EXPECT_EQ(record.width, normal_record().width);
        EXPECT_EQ(record.height, normal_record().height);
        EXPECT_EQ(record.x, normal_record().x);
        EXPECT_EQ(record.y, normal_record().y);
        // Size and place are not even asked for. A capture that asked first and threw the answer
        // away could fail on a query whose result it does not need.
        EXPECT_EQ(std::count(window.queries.begin(), window.queries.end(), "inner_size"), 0);
        EXPECT_EQ(std::count(window.queries.begin(), window.queries.end(), "outer_position"), 0);
    }
}

// Under Wayland no move says where maximizing put the window, so the capture
// keeps the last normal place where a restore looks for it. Attacks a window
// maximized under Wayland that came back under X11 at an older place, and one
// un-maximized there that came back at the maximized place (0, 0).
TEST(CaptureWindowState, AWindowThatCannotBePlacedKeepsItsNormalPlaceThroughAMaximize) {
    struct Case {
        const char* name;
        bool placeable;
        bool was_maximized;
        bool maximized;
        std::pair<int, int> place, prev;  // afterwards
    };
    // Going into maximized copies x, y to prev: (300, 200) becomes the previous place. Coming out
    // of it copies prev back: (60, 40) becomes the current one. Without a change of state both
    // pairs stay, since copying again would lose the normal place. The window that can be placed
    // keeps both pairs as well, because its move events have already done this work.
    const std::vector<Case> cases = {
        {"maximized under Wayland", false, false, true, {300, 200}, {300, 200}},
        {"un-maximized under Wayland", false, true, false, {60, 40}, {60, 40}},
        {"still maximized under Wayland", false, true, true, {300, 200}, {60, 40}},
        {"maximized under X11: its moves tell", true, false, true, {300, 200}, {60, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindow window;
        window.placeable = c.placeable;
        window.maximized = c.maximized;
        // The place a maximized window reports. If it turned up in any of the four results, the
        // capture would have stored a place it should have passed over.
        window.position = {0, 0};
        SavedWindowState record = normal_record();
        record.x = 300;
        record.y = 200;
        record.prev_x = 60;
        record.prev_y = 40;
        record.maximized = c.was_maximized;
        ASSERT_TRUE(capture_window_state(window, record, Flags::All));
        EXPECT_EQ(record.maximized, c.maximized);
        EXPECT_EQ((std::pair<int, int>{record.x, record.y}), c.place);
        EXPECT_EQ((std::pair<int, int>{record.prev_x, record.prev_y}), c.prev);
    }
}

TEST(CaptureWindowState, StoresASizeOnlyWhenBothSidesAreNonZero) {
    // A size with one side at zero is dropped as a whole: {640, 0} must leave 1024 by 700, not
    // give 640 by 700. Move and resize events follow another rule and store a zero size as
    // reported.
    const std::vector<PhysicalSize> sizes = {{0, 480}, {640, 0}, {0, 0}, {640, 480}};
    for (const PhysicalSize size : sizes) {
        FakeWindow window;
        window.size = size;
        SavedWindowState record = normal_record();
        ASSERT_TRUE(capture_window_state(window, record, Flags::Size));
        const bool stored = size.width != 0 && size.height != 0;
        EXPECT_EQ(record.width, stored ? size.width : normal_record().width);
        EXPECT_EQ(record.height, stored ? size.height : normal_record().height);
    }
}

TEST(CaptureWindowState, AsksOnlyWhatTheMaskNeeds) {
    struct Case {
        Flags mask;
        std::vector<std::string> queries;
    };
    // Size and Position each need all three state queries, because any of those states makes the
    // geometry unfit to store. The other flags need just their own query. Fewer queries also mean
    // fewer ways to fail, since one failure ends the capture.
    const std::vector<Case> cases = {
        {Flags::None, {}},
        {Flags::Size, {"is_maximized", "is_minimized", "is_fullscreen", "inner_size"}},
        {Flags::Position, {"is_maximized", "is_minimized", "is_fullscreen", "can_be_placed", "outer_position"}},
        {Flags::Maximized, {"is_maximized"}},
        {Flags::Visible, {"is_visible"}},
        {Flags::Decorations, {"is_decorated"}},
        {Flags::Fullscreen, {"is_fullscreen"}},
        {Flags::Visible | Flags::Fullscreen, {"is_fullscreen", "is_visible"}},
    };
    for (const Case& c : cases) {
        FakeWindow window;
        // The window and the starting record disagree in visible, decorated and fullscreen, so
        // each field flips exactly when its flag is in the mask. For Flags::Visible, say, visible
        // becomes false while decorated and fullscreen both stay true.
        window.visible = false;
        window.decorated = false;
        SavedWindowState record;
        record.fullscreen = true;
        ASSERT_TRUE(capture_window_state(window, record, c.mask));
        EXPECT_EQ(window.queries, c.queries) << static_cast<int>(c.mask);
        EXPECT_EQ(record.width, has_any(c.mask, Flags::Size) ? 800u : 0u);
        EXPECT_EQ(record.x, has_any(c.mask, Flags::Position) ? 100 : 0);
        EXPECT_EQ(record.visible, !has_any(c.mask, Flags::Visible));
        EXPECT_EQ(record.decorated, !has_any(c.mask, Flags::Decorations));
        EXPECT_EQ(record.fullscreen, !has_any(c.mask, Flags::Fullscreen));
    }
}

TEST(CaptureWindowState, TheFirstFailingQueryEndsItAndEarlierFieldsStay) {
    const std::vector<std::string> order = {"is_maximized", "is_minimized", "is_fullscreen", "is_decorated",
                                            "is_visible",   "inner_size",   "can_be_placed", "outer_position"};
    // Each round makes one query fail and leaves the others working. With inner_size failing
    // (index 5), six queries are logged, decorated and visible have already become false, and
    // width is still 0.
    for (std::size_t failing = 0; failing < order.size(); ++failing) {
        FakeWindow window;
        window.decorated = false;
        window.visible = false;
        window.size = {1, 2};
        window.position = {3, 4};
        window.failing = {order[failing]};
        SavedWindowState record;
        const auto captured = capture_window_state(window, record, Flags::All);
        ASSERT_FALSE(captured);
        EXPECT_EQ(captured.error().message, order[failing] + " failed");
        EXPECT_EQ(window.queries, std::vector<std::string>(order.begin(), order.begin() + failing + 1));
        // True for a query that comes before the failing one in `order`, and so for a field that
        // has already been written. The capture writes straight into the record and does not roll
        // back, so a caller that needs all or nothing has to work on a copy.
        const auto asked_before = [&](const std::string& name) {
            return std::find(order.begin(), order.begin() + failing, name) != order.begin() + failing;
        };
        // Holds in each round whether or not the query was reached, because both the window and
        // the new record have it false.
        EXPECT_FALSE(record.fullscreen);
        EXPECT_EQ(record.decorated, !asked_before("is_decorated"));
        EXPECT_EQ(record.visible, !asked_before("is_visible"));
        EXPECT_EQ(record.width, asked_before("inner_size") ? 1u : 0u);
        EXPECT_EQ(record.x, asked_before("outer_position") ? 3 : 0);
    }
}

// ---------------------------------------------------------------------------
// restore_window_state with a saved record.

TEST_F(ServiceFixture, RestoreAppliesARecordInOrder) {
    SavedWindowState saved = normal_record();
    saved.decorated = false;
    saved.fullscreen = true;
    load_table({{"main", saved}});
    FakeWindow window;
    ASSERT_TRUE(service.restore_window_state(window, Flags::All));
    // Show and focus come last, so the window appears with its frame, place, size and full-screen
    // state already set. Full screen follows the normal place and size, because those become the
    // geometry the window returns to when full screen ends.
    EXPECT_EQ(window.actions, (Actions{"set_decorations(false)", "set_outer_position(200,150)",
                                       "set_inner_size(1024,700)", "set_fullscreen(true)", "show()", "set_focus()"}));
    // Restoring reads the record without changing it.
    EXPECT_EQ(service.table().at("main"), saved);
}

TEST_F(ServiceFixture, RestorePutsAMaximizedWindowAtItsLastNormalPlaceFirst) {
    SavedWindowState saved = normal_record();
    saved.maximized = true;
    // The current place of a maximized record is where maximizing put the window, here (0, 0). It
    // differs from prev so that the expected (300, 250) can come from prev alone.
    saved.x = 0;
    saved.y = 0;
    saved.prev_x = 300;
    saved.prev_y = 250;
    load_table({{"main", saved}});
    FakeWindow window;
    ASSERT_TRUE(service.restore_window_state(window, Flags::All));
    // The normal place and size are set before maximize(), so that un-maximizing later has a
    // sensible geometry to go back to. Done the other way round, the setters would act on a window
    // that is already maximized.
    EXPECT_EQ(window.actions, (Actions{"set_decorations(true)", "set_outer_position(300,250)",
                                       "set_inner_size(1024,700)", "maximize()", "set_fullscreen(false)", "show()",
                                       "set_focus()"}));
}

TEST_F(ServiceFixture, RestoreAppliesOnlyWhatTheMaskSelects) {
    SavedWindowState saved = normal_record();
    saved.maximized = true;
    saved.fullscreen = true;
    load_table({{"main", saved}});
    struct Case {
        Flags mask;
        Actions actions;
    };
    // With Position alone the place is still the previous one, (180, 140): the record says
    // maximized, and that decides which pair is used even though the mask does not select
    // maximize() itself. Visible brings both show() and set_focus().
    const std::vector<Case> cases = {
        {Flags::None, {}},
        {Flags::Decorations, {"set_decorations(true)"}},
        {Flags::Position, {"set_outer_position(180,140)"}},
        {Flags::Size, {"set_inner_size(1024,700)"}},
        {Flags::Maximized, {"maximize()"}},
        {Flags::Fullscreen, {"set_fullscreen(true)"}},
        {Flags::Visible, {"show()", "set_focus()"}},
        {Flags::Size | Flags::Visible, {"set_inner_size(1024,700)", "show()", "set_focus()"}},
    };
    for (const Case& c : cases) {
        FakeWindow window;
        ASSERT_TRUE(service.restore_window_state(window, c.mask));
        EXPECT_EQ(window.actions, c.actions) << static_cast<int>(c.mask);
    }
}

// No call hides the window or un-maximizes it: the restore calls show() or maximize() when the
// record says so and otherwise leaves that state alone. Decorations and full screen differ, as
// they are set to the saved value either way, hence set_fullscreen(false) in the list.
TEST_F(ServiceFixture, RestoreLeavesAHiddenNormalWindowHiddenAndUnmaximized) {
    SavedWindowState saved = normal_record();
    saved.visible = false;
    load_table({{"main", saved}});
    FakeWindow window;
    ASSERT_TRUE(service.restore_window_state(window, Flags::All));
    EXPECT_EQ(window.actions, (Actions{"set_decorations(true)", "set_outer_position(200,150)",
                                       "set_inner_size(1024,700)", "set_fullscreen(false)"}));
}

TEST_F(ServiceFixture, RestoreSetsNoPositionOffEveryMonitor) {
    SavedWindowState saved = normal_record();
    // The right edge of a monitor 1920 wide is exclusive, so a window from 1920 to 2944 has no
    // corner on it. The place is skipped without an error and the size is still applied.
    saved.x = 1920;  // the monitor it was on is gone
    load_table({{"main", saved}});
    FakeWindow window;
    ASSERT_TRUE(service.restore_window_state(window, Flags::All));
    EXPECT_EQ(window.actions, (Actions{"set_decorations(true)", "set_inner_size(1024,700)",
                                       "set_fullscreen(false)", "show()", "set_focus()"}));
    EXPECT_EQ(window.position.x, 100);  // where the window system put it
}

TEST_F(ServiceFixture, RestoreStopsAtTheFirstFailure) {
    // The record is built in a lambda called on the spot, because a changed copy of
    // normal_record() is needed inside the initializer. It is maximized so that the run goes
    // through all seven calls.
    load_table({{"main", [] {
                     SavedWindowState s = normal_record();
                     s.maximized = true;
                     return s;
                 }()}});
    const Actions all = {"set_decorations(true)", "set_outer_position(180,140)", "set_inner_size(1024,700)",
                         "maximize()", "set_fullscreen(false)", "show()", "set_focus()"};
    for (std::size_t failing = 0; failing < all.size(); ++failing) {
        FakeWindow window;
        // Cuts the arguments off, since the failing set works with bare names:
        // "set_outer_position(180,140)" becomes "set_outer_position".
        const std::string name = all[failing].substr(0, all[failing].find('('));
        window.failing = {name};
        const auto restored = service.restore_window_state(window, Flags::All);
        ASSERT_FALSE(restored) << name;
        EXPECT_EQ(restored.error().message, name + " failed");
        // The failed call is the last one in the list and nothing follows it. Earlier changes are
        // not undone, so a failed restore can leave the window half restored, for instance moved
        // but not yet shown.
        EXPECT_EQ(window.actions, Actions(all.begin(), all.begin() + failing + 1)) << name;
    }
}

TEST_F(ServiceFixture, RestoreFailsWhenTheMonitorsCannotBeListed) {
    load_table({{"main", normal_record()}});
    host.monitors_fail = true;
    FakeWindow window;
    const auto restored = service.restore_window_state(window, Flags::All);
    ASSERT_FALSE(restored);
    EXPECT_EQ(restored.error().message, "no monitor list");
    // The monitors are asked for after the decorations have been set and before the place, so the
    // frame has already changed when the list fails. Size and show are not reached either.
    EXPECT_EQ(window.actions, (Actions{"set_decorations(true)"}));
}

// ---------------------------------------------------------------------------
// restore_window_state without a record.

TEST_F(ServiceFixture, RestoreWithoutARecordCapturesAFirstOne) {
    FakeWindow window;
    window.size = {640, 480};
    window.position = {-7, 9};
    window.decorated = false;
    ASSERT_TRUE(service.restore_window_state(window, Flags::All));
    // Nothing of the window's geometry is touched when there is no record to apply; the restore
    // just shows it where the window system put it.
    EXPECT_EQ(window.actions, (Actions{"show()", "set_focus()"}));
    // Another order than in capture_window_state, and is_minimized is not asked at all. This path
    // fills a record from nothing, so it has no earlier normal geometry to protect.
    EXPECT_EQ(window.queries, (std::vector<std::string>{"inner_size", "can_be_placed", "outer_position",
                                                        "is_maximized", "is_visible", "is_decorated",
                                                        "is_fullscreen"}));
    SavedWindowState expected;
    expected.width = 640;
    expected.height = 480;
    expected.x = -7;
    expected.y = 9;
    expected.visible = false;  // as it was before the service showed it
    expected.decorated = false;
    // The table is filled before show() runs, which is why visible is false here. A later capture,
    // on close for example, replaces it with true.
    EXPECT_EQ(service.table(), (WindowStateTable{{"main", expected}}));
}

TEST_F(ServiceFixture, AFreshRecordCountsAsNoRecord) {
    // A default record is what window_created leaves behind when a restore fails. Applying it
    // would ask for a window of zero size at (0, 0), so it has to lead to a first capture instead.
    // The second entry makes sure that the lookup is by label and not by whether the table is
    // empty.
    load_table({{"main", SavedWindowState{}}, {"other", normal_record()}});
    FakeWindow window;
    ASSERT_TRUE(service.restore_window_state(window, Flags::All));
    EXPECT_EQ(window.actions, (Actions{"show()", "set_focus()"}));
    EXPECT_EQ(service.table().at("main").width, 800u);
    EXPECT_EQ(service.table().at("main").x, 100);
}

TEST_F(ServiceFixture, AFirstRecordTakesOnlyWhatTheMaskSelects) {
    FakeWindow window;
    // Unlike a later capture, a first record takes the size even of a maximized window: 800 by 600
    // is stored although maximized is true, as no better size is known.
    window.maximized = true;
    ASSERT_TRUE(service.restore_window_state(window, Flags::Size | Flags::Maximized));
    EXPECT_TRUE(window.actions.empty());  // not shown without Visible
    SavedWindowState expected;
    expected.width = 800;
    expected.height = 600;
    expected.maximized = true;
    // Fields outside the mask keep their defaults. The window is hidden and sits at (100, 50), yet
    // visible stays true and x and y stay 0.
    EXPECT_EQ(service.table().at("main"), expected);
}

TEST_F(ServiceFixture, AFailedQueryStoresNoFirstRecord) {
    // The same service serves each round. That works because a failure leaves the table empty, so
    // the next window again finds no record. The empty actions list shows that the capture comes
    // before show(): a failure here leaves the window unshown.
    for (const std::string query : {"inner_size", "outer_position", "is_maximized", "is_visible", "is_decorated",
                                    "is_fullscreen"}) {
        FakeWindow window;
        window.failing = {query};
        const auto restored = service.restore_window_state(window, Flags::All);
        ASSERT_FALSE(restored) << query;
        EXPECT_TRUE(window.actions.empty()) << query;
        EXPECT_TRUE(service.table().empty()) << query;
    }
}

// ---------------------------------------------------------------------------
// Window created and the window events.

TEST_F(ServiceFixture, WindowCreatedKeepsAFreshRecordWhenTheRestoreFails) {
    FakeWindow window;
    window.failing = {"outer_position"};
    // The error of the restore does not reach the caller, who gets a usable TrackedWindow either
    // way. The fresh record is needed because events and captures are kept just for labels that
    // have an entry in the table; without it, this window's state would be lost for the whole run.
    const TrackedWindow tracked = service.window_created(window);
    EXPECT_EQ(tracked.label(), "main");
    EXPECT_EQ(service.table(), (WindowStateTable{{"main", SavedWindowState{}}}));
    EXPECT_TRUE(window.actions.empty());
}

TEST_F(ServiceFixture, MovesAndResizesCausedByARestoreAreNotRecorded) {
    SavedWindowState saved = normal_record();
    saved.maximized = true;
    saved.x = 0;
    saved.y = 0;
    load_table({{"main", saved}});
    FakeWindow window;
    // Tracked before the restore starts, so that the hooks below are live while the service moves
    // the window. run_once avoids this situation by having no tracked window until window_created
    // returns.
    TrackedWindow tracked = service.track(window, Flags::All);
    window.on_moved = [&](std::int32_t x, std::int32_t y) { tracked.moved(x, y); };
    window.on_resized = [&](std::uint32_t w, std::uint32_t h) { tracked.resized(w, h); };

    // Each setter calls back into tracked on this same thread while the restore is still running.
    // The events have to be dropped and not waited for: a handler that blocked until the restore
    // was over would never return.
    service.window_created(window);
    EXPECT_EQ(window.actions, (Actions{"set_decorations(true)", "set_outer_position(180,140)",
                                       "set_inner_size(1024,700)", "maximize()", "set_fullscreen(false)", "show()",
                                       "set_focus()"}));
    // Had the restore's own moves been recorded, x and y would now be the place maximize() used
    // and prev_x and prev_y would no longer be (180, 140).
    EXPECT_EQ(service.table().at("main"), saved);

    // Once the restore is over, the lock is free again and moves count.
    window.user_moves_to({5, 6});
    EXPECT_EQ(service.table().at("main").x, 5);
    // The old x, 0, has moved to prev_x in place of 180. The window is maximized, and this is the
    // first recorded move in that state, so it still shifts the place.
    EXPECT_EQ(service.table().at("main").prev_x, 0);
}

// One state of the window with its failing queries and mask, and whether a resize and a move are
// then recorded.
struct EventCase {
    const char* name;
    bool maximized;
    bool minimized;
    std::set<std::string> failing;
    Flags mask;
    bool resize_recorded;
    bool move_recorded;
};

TEST_F(ServiceFixture, MoveAndResizeEvents) {
    // The size and the place follow different rules. A maximized window's move is recorded, since
    // prev keeps the normal place, but its resize is not, as there is no previous size to fall
    // back on. A failed state query counts as "no": the window is taken as neither maximized nor
    // minimized and the event is recorded.
    const std::vector<EventCase> cases = {
        {"normal", false, false, {}, Flags::All, true, true},
        {"maximized", true, false, {}, Flags::All, false, true},
        {"minimized", false, true, {}, Flags::All, false, false},
        {"maximized query fails", true, false, {"is_maximized"}, Flags::All, true, true},
        {"minimized query fails", false, true, {"is_minimized"}, Flags::All, true, true},
        {"mask without Size", false, false, {}, Flags::Position | Flags::Maximized, false, true},
        {"mask without Position", false, false, {}, Flags::Size | Flags::Maximized, true, false},
    };
    for (const EventCase& c : cases) {
        // Loaded anew for each case, because the events change the table that the next case would
        // otherwise start from.
        load_table({{"main", normal_record()}});
        FakeWindow window;
        window.maximized = c.maximized;
        window.minimized = c.minimized;
        window.failing = c.failing;
        TrackedWindow tracked = service.track(window, c.mask);

        tracked.resized(0, 0);  // recorded as reported, zero included
        SavedWindowState expected = normal_record();
        if (c.resize_recorded) {
            expected.width = 0;
            expected.height = 0;
        }
        EXPECT_EQ(service.table().at("main"), expected) << c.name;

        tracked.moved(-30, 40);
        // A recorded move shifts the old place to prev: from (200, 150), a move to (-30, 40)
        // leaves prev at (200, 150). Negative coordinates are ordinary ones, on a monitor to the
        // left of the main one.
        if (c.move_recorded) {
            expected.prev_x = expected.x;
            expected.prev_y = expected.y;
            expected.x = -30;
            expected.y = 40;
        }
        EXPECT_EQ(service.table().at("main"), expected) << c.name;
        // Handling an event reads the window's state but never changes the window, which could
        // otherwise set off further events.
        EXPECT_TRUE(window.actions.empty()) << c.name;
    }
}

TEST_F(ServiceFixture, AMaximizeReportedAsSeveralMovesKeepsTheNormalPosition) {
    load_table({{"main", normal_record()}});
    FakeWindow window;
    TrackedWindow tracked = service.track(window, Flags::All);

    tracked.moved(160, 120);  // the user places the window
    window.maximized = true;  // the window manager maximizes by way of (-1, -1)
    // The first move in the maximized state copies (160, 120) to prev. The next one must not shift
    // again, or prev would become (-1, -1), a place the window passed through for a moment and
    // that a restore would later put it at.
    tracked.moved(-1, -1);
    tracked.moved(0, 0);
    SavedWindowState record = service.table().at("main");
    EXPECT_EQ((std::pair{record.x, record.y}), (std::pair{0, 0}));
    EXPECT_EQ((std::pair{record.prev_x, record.prev_y}), (std::pair{160, 120}));

    // Back to normal, the ordinary rule holds again.
    window.maximized = false;
    tracked.moved(200, 100);
    // Two moves are needed to see the shift resume: the first makes (200, 100) the current place
    // and the second pushes it to prev.
    tracked.moved(210, 110);
    record = service.table().at("main");
    EXPECT_EQ((std::pair{record.prev_x, record.prev_y}), (std::pair{200, 100}));
    EXPECT_EQ((std::pair{record.x, record.y}), (std::pair{210, 110}));
}

TEST_F(ServiceFixture, EventsOfAWindowWithoutARecordChangeNothing) {
    // Has an entry for another label, so the test would notice an event that was credited to the
    // wrong record as well as one that created a new record.
    load_table({{"other", normal_record()}});
    FakeWindow window;
    TrackedWindow tracked = service.track(window, Flags::All);
    tracked.resized(10, 10);
    tracked.moved(10, 10);
    tracked.close_requested();
    EXPECT_EQ(service.table(), (WindowStateTable{{"other", normal_record()}}));
}

TEST_F(ServiceFixture, EventsUseTheLabelTheWindowHadWhenTracked) {
    load_table({{"main", normal_record()}});
    FakeWindow window("main");
    TrackedWindow tracked = service.track(window, Flags::All);
    FakeWindow renamed("renamed");
    TrackedWindow other = service.track(renamed, Flags::All);
    // No record has this label, so the move is dropped and no entry is made for it. The event on
    // the first window still reaches "main", which shows that each handle keeps its own label.
    other.moved(1, 1);
    tracked.moved(2, 3);
    EXPECT_EQ(service.table().at("main").x, 2);
    EXPECT_EQ(service.table().count("renamed"), 0u);
}

TEST_F(ServiceFixture, CloseRequestedCapturesAndDropsAFailure) {
    load_table({{"main", normal_record()}});
    FakeWindow window;
    window.size = {500, 400};
    window.position = {1, 2};
    window.decorated = false;
    window.failing = {"is_visible"};
    // The capture has no way to report its failure from here. What it had written before
    // is_visible failed stays, so just the decoration changes; size and place come after that
    // query and keep their saved values.
    service.track(window, Flags::All).close_requested();
    SavedWindowState expected = normal_record();
    expected.decorated = false;  // asked before the failing query
    EXPECT_EQ(service.table().at("main"), expected);

    window.failing.clear();
    // With the failure gone, a second close captures the rest. The previous place stays at (180,
    // 140), because a capture of a normal window writes x and y without shifting them.
    service.track(window, Flags::All).close_requested();
    expected.visible = false;
    expected.width = 500;
    expected.height = 400;
    expected.x = 1;
    expected.y = 2;
    EXPECT_EQ(service.table().at("main"), expected);
}

// ---------------------------------------------------------------------------
// Whole runs: set-up, a window's life, exit, and the next start.

// Runs one start of the program: load, create `window`, let `use` act on it
// through the tracked notifications, close it, and exit.
void run_once(WindowStateService& service, FakeHost& host, FakeWindow& window,
              const std::function<void(FakeWindow&)>& use) {
    service.load();
    // Empty until window_created has returned. The hooks test it, so events fired during the
    // restore have no receiver here and are ignored, just as if the program had not hooked up its
    // window yet.
    std::optional<TrackedWindow> tracked;
    // Both hooks refer to the local variable above, so the window must not be moved or resized
    // again once run_once has returned.
    window.on_moved = [&](std::int32_t x, std::int32_t y) {
        if (tracked) tracked->moved(x, y);
    };
    window.on_resized = [&](std::uint32_t w, std::uint32_t h) {
        if (tracked) tracked->resized(w, h);
    };
    tracked.emplace(service.window_created(window));
    use(window);
    // This capture is the last look at the window. The exit's save finds no open window below, so
    // what reaches the file is the table as it stands after this call.
    tracked->close_requested();
    host.windows.clear();  // the window is destroyed, then the loop ends
    service.application_exiting();
}

TEST_F(ServiceFixture, WithoutAFileTheWindowIsShownAndItsStateSavedAtExit) {
    FakeWindow window;
    window.size = {800, 600};
    window.position = {100, 50};
    host.windows = {&window};
    run_once(service, host, window, [](FakeWindow&) {});
    EXPECT_EQ(window.actions, (Actions{"show()", "set_focus()"}));

    SavedWindowState expected;
    expected.width = 800;
    expected.height = 600;
    expected.x = 100;
    expected.y = 50;
    // The first record had visible as false, because it was taken before the window was shown. The
    // capture on close sees the window after show() and corrects it.
    expected.visible = true;
    EXPECT_EQ(read_text(file), format_window_state_table({{"main", expected}}));
}

TEST_F(ServiceFixture, AWindowClosedMaximizedComesBackMaximizedOverItsNormalPlace) {
    FakeWindow first;
    first.position = {100, 50};
    // Off the monitor by eight pixels on each axis and different from the defaults, so the place
    // that maximizing reported can be told from the normal one in the saved record.
    first.maximized_position = {-8, -8};
    run_once(service, host, first, [](FakeWindow& w) {
        w.visible = true;
        w.user_moves_to({300, 200});
        w.user_resizes_to({1000, 700});
        // The move to (-8, -8) shifts (300, 200) to prev, and the resize to 1920 by 1040 is
        // dropped because the window is maximized by then. ASSERT_TRUE leaves just this lambda
        // when it fails; the run goes on to close and save.
        ASSERT_TRUE(w.maximize());  // the user maximizes it
    });
    const auto saved = read_window_state_file(file.string());
    ASSERT_TRUE(saved);
    const SavedWindowState& record = saved->at("main");
    EXPECT_TRUE(record.maximized);
    EXPECT_EQ(record.width, 1000u);  // the size before maximizing
    EXPECT_EQ(record.height, 700u);
    EXPECT_EQ(record.x, -8);  // where maximizing put it
    EXPECT_EQ(record.y, -8);
    EXPECT_EQ(record.prev_x, 300);  // its last normal place
    EXPECT_EQ(record.prev_y, 200);

    // A new service shares nothing with the first but the host, so all it knows comes from the
    // file.
    WindowStateService next(host);
    FakeWindow second;
    run_once(next, host, second, [](FakeWindow&) {});
    EXPECT_EQ(second.actions, (Actions{"set_decorations(true)", "set_outer_position(300,200)",
                                       "set_inner_size(1000,700)", "maximize()", "set_fullscreen(false)", "show()",
                                       "set_focus()"}));
}

TEST_F(ServiceFixture, AWindowClosedMinimizedComesBackNormalAtItsLastPlace) {
    FakeWindow first;
    run_once(service, host, first, [](FakeWindow& w) {
        w.visible = true;
        w.user_moves_to({300, 200});
        w.user_resizes_to({1000, 700});
        // Set directly, since the fake has no call for it, and before the two events, as the
        // service decides by the state it finds when an event arrives. Minimized is not kept in
        // the record, so the second run neither minimizes nor maximizes.
        w.minimized = true;  // the user minimizes it; the system parks it far away
        w.user_moves_to({-32000, -32000});
        w.user_resizes_to({160, 28});
    });
    const auto saved = read_window_state_file(file.string());
    ASSERT_TRUE(saved);
    const SavedWindowState& record = saved->at("main");
    EXPECT_FALSE(record.maximized);
    EXPECT_EQ(record.width, 1000u);
    EXPECT_EQ(record.height, 700u);
    EXPECT_EQ(record.x, 300);
    EXPECT_EQ(record.y, 200);

    WindowStateService next(host);
    FakeWindow second;
    run_once(next, host, second, [](FakeWindow&) {});
    EXPECT_EQ(second.actions, (Actions{"set_decorations(true)", "set_outer_position(300,200)",
                                       "set_inner_size(1000,700)", "set_fullscreen(false)", "show()",
                                       "set_focus()"}));
}

TEST_F(ServiceFixture, AnArrayRecordIsReadAndSavedInObjectForm) {
    // The ten values stand in the order width, height, x, y, prev_x, prev_y, maximized, visible,
    // decorated, fullscreen. They give normal_record() exactly. Swapping two places of the same
    // type would still parse, and would be noticed by this comparison alone.
    write_text(file, "{\"main\": [1024, 700, 200, 150, 180, 140, false, true, true, false]}");
    service.load();
    EXPECT_EQ(service.table(), (WindowStateTable{{"main", normal_record()}}));
    // No window is open, so nothing is captured and the loaded table is written as it is. That
    // isolates the change of form: an array goes in and objects come out.
    ASSERT_TRUE(service.save_all_window_states(Flags::All));
    EXPECT_EQ(read_text(file), format_window_state_table({{"main", normal_record()}}));
}

TEST_F(ServiceFixture, ExtraKeysAreDroppedAtTheNextSave) {
    // One unknown key comes first and holds a nested object with an array, another comes last and
    // holds a fraction. The reader has to step over values of any shape to find the fields it
    // knows, before and after them.
    write_text(file,
               "{\"main\": {\"theme\": {\"dark\": [true]}, \"width\": 1024, \"height\": 700, \"x\": 200, "
               "\"y\": 150, \"prev_x\": 180, \"prev_y\": 140, \"maximized\": false, \"visible\": true, "
               "\"decorated\": true, \"fullscreen\": false, \"zoom\": 1.5}}");
    service.load();
    EXPECT_EQ(service.table(), (WindowStateTable{{"main", normal_record()}}));
    service.application_exiting();
    EXPECT_EQ(read_text(file), format_window_state_table({{"main", normal_record()}}));
}

TEST_F(ServiceFixture, AnInvalidFileIsIgnoredForEveryWindow) {
    // "other" lacks "fullscreen".
    write_text(file,
               "{\"main\": [1024, 700, 200, 150, 180, 140, false, true, true, false], \"other\": {\"width\": "
               "1, \"height\": 1, \"x\": 1, \"y\": 1, \"prev_x\": 1, \"prev_y\": 1, \"maximized\": false, "
               "\"visible\": true, \"decorated\": true}}");
    service.load();
    // The record of "main" is complete, yet it is dropped along with the bad one: a file is taken
    // as a whole or not at all. Both windows then start as on a first run, shown where the window
    // system puts them.
    EXPECT_TRUE(service.table().empty());
    FakeWindow main_window("main");
    FakeWindow other_window("other");
    service.window_created(main_window);
    service.window_created(other_window);
    EXPECT_EQ(main_window.actions, (Actions{"show()", "set_focus()"}));
    EXPECT_EQ(other_window.actions, (Actions{"show()", "set_focus()"}));
}

TEST_F(ServiceFixture, LoadStartsEmptyWithoutFolderOrFile) {
    service.load();
    EXPECT_TRUE(service.table().empty());

    write_text(file, format_window_state_table({{"main", normal_record()}}));
    // The file still exists and is valid, so an empty table can come just from the missing folder.
    // Neither case is treated as an error the caller has to handle.
    host.folder.reset();
    service.load();
    EXPECT_TRUE(service.table().empty());
}

TEST_F(ServiceFixture, LoadReadsAFileLargerThanTheReadBuffer) {
    WindowStateTable table;
    for (int i = 0; i < 200; ++i) {
        SavedWindowState s = normal_record();
        // A different x in each record makes a chunk that is lost, repeated or read out of order
        // change the table, where equal records might hide it.
        s.x = i;
        // The label holds a character of more than one byte, so that splitting the text at a
        // buffer's end must not harm such a character either.
        table["window-\xC3\xA9-" + std::to_string(i)] = s;
    }
    const std::string text = format_window_state_table(table);
    // Makes sure that the test does what its name says if the buffer size or the format changes:
    // at more than twice the buffer, reading takes at least three rounds.
    ASSERT_GT(text.size(), 2 * kStateFileReadBufferSize);
    load_table(table);
}

TEST_F(ServiceFixture, SaveCapturesOpenWindowsOnlyAndKeepsClosedOnes) {
    SavedWindowState closed = normal_record();
    // Off the screen and unlike what any fake window reports, so an accidental capture or clean-up
    // of this record would show.
    closed.x = -500;
    load_table({{"main", normal_record()}, {"closed", closed}});
    FakeWindow main_window("main");
    main_window.position = {42, 43};
    FakeWindow untracked("untracked");
    // "closed" has a record but no open window; "untracked" is open but has no record. The save
    // captures where the two meet, which is "main" alone, keeps the first as loaded and does not
    // send a single query to the second.
    host.windows = {&main_window, &untracked};

    ASSERT_TRUE(service.save_all_window_states(Flags::All));
    SavedWindowState captured = normal_record();
    captured.width = 800;
    captured.height = 600;
    captured.x = 42;
    captured.y = 43;
    captured.visible = false;
    const WindowStateTable expected = {{"main", captured}, {"closed", closed}};
    EXPECT_EQ(service.table(), expected);
    EXPECT_EQ(read_text(file), format_window_state_table(expected));
    EXPECT_TRUE(untracked.queries.empty());
}

TEST_F(ServiceFixture, AFailedCaptureWritesNothing) {
    load_table({{"main", normal_record()}});
    const std::string before = read_text(file);
    FakeWindow window;
    window.failing = {"outer_position"};
    host.windows = {&window};
    // The capture comes before the write, so its failure leaves the last good file in place. A
    // file written after a partial capture could mix the old place with a new size.
    const auto saved = service.save_all_window_states(Flags::All);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, "outer_position failed");
    EXPECT_EQ(read_text(file), before);
}

TEST_F(ServiceFixture, SaveFailsWithoutAFolder) {
    host.folder.reset();
    const auto saved = service.save_all_window_states(Flags::All);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, "no configuration folder");
    // save_all_window_states hands the error back to its caller and stays silent.
    // application_exiting has no caller to tell, so it goes through the host's report.
    EXPECT_TRUE(host.reports.empty()) << "only the exit's save speaks";
    service.application_exiting();  // the same failure, told
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(host.reports,
              std::vector<std::string>{"the window's size and place could not be saved: no configuration folder"});
}

// A read-only or full disk at exit: the user is told once, with the file's
// path and the reason, however many times the save is tried. A file standing
// where the folder should be refuses the folder on every system and to every
// user, root included. Attacks a save that fails silently, and a message per
// attempt.
TEST_F(ServiceFixture, AFailedSaveIsToldOnceWithThePath) {
    write_text(temp.path() / "roaming", "a file, not a folder");
    const std::filesystem::path folder = temp.path() / "roaming" / "com.example.app";
    host.folder = folder.string();
    const std::string path = (folder / kWindowStateFileName).string();
    FakeWindow window;
    host.windows = {&window};
    (void)service.window_created(window);
    // The window stays in host.windows, so each attempt runs the full save, capture included, and
    // fails anew at the folder.
    for (int attempt = 0; attempt < 3; ++attempt) service.application_exiting();
    // Fatal on purpose: with no report, front() on the next line would be undefined.
    ASSERT_EQ(host.reports.size(), 1u);
    const std::string& line = host.reports.front();
    // rfind with a start of 0 can match just at the beginning of the line, so this tests for a
    // prefix.
    EXPECT_EQ(line.rfind("the window's size and place could not be saved to " + path + ": ", 0), 0u) << line;
    EXPECT_NE(line.find("cannot create the folder"), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(ServiceFixture, ASaveThatWorksTellsNothing) {
    FakeWindow window;
    host.windows = {&window};
    (void)service.window_created(window);
    service.application_exiting();
    EXPECT_TRUE(std::filesystem::exists(file));
    // Counterpart to the failing cases: a line reported on success would reach the user at each
    // exit.
    EXPECT_TRUE(host.reports.empty());
}

TEST_F(ServiceFixture, SaveCreatesTheFolderWithItsParents) {
    const std::filesystem::path folder = temp.path() / "roaming" / "com.example.app";
    host.folder = folder.string();
    ASSERT_TRUE(service.save_all_window_states(Flags::All));
    // An empty table is still written, as an empty object, and not skipped. Two levels of the
    // folder are missing beforehand, so creating the last one alone would not be enough.
    EXPECT_EQ(read_text(folder / kWindowStateFileName), "{}");
}

TEST_F(ServiceFixture, StateFilePathJoinsFolderAndName) {
    // The separator follows the folder's own text: a trailing slash is not doubled, and a folder
    // written with backslashes is joined with one. The three cases run on each platform, so the
    // choice cannot depend on the system the tests are built for.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/home/u/.config/app", "/home/u/.config/app/.window-state.json"},
        {"/home/u/.config/app/", "/home/u/.config/app/.window-state.json"},
        {"C:\\Users\\u\\AppData\\Roaming\\app", "C:\\Users\\u\\AppData\\Roaming\\app\\.window-state.json"},
    };
    for (const auto& [folder, path] : cases) {
        host.folder = folder;
        const auto joined = service.state_file_path();
        ASSERT_TRUE(joined);
        EXPECT_EQ(*joined, path);
    }
}

// ---------------------------------------------------------------------------
// The Linux file: logical pixels with their scale, a size held to the work
// area, a compositor that places windows itself, full screen over a normal size.

// A service for the Linux file, on the same folder as the fixture's.
struct LinuxFixture : ServiceFixture {
    // Set to hold sizes to the work area and to store logical pixels. The fixture's plain service,
    // which works in physical pixels, is still there on the same file, so a test has to take care
    // which of the two it loads.
    WindowStateService linux_service{host,
                                     WindowStateConfig{kWindowStateFileName, Flags::All, StatePixels::Logical, true}};

    // One start of the program at `scale` on `monitors`: the window comes up,
    // `use` acts on it, it is closed and the program exits. The window's calls.
    Actions start(double scale, std::vector<Monitor> monitors, const std::function<void(FakeWindow&)>& use,
                  bool placeable = true) {
        // A service of its own for each start, so one start can influence the next through the
        // file alone.
        WindowStateService run(host, linux_service.config());
        FakeWindow window;
        window.scale = scale;
        window.placeable = placeable;
        // 1280 by 840 logical pixels at (60, 40), turned into the physical ones a window reports:
        // at scale 2 that is 2560 by 1680 at (120, 80).
        window.size = {static_cast<std::uint32_t>(1280 * scale), static_cast<std::uint32_t>(840 * scale)};
        window.position = {static_cast<std::int32_t>(60 * scale), static_cast<std::int32_t>(40 * scale)};
        // Has to be read before the list is moved into the host below. The list must not be empty.
        window.fullscreen_size = monitors.front().size;
        host.monitor_list = std::move(monitors);
        host.windows = {&window};
        run_once(run, host, window, [&](FakeWindow& w) {
            w.actions.clear();  // what the user does is not what the restore did
            use(w);
        });
        return restored_actions;
    }

    SavedWindowState saved() {
        // Has to be read with the same pixel setting as it was written with. EXPECT is used
        // because the ASSERT macros cannot return from a function with a result; an unreadable
        // file gives a fresh record, so the caller's own comparisons fail instead of the program.
        const auto table = read_window_state_file(file.string(), StatePixels::Logical);
        EXPECT_TRUE(table) << (table ? "" : table.error().message);
        return table ? table->at("main") : SavedWindowState{};
    }

    Actions restored_actions;
};

// The geometry calls of a restore, without the rest.
Actions geometry_of(const Actions& actions) {
    Actions out;
    for (const std::string& a : actions) {
        // A prefix test: the arguments follow the name and differ from case to case. The order of
        // the calls is kept, so a test can ask for the first geometry call.
        if (a.rfind("set_outer_position", 0) == 0 || a.rfind("set_inner_size", 0) == 0) out.push_back(a);
    }
    return out;
}

// Saved at one scale, opened at another: the window keeps its logical size and
// place. Attacks the device pixels that came back twice as large (larger than
// the screen) at scale 1, or half as large at scale 2.
TEST_F(LinuxFixture, ASizeAndPlaceSavedAtOneScaleComeBackTheSameAtAnother) {
    // The two monitors have the same logical size, 1920 by 1080, so the window fits on both and
    // holding it to the work area changes nothing in these cases.
    const Monitor hidpi = monitor({0, 0}, {3840, 2160}, 2.0);
    const Monitor plain = monitor({0, 0}, {1920, 1080}, 1.0);
    struct Case {
        const char* name;
        double first_scale;
        Monitor first_monitor;
        PhysicalPosition user_place;  // physical, at the first scale
        PhysicalSize user_size;
        double second_scale;
        Monitor second_monitor;
        Actions second_geometry;
    };
    const std::vector<Case> cases = {
        {"scale 2, then scale 1", 2.0, hidpi, {400, 200}, {2560, 1680}, 1.0, plain,
         {"set_outer_position(200,100)", "set_inner_size(1280,840)"}},
        {"scale 1, then scale 2", 1.0, plain, {200, 100}, {1280, 840}, 2.0, hidpi,
         {"set_outer_position(400,200)", "set_inner_size(2560,1680)"}},
        {"scale 2 both times", 2.0, hidpi, {400, 200}, {2560, 1680}, 2.0, hidpi,
         {"set_outer_position(400,200)", "set_inner_size(2560,1680)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes each case start without a record. Otherwise the first start would restore what the
        // case before it had saved.
        std::filesystem::remove(file);
        start(c.first_scale, {c.first_monitor}, [&](FakeWindow& w) {
            w.user_moves_to(c.user_place);
            w.user_resizes_to(c.user_size);
        });
        const SavedWindowState first = saved();
        // The file must hold the same logical numbers whichever scale it was written at: at scale
        // 2, 2560 / 2 = 1280, 1680 / 2 = 840, 400 / 2 = 200 and 200 / 2 = 100. The scale is stored
        // next to them.
        EXPECT_EQ((std::pair{first.width, first.height}), (std::pair{1280u, 840u}));
        EXPECT_EQ((std::pair{first.x, first.y}), (std::pair{200, 100}));
        EXPECT_EQ(first.scale, static_cast<std::uint32_t>(c.first_scale));

        WindowStateService second(host, linux_service.config());
        FakeWindow window;
        window.scale = c.second_scale;
        host.monitor_list = {c.second_monitor};
        second.load();
        // Calls the restore directly instead of going through start(), so the list holds the
        // restore's calls and no close or exit has changed the file. At scale 2 the saved (200,
        // 100) is multiplied back to (400, 200).
        ASSERT_TRUE(second.restore_window_state(window, Flags::All));
        EXPECT_EQ(geometry_of(window.actions), c.second_geometry);
        EXPECT_EQ((std::pair{window.size.width, window.size.height}),
                  (std::pair{static_cast<std::uint32_t>(1280 * c.second_scale),
                             static_cast<std::uint32_t>(840 * c.second_scale)}));
    }
}

// A file of the version that kept device pixels and no scale still comes back
// as that version showed it at the window's scale, held to the work area; and
// from the next save on it is a file of logical pixels. Attacks an older file
// ignored as invalid (the user's window forgotten), and one read as logical
// pixels at scale 2 (the window halved).
TEST_F(LinuxFixture, AnOlderFileWithoutScaleStillComesBack) {
    struct Case {
        const char* name;
        double scale;
        Monitor screen;
        Actions geometry;
        SavedWindowState written;  // the ten numbers and the scale after the next save
    };
    const auto record = [](std::uint32_t w, std::uint32_t h, std::int32_t x, std::int32_t y, std::uint32_t scale) {
        SavedWindowState s = normal_record();
        s.width = w;
        s.height = h;
        s.x = s.prev_x = x;
        s.y = s.prev_y = y;
        s.scale = scale;
        return s;
    };
    // In the first case the numbers are taken as physical: 2560 by 1680 at (400, 200) is applied
    // unchanged at scale 2, then saved as 1280 by 840 at (200, 100). In the second the window is
    // larger than the work area of 1920 by 1050 below a 30 pixel panel, so it is cut to that size
    // and moved to (0, 30), and that is what the close then saves.
    const std::vector<Case> cases = {
        {"at scale 2, where it was saved", 2.0, monitor({0, 0}, {3840, 2160}, 2.0),
         {"set_outer_position(400,200)", "set_inner_size(2560,1680)"}, record(1280, 840, 200, 100, 2)},
        {"at scale 1, larger than the screen", 1.0, monitor({0, 0}, {1920, 1080}, 1.0, {0, 30}, {1920, 1050}),
         {"set_outer_position(0,30)", "set_inner_size(1920,1050)"}, record(1920, 1050, 0, 30, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(file, "{\"main\": {\"width\": 2560, \"height\": 1680, \"x\": 400, \"y\": 200, \"prev_x\": 400, "
                         "\"prev_y\": 200, \"maximized\": false, \"visible\": true, \"decorated\": true, "
                         "\"fullscreen\": false}}");
        WindowStateService run(host, linux_service.config());
        FakeWindow window;
        window.scale = c.scale;
        host.monitor_list = {c.screen};
        host.windows = {&window};
        // The whole run is needed, not just a restore: the new form of the file is written at exit
        // from what the close captured.
        run_once(run, host, window, [](FakeWindow&) {});
        EXPECT_EQ(geometry_of(window.actions), c.geometry);
        SavedWindowState written = saved();
        written.prev_x = written.x;  // the restore's own moves are not recorded; prev is not the point here
        written.prev_y = written.y;
        EXPECT_EQ(written, c.written);
    }
}

// Attacks a window restored larger than the monitor it opens on (a size kept
// from a larger monitor, or another scale), one left over a panel, and the
// choice of monitor when several are present.
TEST(WorkArea, ARestoredSizeAndPlaceAreHeldToTheWorkArea) {
    // The primary monitor, with 28 pixels at the bottom outside its work area. The big monitor has
    // its reserved strip at the top instead, 32 pixels, so both ends of the vertical range are
    // tried.
    const Monitor laptop = monitor({0, 0}, {1366, 768}, 1.0, {0, 0}, {1366, 740}, true);
    const Monitor big = monitor({1366, 0}, {2560, 1440}, 1.0, {1366, 32}, {2560, 1408});
    const Monitor bare = monitor({0, 0}, {1024, 768}, 1.0);  // no work area told
    struct Case {
        const char* name;
        std::vector<Monitor> monitors;
        std::int32_t x, y;
        std::uint32_t width, height;
        bool maximized;
        bool place;
        std::int32_t fitted_x, fitted_y;  // x, y (prev_x, prev_y when maximized)
        std::uint32_t fitted_width, fitted_height;
    };
    // The size is cut first, then the place is moved just far enough for the window to fit. At x
    // 500, y 400 a window of 800 by 600 reaches down to 1000, so y becomes 740 - 600 = 140 while x
    // stays. With two monitors the one that holds more of the window is chosen: of the width from
    // 1000 to 3000, 366 pixels lie on the laptop and 1634 on the big one.
    const std::vector<Case> cases = {
        {"fits", {laptop}, 100, 50, 800, 600, false, true, 100, 50, 800, 600},
        {"larger than the work area", {laptop}, 100, 50, 2560, 1680, false, true, 0, 0, 1366, 740},
        {"over the bottom panel", {laptop}, 500, 400, 800, 600, false, true, 500, 140, 800, 600},
        {"left of the monitor", {laptop}, -300, 10, 800, 600, false, true, 0, 10, 800, 600},
        {"mostly on the big monitor", {laptop, big}, 1000, 100, 2000, 1200, false, true, 1366, 100, 2000, 1200},
        {"mostly on the laptop", {laptop, big}, 100, 100, 1400, 900, false, true, 0, 0, 1366, 740},
        {"on no monitor: the primary's size, no place", {big, laptop}, 9000, 9000, 2000, 1200, false, false, 9000,
         9000, 1366, 740},
        {"no work area told: the whole monitor", {bare}, 10, 10, 1200, 900, false, true, 0, 0, 1024, 768},
        {"maximized: its normal place", {laptop}, 0, 0, 1200, 700, true, true, 166, 40, 1200, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SavedWindowState s;
        s.x = c.maximized ? 0 : c.x;
        s.y = c.maximized ? 0 : c.y;
        // A maximized record gets fixed places, so that the two pairs differ: (0, 0) is current
        // and (300, 200) is the normal one. Fitting moves the latter to (1366 - 1200, 740 - 700) =
        // (166, 40).
        s.prev_x = c.maximized ? 300 : c.x;
        s.prev_y = c.maximized ? 200 : c.y;
        s.width = c.width;
        s.height = c.height;
        s.maximized = c.maximized;
        const auto area = work_area_for(s, c.monitors);
        ASSERT_TRUE(area);
        // With place set to false the size is still held but the coordinates are left alone; the
        // window on no monitor keeps (9000, 9000), as its place will not be applied anyway.
        const SavedWindowState fitted = fit_to_work_area(s, *area, c.place);
        EXPECT_EQ((std::pair{fitted.width, fitted.height}), (std::pair{c.fitted_width, c.fitted_height}));
        if (c.maximized) {
            EXPECT_EQ((std::pair{fitted.prev_x, fitted.prev_y}), (std::pair{c.fitted_x, c.fitted_y}));
            // The current place of a maximized window is left as it was, since it belongs to the
            // maximizing and not to the normal geometry being fitted.
            EXPECT_EQ((std::pair{fitted.x, fitted.y}), (std::pair{0, 0}));
        } else {
            EXPECT_EQ((std::pair{fitted.x, fitted.y}), (std::pair{c.fitted_x, c.fitted_y}));
        }
    }
    // Without monitors there is no area to hold to. The result is empty, so callers have to test
    // it before using it.
    EXPECT_FALSE(work_area_for(SavedWindowState{}, {}));
}

TEST(WorkArea, MonitorsInLogicalPixelsAreDividedByTheirOwnScale) {
    const std::vector<Monitor> physical = {monitor({0, 0}, {3840, 2160}, 2.0, {0, 64}, {3840, 2096}),
                                           monitor({3840, 0}, {1920, 1080}, 1.0)};
    const auto as_physical = monitors_in(StatePixels::Physical, physical);
    EXPECT_EQ(as_physical[0].size, (PhysicalSize{3840, 2160}));
    const auto logical = monitors_in(StatePixels::Logical, physical);
    EXPECT_EQ(logical[0].size, (PhysicalSize{1920, 1080}));
    // The work area is divided along with the monitor: 64 / 2 = 32 from the top and 2096 / 2 =
    // 1048 high.
    EXPECT_EQ(logical[0].work_position, (PhysicalPosition{0, 32}));
    EXPECT_EQ(logical[0].work_size, (PhysicalSize{1920, 1048}));
    // Divided by its own scale of 1, the position stays at 3840, although the first monitor is now
    // just 1920 wide. Logical monitors with different scales therefore need not touch, and a point
    // between them lies on none.
    EXPECT_EQ(logical[1].position, (PhysicalPosition{3840, 0}));
    EXPECT_EQ(logical[1].size, (PhysicalSize{1920, 1080}));
}

// Where the platform's file asks for it (Linux), a size larger than the
// monitor it comes back on is held to its work area, and the record keeps
// what was saved, so that the larger monitor, once back, gets the larger
// window again; where it does not (Windows), size and place are applied as
// saved.
// Attacks a window restored larger than its screen.
TEST_F(ServiceFixture, TheRestoreHoldsTheSizeToTheWorkAreaWhereThePlatformAsksAndKeepsTheRecord) {
    SavedWindowState big = normal_record();
    big.width = 2560;
    big.height = 1600;
    load_table({{"main", big}});
    host.monitor_list = {monitor({0, 0}, {1920, 1080}, 1.0, {0, 0}, {1920, 1040}, true)};
    // Physical pixels with the holding switched on, so this setting is tried apart from the
    // logical pixels it goes with on Linux. It reads the file that load_table wrote.
    WindowStateService holding{host, WindowStateConfig{kWindowStateFileName, Flags::All, StatePixels::Physical, true}};
    holding.load();
    FakeWindow held;
    ASSERT_TRUE(holding.restore_window_state(held, Flags::All));
    // At 2560 by 1600 the window exceeds the work area of 1920 by 1040 both ways. After the cut it
    // fills that area completely, which leaves (0, 0) as the one place where it fits.
    EXPECT_EQ(geometry_of(held.actions), (Actions{"set_outer_position(0,0)", "set_inner_size(1920,1040)"}));
    EXPECT_EQ(holding.table().at("main"), big);

    FakeWindow as_saved;
    ASSERT_TRUE(service.restore_window_state(as_saved, Flags::All));
    EXPECT_EQ(geometry_of(as_saved.actions), (Actions{"set_outer_position(200,150)", "set_inner_size(2560,1600)"}));
    EXPECT_EQ(service.table().at("main"), big);
}

// Under Wayland the window cannot be placed, and what it reports as its place
// is a shadow's offset or (0, 0). Attacks a Wayland session that overwrote the
// place the window had under X11, and a restore that tried to move it there.
TEST_F(LinuxFixture, AWaylandSessionKeepsThePlaceKnownFromX11) {
    const std::vector<Monitor> screen = {monitor({0, 0}, {1920, 1080}, 1.0)};
    struct Case {
        const char* name;
        std::function<void(FakeWindow&)> use;
    };
    // The events differ but the outcome must be the same. The second case also resizes the window,
    // since a size is still recorded when a place is not; the third takes the route on which the
    // capture copies the normal place to prev.
    const std::vector<Case> cases = {
        {"reports (0, 0)", [](FakeWindow& w) { w.user_moves_to({0, 0}); }},
        {"reports its shadow's offset and is resized",
         [](FakeWindow& w) {
             w.user_moves_to({26, 23});
             w.user_resizes_to({1000, 700});
         }},
        {"is maximized and closed so",
         [](FakeWindow& w) { ASSERT_TRUE(w.maximize()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file);
        start(1.0, screen, [](FakeWindow& w) {
            w.user_moves_to({300, 200});  // under X11
            w.user_resizes_to({900, 600});
        });
        // Checks the starting point: if the first session had not saved this place, the later
        // comparisons would say nothing about the second.
        ASSERT_EQ((std::pair{saved().x, saved().y}), (std::pair{300, 200}));

        WindowStateService wayland(host, linux_service.config());
        FakeWindow window;
        window.placeable = false;
        window.position = {0, 0};
        host.monitor_list = screen;
        host.windows = {&window};
        Actions restored;
        run_once(wayland, host, window, [&](FakeWindow& w) {
            // Copied before the user's part runs, so that a maximize() by the user does not mix
            // with what the restore did.
            restored = w.actions;
            c.use(w);
        });
        EXPECT_EQ(geometry_of(restored), (Actions{"set_inner_size(900,600)"})) << "no move on Wayland";
        const SavedWindowState after = saved();
        // Which pair holds the normal place depends on how the window was closed, and a restore
        // makes the same choice.
        if (after.maximized) {
            EXPECT_EQ((std::pair{after.prev_x, after.prev_y}), (std::pair{300, 200}));  // its normal place
        } else {
            EXPECT_EQ((std::pair{after.x, after.y}), (std::pair{300, 200}));
        }

        // Back under X11, the window goes to the place it had there.
        WindowStateService x11(host, linux_service.config());
        FakeWindow again;
        x11.load();
        ASSERT_TRUE(x11.restore_window_state(again, Flags::All));
        EXPECT_EQ(geometry_of(again.actions).front(), "set_outer_position(300,200)");
    }
}

TEST_F(LinuxFixture, AFirstRecordUnderWaylandTakesNoPlace) {
    FakeWindow window;
    window.placeable = false;
    window.scale = 2.0;
    // 1280 by 840 at scale 2. The place is not zero, so a zero in the record shows that it was
    // left out and not merely read as zero.
    window.size = {2560, 1680};
    window.position = {52, 46};
    WindowStateService run(host, linux_service.config());
    // The file is never loaded here, so the table is empty and the restore takes the path that
    // captures a first record.
    ASSERT_TRUE(run.restore_window_state(window, Flags::All));
    const SavedWindowState first = run.table().at("main");
    EXPECT_EQ((std::pair{first.width, first.height}), (std::pair{1280u, 840u}));
    EXPECT_EQ((std::pair{first.x, first.y}), (std::pair{0, 0}));
    EXPECT_EQ(first.scale, 2u);
    EXPECT_EQ(std::count(window.queries.begin(), window.queries.end(), "outer_position"), 0);
}

// Closed full screen, the window came back full screen, and leaving full
// screen gave a window of the screen's size (1596 x 973) instead of the one it
// had before (896 x 673). Attacks a full screen's size or place taken for the
// normal one, on either file.
TEST_F(ServiceFixture, FullScreenKeepsTheNormalSizeBeneathItAcrossARestart) {
    struct Case {
        const char* name;
        StatePixels pixels;
        double scale;
        bool maximized_first;
    };
    const std::vector<Case> cases = {
        {"the home platform's file", StatePixels::Physical, 1.0, false},
        {"the Linux file at scale 2", StatePixels::Logical, 2.0, false},
        {"full screen over maximized", StatePixels::Physical, 1.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file);
        const WindowStateConfig config{kWindowStateFileName, Flags::All, c.pixels};
        // Turns logical pixels into the window's physical ones: 896 becomes 1792 at scale 2 and
        // stays 896 at scale 1.
        const auto px = [&](std::int64_t v) { return static_cast<std::int32_t>(v * c.scale); };
        const PhysicalSize normal{static_cast<std::uint32_t>(px(896)), static_cast<std::uint32_t>(px(673))};
        const PhysicalPosition place{px(100), px(50)};
        host.monitor_list = {monitor({0, 0}, {static_cast<std::uint32_t>(px(1600)),
                                              static_cast<std::uint32_t>(px(1000))}, c.scale)};
        {
            // Each start has a block of its own, so the service and the window of the first are
            // gone before the second begins and nothing but the file carries over.
            WindowStateService run(host, config);
            FakeWindow window;
            window.scale = c.scale;
            window.fullscreen_size = host.monitor_list.front().size;
            host.windows = {&window};
            run_once(run, host, window, [&](FakeWindow& w) {
                w.user_moves_to(place);
                w.user_resizes_to(normal);
                if (c.maximized_first) {
                    ASSERT_TRUE(w.maximize());
                }
                // The window sets its flag before it reports the screen's size, so the service
                // finds it full screen and drops both events. The record keeps the normal size, or
                // for the maximized case the size from before maximizing.
                ASSERT_TRUE(w.set_fullscreen(true));  // the user's key
            });
        }
        {
            WindowStateService run(host, config);
            FakeWindow window;
            window.scale = c.scale;
            window.fullscreen_size = host.monitor_list.front().size;
            host.windows = {&window};
            run_once(run, host, window, [&](FakeWindow& w) {
                EXPECT_TRUE(w.fullscreen);
                // The fake returns to the geometry it had when full screen began, which during
                // this start is what the restore had set. The right size here thus proves that the
                // restore sets the normal geometry before going full screen.
                ASSERT_TRUE(w.set_fullscreen(false));  // the user leaves full screen
                if (c.maximized_first) {
                    EXPECT_TRUE(w.maximized);
                    // Leaves full screen off before the close, which is why the saved fullscreen
                    // flag is expected to be false in this case and true in the others.
                    return;
                }
                EXPECT_EQ(w.size, normal);
                EXPECT_EQ(w.position, place);
                ASSERT_TRUE(w.set_fullscreen(true));  // and goes back to it before closing
            });
        }
        const auto table = read_window_state_file(file.string(), c.pixels);
        ASSERT_TRUE(table);
        const SavedWindowState& record = table->at("main");
        EXPECT_EQ(record.fullscreen, !c.maximized_first);
        EXPECT_EQ((std::pair{record.width, record.height}), (std::pair{896u, 673u}));
        // After maximizing, x and y hold the place that maximizing gave, so the normal place is
        // compared just where the window was not maximized.
        if (!c.maximized_first) {
            EXPECT_EQ((std::pair{record.x, record.y}), (std::pair{100, 50}));
        }
    }
}

TEST_F(ServiceFixture, MovesAndResizesOfAFullScreenWindowOrOneThatCannotBePlacedAreNotRecorded) {
    struct Case {
        const char* name;
        bool fullscreen;
        bool placeable;
        std::set<std::string> failing;
        bool resize_recorded;
        bool move_recorded;
    };
    // A failed query does not mean the same for both questions. Unknown full screen counts as "not
    // full screen", so the events are recorded; unknown placing counts as "cannot be placed", so
    // the move is dropped. A resize does not depend on placing and is recorded in both of those
    // cases.
    const std::vector<Case> cases = {
        {"full screen", true, true, {}, false, false},
        {"cannot be placed", false, false, {}, true, false},
        {"whether it can be placed is not known", false, true, {"can_be_placed"}, true, false},
        {"the full-screen query fails", true, true, {"is_fullscreen"}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load_table({{"main", normal_record()}});
        FakeWindow window;
        window.fullscreen = c.fullscreen;
        window.placeable = c.placeable;
        window.failing = c.failing;
        TrackedWindow tracked = service.track(window, Flags::All);
        tracked.resized(1920, 1080);
        tracked.moved(0, 0);
        const SavedWindowState record = service.table().at("main");
        EXPECT_EQ(record.width, c.resize_recorded ? 1920u : normal_record().width);
        EXPECT_EQ(record.x, c.move_recorded ? 0 : normal_record().x);
        // A recorded move shifts the old x, 200, to prev_x; a dropped one leaves 180. Checking
        // prev as well catches a move that was dropped just in part.
        EXPECT_EQ(record.prev_x, c.move_recorded ? normal_record().x : normal_record().prev_x);
    }
}

TEST_F(ServiceFixture, AScaleFactorThatIsNoScaleFailsTheRestore) {
    load_table({{"main", normal_record()}});
    // Uses logical pixels, since this is where the scale takes part: saved values are multiplied
    // by it to get the window's pixels. Zero, a negative number, infinity or NaN would give a size
    // or place without meaning.
    WindowStateService linux_service(host,
                                     WindowStateConfig{kWindowStateFileName, Flags::All, StatePixels::Logical, true});
    linux_service.load();
    for (const double scale : {0.0, -1.0, std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()}) {
        FakeWindow window;
        window.scale = scale;
        EXPECT_FALSE(linux_service.restore_window_state(window, Flags::All)) << scale;
        // The scale is judged before the first change, so a refused restore leaves even the
        // decorations alone.
        EXPECT_TRUE(window.actions.empty()) << scale;
    }
}

}  // namespace
}  // namespace orv::desktop
