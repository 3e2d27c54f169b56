// The window's notices on Win32 (notices_win32.cpp), around a view on the fake
// runtime: downloads that the fake finishes or interrupts as the engine does,
// told in the strip over the page, which never takes the focus and merges a
// flood into one notice.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/paths.hpp"
#include "base/wide_win32.hpp"
#include "base/windows_win32.hpp"
#include "shell/app.hpp"
#include "shell/win32/backend_win32.hpp"
#include "tests/win32/fake_runtime_win32.hpp"

namespace orv::shell::win32::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const wchar_t* kTitle = L"Orvanel notices test";

class NoticeTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_NE(fake_beside().module, nullptr);
        reset_fake_beside();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        fs::create_directories(folder);

        AppContext context;
        context.identifier = "com.orvan.noticetest";
        context.name = "OrvanelNoticeTest";
        auto built = Builder{}.build(std::move(context));
        ASSERT_TRUE(built) << built.error().message;
        app = std::move(*built);
        WindowDescription description;
        description.label = "main";
        description.url = "https://app.orvan.test/";
        description.title = "Orvanel notices test";
        description.inner_size = {800, 600};
        // As the program tells a download that ended: saved, with Open and
        // Show in folder, or not, with the engine's reason.
        description.on_download = [this](DownloadEvent& event) {
            if (auto* requested = std::get_if<DownloadRequested>(&event)) {
                requested->destination = path_to_utf8(folder / ("file-" + std::to_string(++serial) + ".bin"));
                return true;
            }
            const auto& finished = std::get<DownloadFinished>(event);
            const std::string name = finished.path ? path_to_utf8(path_from_utf8(*finished.path).filename()) : "?";
            if (!finished.success) {
                window->show_notice(save_failed_notice(name, finished.error));
            } else {
                window->show_notice(saved_notice(
                    name, [this, name] { pressed.push_back("open " + name); },
                    [this, name] { pressed.push_back("show " + name); }));
            }
            return true;
        };
        auto made = app->create_window(std::move(description));
        ASSERT_TRUE(made) << made.error().message;
        window = *made;
        ASSERT_TRUE(pump_until([] { return fake_beside().has_view() != 0; })) << "the view was never made";
        hwnd = ::FindWindowW(nullptr, kTitle);
        ASSERT_NE(hwnd, nullptr);
        ASSERT_TRUE(window->show());
        strip = ::FindWindowExW(hwnd, nullptr, kNoticeStripClass, nullptr);
        ASSERT_NE(strip, nullptr) << "the window has no notice strip";
    }
    void TearDown() override {
        app.reset();
        pump_pending();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // One download through the fake: started, then ended in `state` (2
    // completed, 1 interrupted for `reason`).
    void download(int state, int reason = 0) {
        int cancelled = -1;
        int handled = -1;
        std::wstring result(1024, L'\0');
        ASSERT_EQ(fake_beside().fire_download(L"https://app.orvan.test/files/x.bin", (folder / "engine.bin").c_str(),
                                            L"", &cancelled, &handled, result.data(), static_cast<int>(result.size())),
                  S_OK);
        ASSERT_EQ(cancelled, 0);
        ASSERT_EQ(handled, 1) << "the engine's own download panel would show";
        ASSERT_EQ(fake_beside().finish_download(state, reason), S_OK);
    }

    std::wstring text() const {
        wchar_t buffer[4096] = {};
        ::GetWindowTextW(strip, buffer, static_cast<int>(std::size(buffer)));
        return buffer;
    }
    bool shown() const { return ::IsWindowVisible(strip) != FALSE; }

    // A click where the user would make it, in the strip's own coordinates.
    void click(int x, int y) {
        const LPARAM at = MAKELPARAM(x, y);
        const LPARAM hit = MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN);
        EXPECT_EQ(::SendMessageW(strip, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(hwnd), hit), MA_NOACTIVATE);
        ::SendMessageW(strip, WM_LBUTTONDOWN, MK_LBUTTON, at);
        ::SendMessageW(strip, WM_LBUTTONUP, 0, at);
        pump_pending();
    }

    const fs::path folder = fs::temp_directory_path() / "orv-notice-test";
    int serial = 0;
    std::vector<std::string> pressed;
    std::unique_ptr<Application> app;
    Window* window = nullptr;
    HWND hwnd = nullptr;
    HWND strip = nullptr;
};

// The fake ends each download with StateChanged as the engine does
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/
// icorewebview2downloadoperation#add_statechanged).
TEST_F(NoticeTest, AFinishedAndAnInterruptedDownloadAreToldOverThePage) {
    EXPECT_FALSE(shown()) << "a notice before anything happened";
    download(2);
    ASSERT_TRUE(shown());
    EXPECT_EQ(text(), L"Saved to Downloads: file-1.bin");
    download(1, 12);
    EXPECT_EQ(text(), L"Saved to Downloads: file-1.bin\nCould not save file-2.bin: network failed");
    // Over the page: the engine's window is below it.
    EXPECT_EQ(::GetWindow(hwnd, GW_CHILD), strip) << "the strip is under another child of the window";
    RECT client{};
    RECT placed{};
    ::GetClientRect(hwnd, &client);
    ::GetWindowRect(strip, &placed);
    ::MapWindowPoints(HWND_DESKTOP, hwnd, reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_GT(placed.top, client.bottom / 2) << "not at the bottom edge";
    EXPECT_LE(placed.bottom, client.bottom);
    EXPECT_GT(placed.bottom - placed.top, 40);
}

// Attacks a strip that takes the keyboard focus from the page, is activated
// by a click, or holds controls of its own that could take it.
TEST_F(NoticeTest, TheStripNeverTakesTheFocus) {
    ::SetForegroundWindow(hwnd);
    ::SetFocus(hwnd);
    pump_pending();
    const HWND focused = ::GetFocus();
    download(2);
    pump_pending();
    EXPECT_EQ(::GetFocus(), focused) << "showing a notice moved the focus";
    EXPECT_NE(::GetWindowLongPtrW(strip, GWL_EXSTYLE) & WS_EX_NOACTIVATE, 0);
    EXPECT_EQ(::GetWindow(strip, GW_CHILD), nullptr) << "the strip has child controls";

    // The buttons, from the right: close, Show in folder, Open. A click on
    // each, found by sweeping the row's middle from the right; each press
    // dismisses the notice, and a new download brings one back.
    RECT r{};
    ::GetClientRect(strip, &r);
    const int middle = (r.bottom - r.top) / 2;
    std::vector<std::string> hits;
    std::size_t seen_pressed = 0;
    for (int x = r.right - 2; x > 0 && hits.size() < 3; x -= 3) {
        if (!shown()) download(2);
        ::GetClientRect(strip, &r);
        click(x, std::min<int>(middle, r.bottom - 1));
        if (shown() && pressed.size() == seen_pressed) continue;  // between buttons
        const std::string hit = pressed.size() > seen_pressed ? pressed.back().substr(0, 4) : "close";
        if (hits.empty() || hits.back() != hit) hits.push_back(hit);
        seen_pressed = pressed.size();
        EXPECT_FALSE(shown()) << "a pressed notice stayed";
        EXPECT_EQ(::GetFocus(), focused) << "pressing a button moved the focus";
    }
    EXPECT_EQ(hits, (std::vector<std::string>{"close", "show", "open"}));
}

// Attacks a page starting 200 downloads, burying the window under notices.
TEST_F(NoticeTest, AFloodOfDownloadsIsOneNotice) {
    for (int i = 0; i < 200; ++i) download(2);
    download(1, 12);
    EXPECT_EQ(text(), L"Saved 200 files to Downloads\nCould not save file-201.bin: network failed");
}

TEST_F(NoticeTest, ANoticeGoesByItself) {
    download(2);
    ASSERT_TRUE(shown());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(pump_until([&] { return !shown(); }, 15s)) << "the notice stayed";
    EXPECT_GE(std::chrono::steady_clock::now() - start, 3s) << "it went before it could be read";
    EXPECT_EQ(text(), L"");
}

}  // namespace
}  // namespace orv::shell::win32::testing
