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
        fake_beside().clear_log();
        fake_beside().set_runtime(L"120.0.2210.91");
        fake_beside().offer_controller_options(1);
        fake_beside().fail_environment(S_OK);
        fake_beside().fail_controller(S_OK);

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

}  // namespace
}  // namespace orv::shell::win32::testing
