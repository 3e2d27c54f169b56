// An application that cannot be reached, on the fake runtime: the engine ends
// a main-frame navigation with IsSuccess false and a WebErrorStatus, as
// Microsoft documents NavigationCompleted
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2navigationcompletedeventargs);
// the window shows the program's page instead of the engine's, and tries the
// address again after each pause.
#include "base/windows_win32.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "base/wide_win32.hpp"
#include "shell/load_failure.hpp"
#include "tests/win32/fake_runtime_win32.hpp"
#include "tests/win32/view_fixture_win32.hpp"

namespace orv::shell::win32 {
namespace {

using namespace win32::testing;
using namespace std::chrono_literals;

FakeRuntime& fake() { return fake_beside(); }

FakeLoads& loads() {
    static FakeLoads exports = [] {
        FakeLoads l;
        EXPECT_TRUE(l.load(fake_beside().module)) << "the fake lacks its load exports";
        return l;
    }();
    return exports;
}

// COREWEBVIEW2_WEB_ERROR_STATUS values the tests raise.
constexpr int kUnknown = 0, kCertificateIsInvalid = 5, kConnectionReset = 10, kCannotConnect = 12,
              kHostNameNotResolved = 13, kOperationCanceled = 14;

constexpr const wchar_t* kDashboard = L"https://app.orvan.test/dashboard";
constexpr const char* kRetry = "WebView.Navigate https://app.orvan.test/dashboard";

// The tests run with LC_ALL=pt_PT.UTF-8, which Wine takes as the user's
// interface language: the page speaks Portuguese.
std::wstring expected_page(LoadFailure why) {
    return to_wide(load_failure_page_html("https://app.orvan.test/dashboard", why, PageLanguage::Portuguese));
}

// The main frame goes to `address` and the engine ends it with `status`
// (0 and success when `status` is negative).
void navigate_and_end(const wchar_t* address, int status) {
    int cancelled = -1;
    ASSERT_EQ(fake().fire_navigation(address, &cancelled), S_OK);
    ASSERT_EQ(cancelled, 0) << from_wide(address);
    if (status < 0) {
        ASSERT_EQ(loads().fire_content_loading(), S_OK);
        ASSERT_EQ(loads().fire_completed(1, 0), S_OK);
    } else {
        ASSERT_EQ(loads().fire_completed(0, status), S_OK);
    }
}

// The engine shows the page given as text: a navigation of its own, which
// the window lets through, and which succeeds.
void show_given_page() {
    int cancelled = -1;
    ASSERT_EQ(fake().fire_navigation(L"about:blank", &cancelled), S_OK);
    EXPECT_EQ(cancelled, 0);
    ASSERT_EQ(loads().fire_completed(1, 0), S_OK);
}

using LoadFailures = ViewTest;

// Attacks a server that stays down: every failure of the application's own
// address gets the program's page, which says why and offers the address;
// the address is tried again after 2 s, then after 4 s (not before), and a
// success starts the pauses over.
TEST_F(LoadFailures, TheProgramsPageThenRetriesThatBackOff) {
    create_ok();
    EXPECT_TRUE(fake().logged("WebView.add_NavigationCompleted"));
    EXPECT_TRUE(fake().logged("WebView.add_ContentLoading"));
    fake().clear_log();

    navigate_and_end(kDashboard, kCannotConnect);
    ASSERT_TRUE(fake().logged("WebView.NavigateToString"));
    EXPECT_EQ(fake_events().html(), expected_page(LoadFailure::Refused));
    auto shown = std::chrono::steady_clock::now();
    show_given_page();
    pump_until([] { return false; }, 1500ms);
    EXPECT_FALSE(fake().logged(kRetry)) << "retried before its pause";
    ASSERT_TRUE(pump_until([] { return fake().logged(kRetry); }, 2000ms));
    EXPECT_GE(std::chrono::steady_clock::now() - shown, 1900ms);

    fake().clear_log();
    navigate_and_end(kDashboard, kHostNameNotResolved);
    EXPECT_EQ(fake_events().html(), expected_page(LoadFailure::NameNotResolved));
    shown = std::chrono::steady_clock::now();
    show_given_page();
    pump_until([] { return false; }, 3500ms);
    EXPECT_FALSE(fake().logged(kRetry)) << "the second pause is not longer";
    ASSERT_TRUE(pump_until([] { return fake().logged(kRetry); }, 2000ms));
    EXPECT_GE(std::chrono::steady_clock::now() - shown, 3900ms);

    // The server is back: the page comes, and the next failure waits 2 s again.
    navigate_and_end(kDashboard, -1);
    fake().clear_log();
    navigate_and_end(L"https://app.orvan.test/reports", kConnectionReset);
    ASSERT_TRUE(fake().logged("WebView.NavigateToString"));
    EXPECT_NE(fake_events().html().find(L"https://app.orvan.test/reports"), std::wstring::npos);
    shown = std::chrono::steady_clock::now();
    show_given_page();
    ASSERT_TRUE(pump_until([] { return fake().logged("WebView.Navigate https://app.orvan.test/reports"); }, 3000ms));
    EXPECT_LT(std::chrono::steady_clock::now() - shown, 3000ms);
}

// Attacks the line between the program's failures and the others: an HTTP
// error status (the engine ends a 404 with IsSuccess false and no network
// status), a cancelled navigation, and a failure on a host the window does
// not call its own stay as the engine leaves them: no page of the program's,
// no retry. A certificate the engine could not verify is a failure of the
// window's host like any other: the page, with no way past it.
TEST_F(LoadFailures, HttpErrorsCancelsAndForeignHostsAreLeftAlone) {
    EngineViewConfig c = config();
    c.on_navigation = [](const url::Url&) { return true; };  // the foreign host loads in the window
    create_ok(std::move(c));
    fake().clear_log();
    navigate_and_end(L"https://app.orvan.test/missing", kUnknown);
    navigate_and_end(L"https://app.orvan.test/dashboard", kOperationCanceled);
    navigate_and_end(L"https://elsewhere.example/", kCannotConnect);
    navigate_and_end(L"https://app.orvan.test.elsewhere.example/", kHostNameNotResolved);
    pump_until([] { return false; }, 2500ms);
    EXPECT_FALSE(fake().logged("WebView.NavigateToString"));
    EXPECT_TRUE(fake().logged_starting("WebView.Navigate").empty());

    navigate_and_end(kDashboard, kCertificateIsInvalid);
    ASSERT_TRUE(fake().logged("WebView.NavigateToString"));
    EXPECT_EQ(fake_events().html(), expected_page(LoadFailure::SecureConnection));
}

// Attacks a network that comes back while the page waits a long pause: the
// system's word that the machine is connected retries at once; its word that
// it is not (or that an interface carries no traffic) does not. The view
// stops listening when it closes.
TEST_F(LoadFailures, TheNetworkComingBackRetriesAtOnce) {
    ASSERT_EQ(loads().install_network_list(1), S_OK);
    create_ok();
    EXPECT_TRUE(fake().logged("NetworkList.Advise"));
    ASSERT_EQ(loads().connectivity_sinks(), 1);
    navigate_and_end(kDashboard, kCannotConnect);
    show_given_page();
    fake().clear_log();
    constexpr int kDisconnected = 0, kNoTraffic = 0x0001 | 0x0002, kIpv4Internet = 0x0040;
    ASSERT_EQ(loads().fire_connectivity(kDisconnected), S_OK);
    ASSERT_EQ(loads().fire_connectivity(kNoTraffic), S_OK);
    pump_pending();
    EXPECT_FALSE(fake().logged(kRetry));
    ASSERT_EQ(loads().fire_connectivity(kIpv4Internet), S_OK);
    pump_pending();
    EXPECT_TRUE(fake().logged(kRetry)) << "not at once";
    // The retry is under way: the pause's own retry does not come after it.
    fake().clear_log();
    pump_until([] { return false; }, 2500ms);
    EXPECT_FALSE(fake().logged(kRetry));
    view->close();
    EXPECT_EQ(loads().connectivity_sinks(), 0);
    ASSERT_EQ(loads().install_network_list(0), S_OK);
}

// Attacks the page's own bridge: while the program's page is shown, a message
// from it is not answered; once the application's page is back, it is again.
TEST_F(LoadFailures, TheBridgeAnswersNothingFromTheProgramsPage) {
    create_ok();
    navigate_and_end(kDashboard, kCannotConnect);
    show_given_page();
    fake().clear_log();
    // With this run's key, as if the page had read it.
    const std::wstring greet =
        L"{\"id\":1,\"cmd\":\"greet\",\"args\":{},\"key\":\"" + to_wide(app->impl().bridge_key) + L"\"}";
    fake().set_source(L"about:blank");
    ASSERT_EQ(fake().fire_message(L"about:blank", greet.c_str(), 0), S_OK);
    ASSERT_EQ(fake().fire_message(kDashboard, greet.c_str(), 0), S_OK);
    EXPECT_TRUE(fake().logged_starting("WebView.PostWebMessageAsJson").empty());
    navigate_and_end(kDashboard, -1);
    fake().set_source(kDashboard);
    ASSERT_EQ(fake().fire_message(kDashboard, greet.c_str(), 0), S_OK);
    EXPECT_EQ(fake().logged_starting("WebView.PostWebMessageAsJson").size(), 1u) << "the application's page";
}

// Attacks a server that accepts the connection and never answers: the engine
// would wait for minutes; after 30 s with no content the program's page says
// the server did not answer, and the address is tried again.
TEST_F(LoadFailures, ANavigationThatBringsNothingFor30SecondsHasFailed) {
    create_ok();
    fake().clear_log();
    int cancelled = -1;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(fake().fire_navigation(kDashboard, &cancelled), S_OK);
    pump_until([] { return false; }, 28s);
    EXPECT_FALSE(fake().logged("WebView.NavigateToString")) << "too early";
    ASSERT_TRUE(pump_until([] { return fake().logged("WebView.NavigateToString"); }, 5s));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 29500ms);
    EXPECT_EQ(fake_events().html(), expected_page(LoadFailure::TimedOut));
    // The navigation it replaced ends cancelled; the page is shown and retried.
    ASSERT_EQ(loads().fire_completed(0, kOperationCanceled), S_OK);
    show_given_page();
    ASSERT_TRUE(pump_until([] { return fake().logged(kRetry); }, 3000ms));
}

}  // namespace
}  // namespace orv::shell::win32
