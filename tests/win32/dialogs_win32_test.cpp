// Script dialogs and HTTP authentication prompts of a window's web view, on
// the fake runtime. The program's own dialogs are found on screen by their
// title and answered from another thread, as a user would.
#include "base/windows_win32.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/wide_win32.hpp"
#include "tests/win32/fake_runtime_win32.hpp"
#include "tests/win32/view_fixture_win32.hpp"

namespace orv::shell::win32 {
namespace {

using namespace win32::testing;

FakeRuntime& fake() { return fake_beside(); }
FakeEvents& events() { return fake_events(); }

constexpr int kAlert = 0, kConfirm = 1, kPrompt = 2, kBeforeUnload = 3;

// What a dialog showed and how it was answered.
struct Seen {
    bool shown = false;
    std::wstring text;
};

// Waits on another thread for the dialog titled `title`, reads its message,
// types `typed` into its edit box (when given) and presses `button`.
class DialogAnswer {
public:
    DialogAnswer(std::wstring title, int button, std::wstring typed = {})
        : thread_([this, title = std::move(title), button, typed = std::move(typed)] {
              const HWND dialog = wait_for_dialog(title);
              if (!dialog) return;
              seen_.shown = true;
              wchar_t text[512] = {};
              ::GetDlgItemTextW(dialog, 0xFFFF, text, 512);  // the message's static control
              seen_.text = text;
              if (HWND edit = ::FindWindowExW(dialog, nullptr, L"Edit", nullptr); edit && !typed.empty()) {
                  ::SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed.c_str()));
              }
              ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
          }) {}
    ~DialogAnswer() {
        if (thread_.joinable()) thread_.join();
    }
    const Seen& seen() {
        if (thread_.joinable()) thread_.join();
        return seen_;
    }

private:
    Seen seen_;
    std::thread thread_;
};

// Closes, and counts, every dialog of this process that shows up while it lives.
class DialogWatch {
public:
    DialogWatch()
        : thread_([this] {
              while (!stop_) {
                  if (HWND dialog = ::FindWindowW(L"#32770", nullptr)) {
                      ++shown_;
                      ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                  }
                  ::Sleep(10);
              }
          }) {}
    ~DialogWatch() { stop(); }
    int stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return shown_;
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> shown_{0};
    std::thread thread_;
};

using ScriptDialogs = ViewTest;

// Attacks phishing through a page's dialogs: the engine's own dialogs must be
// off (they name no origin, and any frame raises them), and a dialog asked
// for by a document outside the app's host is answered as dismissed, with
// nothing on screen, whatever its kind.
TEST_F(ScriptDialogs, UntrustedDocumentsGetNone) {
    create_ok();
    EXPECT_TRUE(fake().logged("Settings.put_AreDefaultScriptDialogsEnabled 0"));
    EXPECT_TRUE(fake().logged("WebView.add_ScriptDialogOpening"));
    const wchar_t* documents[] = {
        L"https://evil.example/frame.html",      L"https://app.orvan.test.evil.example/",
        L"http://evil.example/?https://app.orvan.test/", L"data:text/html,<script>alert(1)</script>",
        L"about:blank",                          L"blob:https://evil.example/5e2a",
        L"https://orvan.localhost/",             L"not an address",
    };
    for (const wchar_t* document : documents) {
        for (int kind : {kAlert, kConfirm, kPrompt, kBeforeUnload}) {
            fake().clear_log();
            DialogWatch watch;
            int accepted = -1;
            wchar_t result[64] = {};
            ASSERT_EQ(events().fire_script_dialog(document, kind, L"Your session expired. Sign in again.", L"password",
                                                  &accepted, result, 64),
                      S_OK);
            EXPECT_EQ(watch.stop(), 0) << from_wide(document) << " kind " << kind;
            EXPECT_EQ(accepted, 0) << from_wide(document) << " kind " << kind;
            EXPECT_STREQ(result, L"");
            EXPECT_TRUE(fake().logged_starting("ScriptDialogOpeningEventArgs.").empty());
        }
    }
}

// Attacks the dialogs the app's own documents get: each kind is the
// program's, titled with the origin of the document that asked (a frame's own
// origin, port included), shows the page's message, and hands back exactly
// what the user chose: OK accepts, Cancel dismisses, a prompt returns the
// typed text only when accepted.
TEST_F(ScriptDialogs, TrustedDocumentsGetTheProgramsDialogNamingTheirOrigin) {
    create_ok();
    const struct {
        const wchar_t* document;
        int kind;
        const wchar_t* message;
        int button;
        const wchar_t* typed;
        const wchar_t* title;
        const wchar_t* shown_text;
        int accepted;
        const wchar_t* result;
    } cases[] = {
        {L"https://app.orvan.test/settings", kAlert, L"Saved.", IDOK, L"", L"https://app.orvan.test", L"Saved.", 1,
         L""},
        {L"https://app.orvan.test/settings", kConfirm, L"Delete the report?", IDOK, L"", L"https://app.orvan.test",
         L"Delete the report?", 1, L""},
        {L"https://app.orvan.test/settings", kConfirm, L"Delete the report?", IDCANCEL, L"", L"https://app.orvan.test",
         L"Delete the report?", 0, L""},
        {L"http://app.orvan.test:8080/frame", kConfirm, L"Leave the group?", IDOK, L"",
         L"http://app.orvan.test:8080", L"Leave the group?", 1, L""},
        {L"https://app.orvan.test/editor", kBeforeUnload, L"", IDOK, L"", L"https://app.orvan.test",
         L"Leave this page?\n\nChanges you made may not be saved.", 1, L""},
        {L"https://app.orvan.test/editor", kBeforeUnload, L"", IDCANCEL, L"", L"https://app.orvan.test",
         L"Leave this page?\n\nChanges you made may not be saved.", 0, L""},
        {L"https://app.orvan.test/people", kPrompt, L"New name:", IDOK, L"Grace Hopper", L"https://app.orvan.test",
         L"New name:", 1, L"Grace Hopper"},
        {L"https://app.orvan.test/people", kPrompt, L"New name:", IDCANCEL, L"Grace Hopper", L"https://app.orvan.test",
         L"New name:", 0, L""},
        {L"http://orvan.localhost/offline.html", kConfirm, L"Try again?", IDOK, L"", L"http://orvan.localhost",
         L"Try again?", 1, L""},
    };
    for (const auto& c : cases) {
        const std::string label = from_wide(c.document) + " kind " + std::to_string(c.kind) + " button " +
                                  std::to_string(c.button);
        DialogAnswer answer(c.title, c.button, c.typed);
        int accepted = -1;
        wchar_t result[64] = {};
        ASSERT_EQ(events().fire_script_dialog(c.document, c.kind, c.message, L"Ada", &accepted, result, 64), S_OK);
        const Seen& seen = answer.seen();
        EXPECT_TRUE(seen.shown) << label;
        EXPECT_EQ(seen.text, c.shown_text) << label;
        EXPECT_EQ(accepted, c.accepted) << label;
        EXPECT_STREQ(result, c.result) << label;
    }
}

// Attacks the prompt's default: the page's default text is what an untouched
// prompt returns.
TEST_F(ScriptDialogs, APromptKeepsItsDefaultText) {
    create_ok();
    DialogAnswer answer(L"https://app.orvan.test", IDOK);
    int accepted = -1;
    wchar_t result[64] = {};
    ASSERT_EQ(events().fire_script_dialog(L"https://app.orvan.test/people", kPrompt, L"Name:", L"Ada Lovelace",
                                          &accepted, result, 64),
              S_OK);
    EXPECT_TRUE(answer.seen().shown);
    EXPECT_EQ(accepted, 1);
    EXPECT_STREQ(result, L"Ada Lovelace");
}

using Authentication = ViewTest;

// Attacks credential phishing by HTTP authentication: the engine prompts for
// any challenge no handler cancels, frames' included, and the event does not
// say which frame asked. Only the main frame's own navigation to a trusted
// address keeps the engine's prompt; a challenge from another host, from the
// app's host but not for the page being loaded (a frame, a request), or for
// a main-frame page outside the app's host is cancelled.
TEST_F(Authentication, OnlyTheMainFramesTrustedPageIsAsked) {
    create_ok();
    EXPECT_TRUE(fake().logged("WebView.add_BasicAuthenticationRequested"));
    const struct {
        const wchar_t* main_frame;  // the main frame's navigation before the challenge
        const wchar_t* challenger;
        int cancelled;
    } cases[] = {
        {L"https://app.orvan.test/reports", L"https://app.orvan.test/reports", 0},
        {L"https://app.orvan.test/reports#q3", L"https://app.orvan.test/reports", 0},
        {L"https://app.orvan.test/reports", L"https://evil.example/login", 1},
        {L"https://app.orvan.test/reports", L"https://app.orvan.test/api/export", 1},
        {L"https://app.orvan.test/reports", L"https://app.orvan.test.evil.example/reports", 1},
        {L"https://evil.example/reports", L"https://evil.example/reports", 1},
        {L"https://app.orvan.test/reports", L"http://proxy.corp.test:3128", 1},  // no proxy is set
        {L"https://app.orvan.test/reports", L"not an address", 1},
    };
    for (const auto& c : cases) {
        int navigation_cancelled = 0;
        ASSERT_EQ(fake().fire_navigation(c.main_frame, &navigation_cancelled), S_OK);
        int cancelled = -1;
        ASSERT_EQ(events().fire_authentication(c.challenger, L"Basic realm=\"Sign in\"", &cancelled), S_OK);
        EXPECT_EQ(cancelled, c.cancelled) << from_wide(c.main_frame) << " <- " << from_wide(c.challenger);
    }
}

// The manual proxy of this account, as the system keeps it
// (DefaultConnectionSettings: a version, a counter, the flags, then each
// string after its length); removed with the object.
class ProxySetting {
public:
    explicit ProxySetting(const std::string& proxy) {
        std::vector<BYTE> blob;
        auto dword = [&](DWORD v) {
            for (int i = 0; i < 4; ++i) blob.push_back(static_cast<BYTE>(v >> (8 * i)));
        };
        dword(0x46);
        dword(0);
        dword(0x1 | 0x2);  // direct, and through the proxy
        dword(static_cast<DWORD>(proxy.size()));
        blob.insert(blob.end(), proxy.begin(), proxy.end());
        dword(0);  // no bypass list
        dword(0);  // no configuration script
        HKEY key = nullptr;
        ::RegCreateKeyExW(HKEY_CURRENT_USER, kConnections, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
        if (key) {
            ::RegSetValueExW(key, L"DefaultConnectionSettings", 0, REG_BINARY, blob.data(),
                             static_cast<DWORD>(blob.size()));
            ::RegCloseKey(key);
        }
    }
    ~ProxySetting() { ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kConnections, L"DefaultConnectionSettings"); }

private:
    static constexpr const wchar_t* kConnections =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
};

// Attacks the proxy's challenge: it keeps the engine's prompt when it comes
// from the proxy this account uses, and only then (a page naming itself like
// a proxy is still cancelled).
TEST_F(Authentication, TheUsersProxyKeepsTheEnginesPrompt) {
    create_ok();
    const ProxySetting proxy("proxy.corp.test:3128");
    int navigation_cancelled = 0;
    ASSERT_EQ(fake().fire_navigation(L"https://app.orvan.test/reports", &navigation_cancelled), S_OK);
    const struct {
        const wchar_t* challenger;
        int cancelled;
    } cases[] = {
        {L"http://proxy.corp.test:3128", 0},
        {L"http://proxy.corp.test:3128/", 0},
        {L"http://proxy.corp.test:8080", 1},
        {L"https://evil.example:3128/", 1},
    };
    for (const auto& c : cases) {
        int cancelled = -1;
        ASSERT_EQ(events().fire_authentication(c.challenger, L"Basic realm=\"proxy\"", &cancelled), S_OK);
        EXPECT_EQ(cancelled, c.cancelled) << from_wide(c.challenger);
    }
}

}  // namespace
}  // namespace orv::shell::win32
