// The test side of the fake WebView2 runtime: its control exports, found in
// the loaded DLL by name, and a message pump for the engine's answers.
#pragma once

#include "base/windows_win32.hpp"

#include "base/paths.hpp"
#include "shell/win32/engine_runtime_win32.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace orv::shell::win32::testing {

struct FakeRuntime {
    HMODULE module = nullptr;

    int (*log_text)(char*, int) = nullptr;
    void (*clear_log)() = nullptr;
    int (*live_objects)() = nullptr;
    int (*pending_tasks)() = nullptr;
    void (*set_runtime)(const wchar_t*) = nullptr;
    void (*offer_controller_options)(int) = nullptr;
    void (*fail_environment)(HRESULT) = nullptr;
    void (*fail_environment_times)(int, HRESULT, int) = nullptr;
    void (*fail_controller)(HRESULT) = nullptr;
    int (*script_count)() = nullptr;
    int (*script)(int, wchar_t*, int) = nullptr;
    void (*last_posted_json)(wchar_t*, int) = nullptr;
    int (*has_view)() = nullptr;
    void (*set_source)(const wchar_t*) = nullptr;
    HRESULT (*fire_navigation)(const wchar_t*, int*) = nullptr;
    HRESULT (*fire_new_window)(const wchar_t*, int, int*, int*) = nullptr;  // uri, user-initiated
    HRESULT (*fire_download)(const wchar_t*, const wchar_t*, const wchar_t*, int*, int*, wchar_t*, int) = nullptr;
    HRESULT (*finish_download)(int, int) = nullptr;
    HRESULT (*fire_resource)(const wchar_t*, int*, wchar_t*, int, wchar_t*, int, unsigned char*, int, int*) = nullptr;
    HRESULT (*fire_message)(const wchar_t*, const wchar_t*, int) = nullptr;

    // Loads the DLL at `path` (and keeps it loaded, so its record outlives
    // the binding's own use of it); false when it or an export is missing.
    bool load(const std::wstring& path) {
        module = ::LoadLibraryW(path.c_str());
        if (!module) return false;
        bool all = true;
        auto get = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(
                reinterpret_cast<void*>(::GetProcAddress(module, name)));
            all = all && fn != nullptr;
        };
        get(log_text, "FakeWv2_Log");
        get(clear_log, "FakeWv2_ClearLog");
        get(live_objects, "FakeWv2_LiveObjects");
        get(pending_tasks, "FakeWv2_PendingTasks");
        get(set_runtime, "FakeWv2_SetRuntime");
        get(offer_controller_options, "FakeWv2_OfferControllerOptions");
        get(fail_environment, "FakeWv2_FailEnvironment");
        get(fail_environment_times, "FakeWv2_FailEnvironmentTimes");
        get(fail_controller, "FakeWv2_FailController");
        get(script_count, "FakeWv2_ScriptCount");
        get(script, "FakeWv2_Script");
        get(last_posted_json, "FakeWv2_LastPostedJson");
        get(has_view, "FakeWv2_HasView");
        get(set_source, "FakeWv2_SetSource");
        get(fire_navigation, "FakeWv2_FireNavigationStarting");
        get(fire_new_window, "FakeWv2_FireNewWindowRequested");
        get(fire_download, "FakeWv2_FireDownloadStarting");
        get(finish_download, "FakeWv2_FinishDownload");
        get(fire_resource, "FakeWv2_FireWebResourceRequested");
        get(fire_message, "FakeWv2_FireWebMessage");
        return all;
    }

    std::vector<std::string> log() const {
        std::string text(static_cast<std::size_t>(log_text(nullptr, 0)) + 1, '\0');
        text.resize(static_cast<std::size_t>(log_text(text.data(), static_cast<int>(text.size()))));
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    bool logged(const std::string& line) const {
        for (const std::string& l : log()) {
            if (l == line) return true;
        }
        return false;
    }
    // Lines that start with `prefix`.
    std::vector<std::string> logged_starting(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& l : log()) {
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        }
        return out;
    }
    std::wstring posted_json() const {
        std::wstring text(65536, L'\0');
        last_posted_json(text.data(), static_cast<int>(text.size()));
        text.resize(wcslen(text.c_str()));
        return text;
    }
    std::wstring script_text(int index) const {
        const int size = script(index, nullptr, 0);
        if (size < 0) return {};
        std::wstring text(static_cast<std::size_t>(size) + 1, L'\0');
        script(index, text.data(), size + 1);
        text.resize(static_cast<std::size_t>(size));
        return text;
    }
};

// Runs the thread's messages until `done` holds or `timeout` passes.
inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        if (!done()) ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

// Runs whatever messages are waiting now.
inline void pump_pending() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

// A plain window to hold a web view, with a client area of `width` x
// `height`; destroyed with its owner. Message-only, so that it needs no
// display (the tests run under Wine without one).
class TestWindow {
public:
    TestWindow(int width, int height) {
        WNDCLASSW cls{};
        cls.lpfnWndProc = ::DefWindowProcW;
        cls.hInstance = ::GetModuleHandleW(nullptr);
        cls.lpszClassName = L"OrvEngineTestWindow";
        ::RegisterClassW(&cls);
        hwnd_ = ::CreateWindowExW(0, cls.lpszClassName, L"engine test", WS_POPUP, 0, 0, width, height, HWND_MESSAGE, nullptr,
                                  cls.hInstance, nullptr);
        if (!hwnd_) error_ = ::GetLastError();
    }
    ~TestWindow() {
        if (hwnd_) ::DestroyWindow(hwnd_);
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;
    HWND get() const { return hwnd_; }
    // The system's error when the window could not be made.
    DWORD error() const { return error_; }

private:
    HWND hwnd_ = nullptr;
    DWORD error_ = 0;
};

namespace fs = std::filesystem;

// The installed runtimes' registry entries and the WebView2 policies, in
// this Wine prefix: every channel's, in both hives.
inline void remove_registration() {
    for (const HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        for (const RuntimeChannel channel : kAllRuntimeChannels) {
            ::RegDeleteKeyExW(root, runtime_client_state_key(channel).c_str(), KEY_WOW64_32KEY, 0);
        }
        ::RegDeleteTreeW(root, kRuntimePolicyKey);
    }
}

inline void register_runtime(const fs::path& folder, HKEY root = HKEY_CURRENT_USER,
                             RuntimeChannel channel = RuntimeChannel::Stable) {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(root, runtime_client_state_key(channel).c_str(), 0, nullptr, 0,
                                KEY_WRITE | KEY_WOW64_32KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::wstring value = folder.wstring();
    ASSERT_EQ(::RegSetValueExW(key, L"EBWebView", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                               static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    ::RegCloseKey(key);
}

// A WebView2 policy value: text, or a DWORD when `number` is given.
inline void set_policy(HKEY root, const std::wstring& policy, const std::wstring& name, const std::wstring& text,
                       std::optional<DWORD> number = std::nullopt) {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(root, (std::wstring(kRuntimePolicyKey) + L"\\" + policy).c_str(), 0, nullptr, 0,
                                KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (number) {
        ASSERT_EQ(::RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*number),
                                   sizeof(DWORD)),
                  ERROR_SUCCESS);
    } else {
        ASSERT_EQ(::RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    ::RegCloseKey(key);
}

// A runtime folder holding the fake engine DLL where discovery looks for it.
inline fs::path lay_out_runtime(const std::string& name, bool with_dll = true) {
    const fs::path folder = fs::temp_directory_path() / "orv-runtimes" / path_from_utf8(name);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder / "EBWebView" / "x64");
    if (with_dll) {
        fs::copy_file(path_from_utf8(ORV_FAKE_RUNTIME_DLL), folder / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll");
    }
    return folder;
}

}  // namespace orv::shell::win32::testing

namespace orv::shell::win32::testing {

// The fake's exports for what the window refuses and for downloads that must
// be held: from the same loaded module as FakeRuntime's.
struct FakeRefusals {
    HRESULT (*frame_navigate)(const wchar_t*, int*) = nullptr;
    HRESULT (*fire_launch)(const wchar_t*, int*) = nullptr;
    HRESULT (*change_source)(const wchar_t*) = nullptr;
    HRESULT (*fire_certificate_error)(const wchar_t*, int*) = nullptr;
    void (*refuse_handler_at)(int) = nullptr;
    int (*download_held)() = nullptr;
    HRESULT (*fire_context_menu)(const wchar_t*, wchar_t*, int, int*) = nullptr;  // menu, shown, handled

    bool load(HMODULE module) {
        bool all = module != nullptr;
        auto get = [&](auto& fn, const char* name) {
            fn = module ? reinterpret_cast<std::remove_reference_t<decltype(fn)>>(
                              reinterpret_cast<void*>(::GetProcAddress(module, name)))
                        : nullptr;
            all = all && fn != nullptr;
        };
        get(frame_navigate, "FakeWv2_FrameNavigate");
        get(fire_launch, "FakeWv2_FireLaunchingExternalUriScheme");
        get(change_source, "FakeWv2_ChangeSource");
        get(fire_certificate_error, "FakeWv2_FireServerCertificateError");
        get(refuse_handler_at, "FakeWv2_RefuseHandlerAt");
        get(download_held, "FakeWv2_DownloadHeld");
        get(fire_context_menu, "FakeWv2_FireContextMenuRequested");
        return all;
    }
};

}  // namespace orv::shell::win32::testing

// ---------------------------------------------------------------------------
// Script dialogs, permission requests, dead processes and authentication
// challenges of the fake, and a window's web view made on it for a test.

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "base/executable_folder.hpp"
#include "shell/app.hpp"
#include "shell/asset_store.hpp"
#include "shell/win32/backend_win32.hpp"
#include "shell/win32/engine_view_win32.hpp"

namespace orv::shell::win32::testing {

struct FakeEvents {
    HRESULT (*fire_script_dialog)(const wchar_t*, int, const wchar_t*, const wchar_t*, int*, wchar_t*, int) = nullptr;
    HRESULT (*fire_permission)(const wchar_t*, int, int, int*, int*) = nullptr;
    HRESULT (*fire_process_failed)(int) = nullptr;
    HRESULT (*fire_authentication)(const wchar_t*, const wchar_t*, int*) = nullptr;
    void (*last_html)(wchar_t*, int) = nullptr;

    bool load(HMODULE module) {
        bool all = module != nullptr;
        auto get = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(
                reinterpret_cast<void*>(::GetProcAddress(module, name)));
            all = all && fn != nullptr;
        };
        get(fire_script_dialog, "FakeWv2_FireScriptDialog");
        get(fire_permission, "FakeWv2_FirePermissionRequested");
        get(fire_process_failed, "FakeWv2_FireProcessFailed");
        get(fire_authentication, "FakeWv2_FireBasicAuthentication");
        get(last_html, "FakeWv2_LastHtml");
        return all;
    }
    std::wstring html() const {
        std::wstring text(65536, L'\0');
        last_html(text.data(), static_cast<int>(text.size()));
        text.resize(wcslen(text.c_str()));
        return text;
    }
};

// Main-frame navigations that end (NavigationCompleted) and documents that
// begin to arrive (ContentLoading).
struct FakeLoads {
    HRESULT (*fire_completed)(int, int) = nullptr;
    HRESULT (*fire_content_loading)() = nullptr;
    // The network list manager's connectivity events.
    HRESULT (*install_network_list)(int) = nullptr;
    HRESULT (*fire_connectivity)(int) = nullptr;
    int (*connectivity_sinks)() = nullptr;

    bool load(HMODULE module) {
        bool all = module != nullptr;
        auto get = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(
                reinterpret_cast<void*>(::GetProcAddress(module, name)));
            all = all && fn != nullptr;
        };
        get(fire_completed, "FakeWv2_FireNavigationCompleted");
        get(fire_content_loading, "FakeWv2_FireContentLoading");
        get(install_network_list, "FakeWv2_InstallNetworkList");
        get(fire_connectivity, "FakeWv2_FireConnectivityChanged");
        get(connectivity_sinks, "FakeWv2_ConnectivitySinks");
        return all;
    }
};

// The fake loader beside the test program, loaded once.
inline FakeRuntime& fake_beside() {
    static FakeRuntime runtime = [] {
        FakeRuntime r;
        const std::wstring path = path_from_utf8(executable_folder()).wstring() + L"\\WebView2Loader.dll";
        EXPECT_TRUE(r.load(path)) << "the fake loader is not beside the test program";
        return r;
    }();
    return runtime;
}

// The fake beside the test program as each test of a window or view starts
// from: an installed runtime the program takes, environments and controllers
// that are made (with options), and an empty call log.
inline void reset_fake_beside() {
    FakeRuntime& fake = fake_beside();
    fake.clear_log();
    fake.set_runtime(L"120.0.2210.91");
    fake.offer_controller_options(1);
    fake.fail_environment(S_OK);
    fake.fail_controller(S_OK);
}

inline FakeEvents& fake_events() {
    static FakeEvents events = [] {
        FakeEvents e;
        EXPECT_TRUE(e.load(fake_beside().module)) << "the fake lacks its event exports";
        return e;
    }();
    return events;
}

// A dialog titled `title` on screen (made, filled and shown), waited for up
// to `timeout`; null when none came.
inline HWND wait_for_dialog(const std::wstring& title,
                            std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        HWND dialog = ::FindWindowW(L"#32770", title.c_str());
        if (dialog && ::IsWindowVisible(dialog)) return dialog;
        ::Sleep(20);
    }
    return nullptr;
}

}  // namespace orv::shell::win32::testing
