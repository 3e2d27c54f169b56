// The program's own window (window_win32.cpp) around a web view on the fake
// runtime, reached as the loader DLL beside the test program: what the window
// tells the engine as it is handled.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "base/windows_win32.hpp"
#include "shell/app.hpp"
#include "tests/win32/fake_runtime_win32.hpp"

namespace orv::shell::win32::testing {
namespace {

constexpr const wchar_t* kTitle = L"Orvanel window test";

class WindowTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_NE(fake_beside().module, nullptr);
        reset_fake_beside();

        AppContext context;
        context.identifier = "com.orvan.windowtest";
        context.name = "OrvanelWindowTest";
        auto built = Builder{}.build(std::move(context));
        ASSERT_TRUE(built) << built.error().message;
        app = std::move(*built);
        WindowDescription description;
        description.label = "main";
        description.url = "https://app.orvan.test/";
        description.title = "Orvanel window test";
        description.inner_size = {400, 300};
        auto made = app->create_window(std::move(description));
        ASSERT_TRUE(made) << made.error().message;
        window = *made;
        ASSERT_TRUE(pump_until([] { return fake_beside().has_view() != 0; })) << "the view was never made";
        hwnd = ::FindWindowW(nullptr, kTitle);
        ASSERT_NE(hwnd, nullptr);
    }
    void TearDown() override {
        app.reset();
        pump_pending();
    }

    std::unique_ptr<Application> app;
    Window* window = nullptr;
    HWND hwnd = nullptr;
};

// The engine places some things on the screen itself (a select element's
// list, tooltips) and learns where the window went only from the host.
// Attacks a move that the window keeps to itself: the program's own move
// (WM_MOVE) and the user's drag while it lasts (WM_MOVING, before any
// WM_MOVE).
TEST_F(WindowTest, EveryMoveIsToldToTheEngine) {
    const struct {
        const char* what;
        void (*move)(WindowTest&);
    } cases[] = {
        {"the program's own move",
         [](WindowTest& t) { ASSERT_TRUE(t.window->set_outer_position({210, 130})); }},
        {"a drag under way",
         [](WindowTest& t) {
             RECT rect{};
             ::GetWindowRect(t.hwnd, &rect);
             ::OffsetRect(&rect, 15, 10);
             ::SendMessageW(t.hwnd, WM_MOVING, WMSZ_LEFT, reinterpret_cast<LPARAM>(&rect));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake_beside().clear_log();
        c.move(*this);
        pump_pending();
        EXPECT_TRUE(fake_beside().logged("Controller.NotifyParentWindowPositionChanged"))
            << ::testing::PrintToString(fake_beside().log());
    }
}

// What the window-state service asks of the window and the monitors. Attacks a
// full screen that forgets the normal geometry beneath it (leaving it after a
// restart gave the screen's size), a work area outside its monitor, and a
// window said to be unplaceable or of no scale.
TEST_F(WindowTest, FullScreenKeepsTheNormalGeometryAndTheMonitorsTellTheirWorkArea) {
    ASSERT_TRUE(window->set_outer_position({120, 90}));
    ASSERT_TRUE(window->set_inner_size({896, 673}));
    ASSERT_TRUE(window->show());
    pump_pending();
    const auto normal_size = window->inner_size();
    const auto normal_place = window->outer_position();
    ASSERT_TRUE(normal_size && normal_place);
    EXPECT_EQ(*normal_size, (PhysicalSize{896, 673}));

    ASSERT_TRUE(window->set_fullscreen(true));
    pump_pending();
    EXPECT_EQ(window->is_fullscreen().value_or(false), true);
    EXPECT_NE(window->inner_size().value_or(PhysicalSize{}), *normal_size);
    ASSERT_TRUE(window->set_fullscreen(false));
    pump_pending();
    EXPECT_EQ(window->is_fullscreen().value_or(true), false);
    EXPECT_EQ(window->inner_size().value_or(PhysicalSize{}), *normal_size);
    EXPECT_EQ(window->outer_position().value_or(PhysicalPosition{}), *normal_place);

    EXPECT_EQ(window->can_be_placed().value_or(false), true);
    const auto scale = window->scale_factor();
    ASSERT_TRUE(scale);
    EXPECT_GE(*scale, 1.0);

    const auto monitors = app->monitors();
    ASSERT_FALSE(monitors.empty());
    int primaries = 0;
    for (const Monitor& m : monitors) {
        primaries += m.primary ? 1 : 0;
        EXPECT_GT(m.work_size.width, 0u);
        EXPECT_GT(m.work_size.height, 0u);
        EXPECT_GE(m.work_position.x, m.position.x);
        EXPECT_GE(m.work_position.y, m.position.y);
        EXPECT_LE(m.work_position.x + static_cast<std::int64_t>(m.work_size.width),
                  m.position.x + static_cast<std::int64_t>(m.size.width));
        EXPECT_LE(m.work_position.y + static_cast<std::int64_t>(m.work_size.height),
                  m.position.y + static_cast<std::int64_t>(m.size.height));
    }
    EXPECT_EQ(primaries, 1);
}

}  // namespace
}  // namespace orv::shell::win32::testing
