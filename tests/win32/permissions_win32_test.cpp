// Permission requests of a window's web view, on the fake runtime.
#include "base/windows_win32.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "base/wide_win32.hpp"
#include "tests/win32/fake_runtime_win32.hpp"
#include "tests/win32/view_fixture_win32.hpp"

namespace orv::shell::win32 {
namespace {

using namespace win32::testing;

FakeRuntime& fake() { return fake_beside(); }

constexpr int kDefault = 0, kDeny = 2;

// Every kind the engine names (COREWEBVIEW2_PERMISSION_KIND 0-12: unknown,
// microphone, camera, geolocation, notifications, other sensors, clipboard
// read, multiple downloads, file read-write, autoplay, local fonts, MIDI,
// window management), and one it may name tomorrow.
constexpr int kKinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 40};

using Permissions = ViewTest;

// Attacks a frame or page from elsewhere asking for the camera, the
// microphone, the location, the clipboard...: denied without a prompt,
// whatever the kind; the app's own documents keep the engine's default (its
// prompt). No decision is kept in the profile, so none outlives the run.
TEST_F(Permissions, UntrustedDocumentsAreDeniedAndNothingIsKept) {
    create_ok();
    EXPECT_TRUE(fake().logged("WebView.add_PermissionRequested"));
    const struct {
        const wchar_t* origin;
        int state;
    } cases[] = {
        {L"https://evil.example", kDeny},
        {L"https://app.orvan.test.evil.example", kDeny},
        {L"http://evil.example:8080", kDeny},
        {L"null", kDeny},  // an opaque origin: a sandboxed frame, data:
        {L"file:///C:/Users/me/page.html", kDeny},
        {L"", kDeny},
        {L"https://orvan.localhost", kDeny},  // whoever listens on loopback
        {L"https://app.orvan.test", kDefault},
        {L"http://orvan.localhost", kDefault},  // the program's own pages
        {L"http://app.orvan.test:8443", kDefault},
    };
    for (const auto& c : cases) {
        for (int kind : kKinds) {
            int state = -1, saves = -1;
            ASSERT_EQ(fake_events().fire_permission(c.origin, kind, 1, &state, &saves), S_OK);
            EXPECT_EQ(state, c.state) << from_wide(c.origin) << " kind " << kind;
            EXPECT_EQ(saves, 0) << from_wide(c.origin) << " kind " << kind;
        }
    }
}

// Attacks an older runtime without SavesInProfile: the decision is the same,
// and the binding asks for nothing the runtime does not have.
TEST_F(Permissions, AnOlderRuntimeDecidesAlike) {
    create_ok();
    fake().clear_log();
    for (const auto& [origin, expected] : {std::pair{L"https://evil.example", kDeny},
                                           std::pair{L"https://app.orvan.test", kDefault}}) {
        int state = -1, saves = -1;
        ASSERT_EQ(fake_events().fire_permission(origin, 2, 0, &state, &saves), S_OK);
        EXPECT_EQ(state, expected) << from_wide(origin);
    }
    EXPECT_TRUE(fake().logged_starting("PermissionRequestedEventArgs.put_SavesInProfile").empty());
    for (const std::string& line : fake().log()) EXPECT_EQ(line.find("unexpected"), std::string::npos) << line;
}

// Attacks a window without a navigation hook: it trusts every document, so
// every request keeps the engine's default.
TEST_F(Permissions, AWindowWithoutAHookTrustsEveryDocument) {
    EngineViewConfig c = config();
    c.on_navigation = nullptr;
    create_ok(std::move(c));
    int state = -1, saves = -1;
    ASSERT_EQ(fake_events().fire_permission(L"https://elsewhere.example", 2, 1, &state, &saves), S_OK);
    EXPECT_EQ(state, kDefault);
    EXPECT_EQ(saves, 0);
}

}  // namespace
}  // namespace orv::shell::win32
