// The missing-runtime dialog's texts, and its refusal in a process without
// the side-by-side manifest (this test program has none; the process tests
// in missing_runtime_test.py show the dialog from a probe that has it).
// Attacks: a changed message, title or link; a link whose target and text
// differ; a task dialog taken from the version 5 common controls, which
// Wine's comctl32 v5 would happily show, instead of a clear refusal.
#include "shell/win32/missing_runtime_win32.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace orv::shell::win32 {
namespace {

TEST(MissingRuntime, TheErrorThatFailsTheWebView) {
    EXPECT_EQ(kMissingRuntimeError, "Could not find the webview runtime, make sure it is installed");
    EXPECT_EQ(report_missing_runtime().message, "Could not find the webview runtime, make sure it is installed");
}

TEST(MissingRuntime, TheDialogsTitleAndContent) {
    EXPECT_EQ(kMissingRuntimeTitle, L"Error");
    const std::wstring page(kRuntimeDownloadPage);
    EXPECT_EQ(page.rfind(L"https://developer.microsoft.com/", 0), 0u) << "not Microsoft's page";
    EXPECT_NE(page.find(L"webview2"), std::wstring::npos);
    // The link's target and its visible text are both the address.
    EXPECT_EQ(missing_runtime_dialog_content(),
              L"Could not find the WebView2 Runtime.\n\n"
              L"Make sure it is installed or download it from <a href=\"" + page + L"\">" + page + L"</a>\n\n"
              L"You may have it installed on another user account, but it is not available for this one.\n");
}

TEST(MissingRuntime, TheCommonControlsVersionOfASideBySidePath) {
    using V = CommonControlsVersion;
    const struct {
        const wchar_t* path;
        std::optional<V> version;
    } cases[] = {
        // Windows' and Wine's folders of the Common Controls 6 assembly.
        {L"C:\\Windows\\WinSxS\\amd64_microsoft.windows.common-controls_6595b64144ccf1df_6.0.19041.4355_none_"
         L"60b8b5b2e2a7a2f6\\comctl32.dll",
         V{6, 0, 19041}},
        {L"C:\\windows\\winsxs\\amd64_microsoft.windows.common-controls_6595b64144ccf1df_6.0.2600.2982_none_"
         L"deadbeef\\comctl32.dll",
         V{6, 0, 2600}},
        {L"C:\\Windows\\WinSxS\\x86_microsoft.windows.common-controls_6595b64144ccf1df_5.82.19041.4355_none_"
         L"c4f50889467f081d\\comctl32.dll",
         V{5, 82, 19041}},
        // Not from the store, not the assembly, not the DLL, or a broken version.
        {L"C:\\windows\\system32\\comctl32.dll", std::nullopt},
        {L"C:\\windows\\winsxs\\amd64_microsoft.windows.gdiplus_6595b64144ccf1df_1.1.7601.0_none_x\\comctl32.dll",
         std::nullopt},
        {L"C:\\app\\amd64_microsoft.windows.common-controls_6595b64144ccf1df_6.0.1.2_none_x\\comctl32.dll",
         std::nullopt},
        {L"C:\\windows\\winsxs\\amd64_microsoft.windows.common-controls_6595b64144ccf1df_6.0.1.2_none_x\\"
         L"comctl32.dll.mui",
         std::nullopt},
        {L"C:\\windows\\winsxs\\amd64_microsoft.windows.common-controls_6595b64144ccf1df_6.0.x.2_none_x\\"
         L"comctl32.dll",
         std::nullopt},
        {L"C:\\windows\\winsxs\\amd64_microsoft.windows.common-controls_6595b64144ccf1df_6.0.1_none_x\\comctl32.dll",
         std::nullopt},
        {L"comctl32.dll", std::nullopt},
        {L"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto version = side_by_side_common_controls_version(c.path);
        EXPECT_EQ(version.has_value(), c.version.has_value()) << testing::PrintToString(std::wstring(c.path));
        if (version && c.version) {
            EXPECT_TRUE(*version == *c.version) << testing::PrintToString(std::wstring(c.path));
        }
    }
}

TEST(MissingRuntime, WithoutTheManifestTheCommonControlsAreVersion5) {
    const auto version = loaded_common_controls_version();
    ASSERT_TRUE(version.has_value()) << version.error().message;
    EXPECT_EQ(version->major, 5u);
}

// Closes a dialog titled "Error" of this process that should never have been
// shown, so that a broken refusal fails the test instead of hanging it.
class DialogWatchdog {
public:
    DialogWatchdog()
        : thread_([this] {
              const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
              while (!done_ && std::chrono::steady_clock::now() < until) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(100));
              }
              while (!done_) {
                  if (HWND shown = ::FindWindowW(nullptr, L"Error")) ::PostMessageW(shown, WM_CLOSE, 0, 0);
                  std::this_thread::sleep_for(std::chrono::milliseconds(200));
              }
          }) {}
    ~DialogWatchdog() {
        done_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

TEST(MissingRuntime, WithoutTheManifestTheDialogIsRefusedClearly) {
    const DialogWatchdog watchdog;
    const auto shown = show_missing_runtime_dialog();
    ASSERT_FALSE(shown.has_value()) << "a task dialog was shown from the version 5 common controls";
    EXPECT_NE(shown.error().message.find("version 6 of the common controls"), std::string::npos)
        << shown.error().message;
    EXPECT_NE(shown.error().message.find("version 5."), std::string::npos) << shown.error().message;
    EXPECT_NE(shown.error().message.find("side-by-side manifest"), std::string::npos) << shown.error().message;
}

}  // namespace
}  // namespace orv::shell::win32
