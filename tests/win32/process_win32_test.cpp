// A window's web view when the engine's processes die, on the fake runtime:
// what comes back, after how long, and how often.
#include "base/windows_win32.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "base/wide_win32.hpp"
#include "shell/recovery.hpp"
#include "tests/win32/fake_runtime_win32.hpp"
#include "tests/win32/view_fixture_win32.hpp"

namespace orv::shell::win32 {
namespace {

using namespace win32::testing;
using namespace std::chrono_literals;

FakeRuntime& fake() { return fake_beside(); }

constexpr int kBrowserExited = 0, kRenderExited = 1, kRenderUnresponsive = 2;
constexpr const char* kReload = "WebView.Navigate https://app.orvan.test/dashboard";

// What a recovery does to the view.
std::size_t loads() {
    // "WebView.Navigate" starts "WebView.NavigateToString" too.
    return fake().logged_starting("WebView.Navigate").size() + fake().logged_starting("WebView.Reload").size();
}

using ProcessFailures = ViewTest;

// Attacks a dead main-frame renderer (exited, or hung) leaving the window on
// the engine's error page: the page the window kept last (not its first
// page, not a page it refused) is loaded again, not at once but after the
// pause, and a hung page reported again meanwhile is recovered once. The
// other kinds, which the engine recovers from by itself (a frame's renderer,
// a utility, sandbox helper, GPU or plug-in process, one it does not know),
// leave the page alone.
TEST_F(ProcessFailures, OnlyADeadMainRendererReloadsTheKeptPageAfterThePause) {
    create_ok();
    EXPECT_TRUE(fake().logged("WebView.add_ProcessFailed"));
    fake().clear_log();
    for (int kind : {3, 4, 5, 6, 7, 8, 9, 40}) ASSERT_EQ(fake_events().fire_process_failed(kind), S_OK);
    pump_until([] { return false; }, kRecoveryDelay + 300ms);
    EXPECT_EQ(loads(), 0u);
    EXPECT_TRUE(fake().logged_starting("Environment.CreateCoreWebView2Controller").empty());
    FakeRefusals refusals;
    ASSERT_TRUE(refusals.load(fake().module));
    ASSERT_EQ(refusals.change_source(L"https://app.orvan.test/reports?q=3"), S_OK);
    ASSERT_EQ(refusals.change_source(L"https://evil.example/"), S_OK);
    for (int kind : {kRenderExited, kRenderUnresponsive}) {
        fake().clear_log();
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(fake_events().fire_process_failed(kind), S_OK);
        ASSERT_EQ(fake_events().fire_process_failed(kind), S_OK);
        pump_pending();
        EXPECT_EQ(loads(), 0u) << "kind " << kind << ": no pause";
        ASSERT_TRUE(pump_until([] { return fake().logged("WebView.Navigate https://app.orvan.test/reports?q=3"); }))
            << "kind " << kind;
        EXPECT_GE(std::chrono::steady_clock::now() - start, kRecoveryDelay - 50ms) << "kind " << kind;
        pump_until([] { return false; }, kRecoveryDelay + 300ms);
        EXPECT_EQ(loads(), 1u) << "kind " << kind;
    }
}

// Attacks a page that kills its renderer on every load: three recoveries in
// a minute, then the program's recovery page, which offers the kept page.
TEST_F(ProcessFailures, APageThatKeepsDyingGetsTheRecoveryPage) {
    create_ok();
    for (int round = 0; round < RecoveryBudget::kPerMinute; ++round) {
        fake().clear_log();
        ASSERT_EQ(fake_events().fire_process_failed(kRenderExited), S_OK);
        ASSERT_TRUE(pump_until([] { return fake().logged(kReload); })) << "recovery " << round;
    }
    fake().clear_log();
    ASSERT_EQ(fake_events().fire_process_failed(kRenderExited), S_OK);
    ASSERT_TRUE(pump_until([] { return fake().logged("WebView.NavigateToString"); }));
    EXPECT_FALSE(fake().logged(kReload));
    EXPECT_EQ(fake_events().html(), to_wide(recovery_page_html("https://app.orvan.test/dashboard")));
    // The engine names a page given as text by a data: address (or about:blank,
    // https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2#navigatetostring):
    // that one navigation is the program's own and goes ahead; a page's own
    // data: navigation afterwards is still refused.
    int cancelled = -1;
    ASSERT_EQ(fake().fire_navigation(L"data:text/html;charset=utf-8;base64,PGgxPg==", &cancelled), S_OK);
    EXPECT_EQ(cancelled, 0);
    ASSERT_EQ(fake().fire_navigation(L"data:text/html;charset=utf-8;base64,PGgxPg==", &cancelled), S_OK);
    EXPECT_EQ(cancelled, 1);
}

// Attacks a dead browser process leaving a dead window: a new environment
// and a new view are made, with every rule of the window again (navigation
// hook, local origin, bridge, downloads, dialogs, permissions, its own
// recovery, the page scripts), and the kept page is loaded in it, which the
// window goes on using until it closes it.
TEST_F(ProcessFailures, ADeadBrowserIsMadeAgainWithEveryRule) {
    create_ok();
    const int scripts = fake().script_count();
    fake().clear_log();
    ASSERT_EQ(fake_events().fire_process_failed(kBrowserExited), S_OK);
    pump_pending();
    EXPECT_TRUE(fake().logged_starting("Loader.CreateCoreWebView2EnvironmentWithOptions").empty()) << "no pause";
    ASSERT_TRUE(pump_until([] { return fake().logged(kReload); }));
    EXPECT_TRUE(fake().logged("Controller.Close"));
    EXPECT_EQ(fake().logged_starting("Loader.CreateCoreWebView2EnvironmentWithOptions").size(), 1u);
    EXPECT_EQ(fake().logged_starting("Environment.CreateCoreWebView2ControllerWithOptions").size(), 1u);
    for (const char* line : {"WebView.add_NavigationStarting", "WebView.add_NewWindowRequested",
                             "WebView.AddWebResourceRequestedFilter http://orvan.localhost/* 0",
                             "WebView.add_WebMessageReceived", "WebView.add_DownloadStarting",
                             "WebView.add_ScriptDialogOpening", "WebView.add_PermissionRequested",
                             "WebView.add_BasicAuthenticationRequested", "WebView.add_ProcessFailed",
                             "Settings.put_AreDefaultScriptDialogsEnabled 0", "Controller.put_IsVisible 1"}) {
        EXPECT_TRUE(fake().logged(line)) << line;
    }
    EXPECT_EQ(fake().script_count(), scripts);
    for (const std::string& line : fake().log()) EXPECT_EQ(line.find("unexpected"), std::string::npos) << line;

    // The new view is the window's: its hook judges, its bounds follow.
    int cancelled = 0;
    ASSERT_EQ(fake().fire_navigation(L"https://evil.example/", &cancelled), S_OK);
    EXPECT_EQ(cancelled, 1);
    fake().clear_log();
    view->fit_to_parent();
    EXPECT_TRUE(fake().logged("Controller.put_Bounds 0 0 640 480"));
    int state = -1, saves = -1;
    ASSERT_EQ(fake_events().fire_permission(L"https://evil.example", 2, 1, &state, &saves), S_OK);
    EXPECT_EQ(state, 2);

    // A recovery does not outlive its window: closed while one waits, the
    // view stays closed, and everything of the engine is let go.
    for (int kind : {kRenderExited, kBrowserExited}) {
        fake().clear_log();
        ASSERT_EQ(fake_events().fire_process_failed(kind), S_OK);
        view->close();
        pump_until([] { return false; }, kRecoveryDelay + 300ms);
        EXPECT_EQ(loads(), 0u) << "kind " << kind;
        EXPECT_TRUE(fake().logged_starting("Loader.CreateCoreWebView2EnvironmentWithOptions").empty());
        view.reset();
        if (kind == kRenderExited) create_ok();
    }
    app.reset();
    pump_pending();
    EXPECT_EQ(fake().live_objects(), 0);
}

}  // namespace
}  // namespace orv::shell::win32
