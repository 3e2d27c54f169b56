// The hand-off between real processes: the probe (handoff_probe_win32.cpp,
// built beside this test) started as a first copy, then as later launches,
// all on this test's own desktop (test_desktop_win32.hpp), which this test's
// thread uses too so that it can find the probes' windows.
#include <gtest/gtest.h>

#include "base/windows_win32.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/file_handle_win32.hpp"
#include "base/wide_win32.hpp"
#include "single_instance/payload.hpp"
#include "test_desktop_win32.hpp"

namespace orv::single_instance {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using Clock = std::chrono::steady_clock;
using Fields = std::vector<std::string>;

constexpr UINT kHang = WM_APP + 1;  // the probe's: read no messages for wParam ms

std::filesystem::path this_folder() {
    std::wstring path(32768, L'\0');
    path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return std::filesystem::path(path).parent_path();
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<Fields> lines_of(const std::string& text) {
    std::vector<Fields> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        Fields fields;
        std::size_t start = 0;
        for (;;) {
            const std::size_t tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        lines.push_back(std::move(fields));
    }
    return lines;
}

// One probe process: its log, its standard error, its exit.
class Probe {
public:
    // Starts the probe for `app_id` with `command_line` (its first word is the
    // program name as the launch writes it) in `folder`.
    Probe(const std::string& app_id, const std::filesystem::path& files, const std::wstring& command_line,
          const std::filesystem::path& folder, std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
        static int count = 0;
        const std::wstring n = std::to_wstring(++count);
        log_ = files / (L"probe-" + n + L".log");
        errors_ = files / (L"probe-" + n + L".err");
        ::SetEnvironmentVariableW(L"ORV_PROBE_APP_ID", to_wide(app_id).c_str());
        ::SetEnvironmentVariableW(L"ORV_PROBE_LOG", log_.c_str());
        ::SetEnvironmentVariableW(L"ORV_PROBE_TIMEOUT_MS",
                                  timeout ? std::to_wstring(timeout->count()).c_str() : nullptr);

        SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
        const FileHandle error_file(::CreateFileW(errors_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        std::wstring desktop = testing::test_desktop_name();
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.lpDesktop = desktop.data();
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = error_file.get();
        startup.hStdError = error_file.get();
        const std::wstring program = (this_folder() / L"handoff_probe_win32.exe").wstring();
        std::wstring line = command_line;
        PROCESS_INFORMATION info{};
        started_ = ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                    folder.c_str(), &startup, &info);
        if (started_) {
            process_ = FileHandle(info.hProcess);
            FileHandle(info.hThread).close();
            pid_ = info.dwProcessId;
        }
    }

    bool started() const { return started_; }
    DWORD pid() const { return pid_; }

    // The exit status, once the probe has ended within `limit`.
    std::optional<DWORD> wait(std::chrono::milliseconds limit = 20s) const {
        if (::WaitForSingleObject(process_.get(), static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) return {};
        DWORD status = 0;
        ::GetExitCodeProcess(process_.get(), &status);
        return status;
    }

    std::vector<Fields> log() const { return lines_of(read_file(log_)); }

    // The lines of the log whose first field is `kind`.
    std::vector<Fields> log(const std::string& kind) const {
        std::vector<Fields> kept;
        for (Fields& fields : log()) {
            if (fields.front() == kind) kept.push_back(std::move(fields));
        }
        return kept;
    }

    std::string standard_error() const {
        std::string text = read_file(errors_);
        std::erase(text, '\r');
        return text;
    }

    // Waits until the probe has said it runs; its verdict.
    std::string running(std::chrono::milliseconds limit = 30s) const {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            for (const Fields& fields : log()) {
                if (fields.front().rfind("running ", 0) == 0) return fields.front().substr(8);
            }
            if (wait(0ms)) return "ended with " + std::to_string(*wait(0ms)) + ": " + standard_error();
            std::this_thread::sleep_for(20ms);
        }
        return "not running after " + std::to_string(limit.count()) + " ms";
    }

    void terminate() const { ::TerminateProcess(process_.get(), 9); }

private:
    bool started_ = false;
    FileHandle process_;
    DWORD pid_ = 0;
    std::filesystem::path log_;
    std::filesystem::path errors_;
};

// A first copy running for the test, with the windows it shows.
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testing::use_test_desktop()) << "no desktop of our own: " << ::GetLastError();
        static int count = 0;
        // Process ids come again under Wine: the time keeps the names apart
        // from an earlier run's.
        const std::wstring unique = std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                    std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(++count);
        app_id = "test.orvanel.process-" + from_wide(unique);
        files = std::filesystem::temp_directory_path() / (L"orv-si-" + unique);
        std::filesystem::create_directories(files);
        first.emplace(app_id, files, L"orvanel", files);
        ASSERT_TRUE(first->started());
        ASSERT_EQ(first->running(), "First") << first->standard_error();
        handoff_window = ::FindWindowW(to_wide(app_id + "-sic").c_str(), to_wide(app_id + "-siw").c_str());
        probe_window = ::FindWindowW(L"orv-probe", to_wide(app_id + " probe").c_str());
        ASSERT_NE(handoff_window, nullptr);
        ASSERT_NE(probe_window, nullptr);
    }

    void TearDown() override {
        if (first) {
            first->terminate();
            (void)first->wait(5s);
        }
        std::error_code ignored;
        std::filesystem::remove_all(files, ignored);
    }

    std::optional<Probe> first;
    std::string app_id;
    std::filesystem::path files;
    HWND handoff_window = nullptr;
    HWND probe_window = nullptr;
};

// A launch made while the first copy runs. Attacks: a payload that loses or
// reorders the folder, the program name as written or an argument, that
// quotes or escapes, that mangles text on its way to UTF-8 and back, a
// second copy that does not end with status 0 or says anything, one that ends
// before the first copy has handled its launch (the first copy's window must
// already be restored from its minimised state then), and a callback given
// something other than the application.
TEST_F(ProcessTest, ALaterLaunchHandsItsFolderAndCommandLineOverAndEndsWithStatus0) {
    const std::filesystem::path folder = files / L"w\u00F6rk";
    std::filesystem::create_directories(folder);
    const std::string folder_text = from_wide(folder.wstring());
    struct Case {
        std::wstring command_line;
        Fields arguments;
    };
    const std::vector<Case> cases = {
        {L"orvanel-as-typed \"a|b\" c", {"orvanel-as-typed", "a", "b", "c"}},
        {L"\"Z:\\some where\\orvanel.exe\"", {"Z:\\some where\\orvanel.exe"}},
        {L"orvanel \"\" \"x y\" caf\u00E9 \U0001F600|", {"orvanel", "", "x y", "caf\xC3\xA9", "\xF0\x9F\x98\x80", ""}},
    };
    ::ShowWindow(probe_window, SW_MINIMIZE);
    ASSERT_TRUE(::IsIconic(probe_window));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(from_wide(c.command_line));
        const Probe second(app_id, files, c.command_line, folder);
        ASSERT_TRUE(second.started());
        EXPECT_EQ(second.wait(), 0u);
        EXPECT_EQ(second.standard_error(), "");
        if (i == 0) {
            EXPECT_FALSE(::IsIconic(probe_window)) << "the second copy ended before its hand-off was handled";
        }
        const auto handoffs = first->log("handoff");
        ASSERT_EQ(handoffs.size(), i + 1);
        Fields expected = {"handoff", "app", folder_text};
        expected.insert(expected.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(handoffs.back(), expected);
    }
}

// Messages that others may send to the hand-off window. Attacks: a window
// made with other styles than the ones asked for or by another process than
// the first copy, a WM_COPYDATA of another kind that is acted on or answered
// FALSE, a payload without its zero byte that is taken, and a receiver that
// reads past cbData to find one.
TEST_F(ProcessTest, TheHandoffWindowIgnoresOtherMessagesAndRefusesBrokenPayloads) {
    const auto style = static_cast<DWORD>(::GetWindowLongW(handoff_window, GWL_STYLE));
    EXPECT_EQ(style & ~static_cast<DWORD>(WS_CLIPSIBLINGS), 0x90000000u);
    EXPECT_EQ(static_cast<DWORD>(::GetWindowLongW(handoff_window, GWL_EXSTYLE)),
              static_cast<DWORD>(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT));
    DWORD owner = 0;
    ::GetWindowThreadProcessId(handoff_window, &owner);
    EXPECT_EQ(owner, first->pid());

    struct Case {
        const char* what;
        ULONG_PTR tag;
        std::string bytes;
        DWORD size;
        LRESULT answer;
    };
    const std::string good = "C:\\from|a test|x\0"s;
    const std::vector<Case> cases = {
        {"another dwData", 7, good, static_cast<DWORD>(good.size()), TRUE},
        {"no zero byte", 1542, "C:\\from|nothing|ends"s, 20, FALSE},
        {"cbData short of the zero byte", 1542, good, 12, FALSE},
        {"a hand-off", 1542, good, static_cast<DWORD>(good.size()), TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string buffer = c.bytes;
        COPYDATASTRUCT copy{c.tag, c.size, buffer.data()};
        DWORD_PTR answer = 99;
        ASSERT_NE(::SendMessageTimeoutW(handoff_window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy),
                                        SMTO_ABORTIFHUNG, 5000, &answer),
                  0);
        EXPECT_EQ(static_cast<LRESULT>(answer), c.answer);
    }
    // Only the last one was taken.
    const auto handoffs = first->log("handoff");
    ASSERT_EQ(handoffs.size(), 1u);
    EXPECT_EQ(handoffs[0], (Fields{"handoff", "app", "C:\\from", "a test", "x"}));
}

// The startup ids a launch was given go with its hand-off, on Windows as on
// Linux (one payload for both), and reach the display before the window is
// brought forward. Attacks: ids that are dropped on the way (read only up to
// the text's zero byte, or cut at cbData), put on the display after the
// callback or never told complete, ids taken from a launch that had none, and
// fields that leak into the arguments.
TEST_F(ProcessTest, ALaterLaunchHandsOverItsStartupIdsBeforeTheWindowComesForward) {
    struct Case {
        const wchar_t* startup_id;
        const wchar_t* token;
        std::vector<Fields> expected;
    };
    const std::vector<Case> cases = {
        {L"launcher-42_TIME1234", L"tok-9", {{"startup", "launcher-42_TIME1234", "tok-9"},
                                              {"handoff", "app", "", "orvanel", "x"}, {"complete"}}},
        {nullptr, L"tok-only", {{"startup", "", "tok-only"}, {"handoff", "app", "", "orvanel", "x"}, {"complete"}}},
        {L"has space", nullptr, {{"handoff", "app", "", "orvanel", "x"}}},
        {nullptr, nullptr, {{"handoff", "app", "", "orvanel", "x"}}},
    };
    std::size_t seen = first->log().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token ? from_wide(c.token) : "no token");
        ::SetEnvironmentVariableW(L"DESKTOP_STARTUP_ID", c.startup_id);
        ::SetEnvironmentVariableW(L"XDG_ACTIVATION_TOKEN", c.token);
        const Probe second(app_id, files, L"orvanel x", files);
        ::SetEnvironmentVariableW(L"DESKTOP_STARTUP_ID", nullptr);
        ::SetEnvironmentVariableW(L"XDG_ACTIVATION_TOKEN", nullptr);
        ASSERT_TRUE(second.started());
        EXPECT_EQ(second.wait(), 0u);
        std::vector<Fields> lines = first->log();
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(seen));
        seen += lines.size();
        // The folder is the probe's own temporary one: not compared.
        for (Fields& fields : lines) {
            if (fields.size() > 2 && fields[0] == "handoff") fields[2].clear();
        }
        EXPECT_EQ(lines, c.expected);
    }
}

// A first copy that stops reading its messages. Attacks: a launch that waits
// past its bound for it, and one that waits the whole bound for a copy the
// system already sees hanging (a launch must not sit for 20 s each time).
TEST_F(ProcessTest, AFirstCopyThatHangsDoesNotHoldUpALaunch) {
    const auto hang_start = Clock::now();
    ASSERT_TRUE(::PostMessageW(probe_window, kHang, 60000, 0));

    auto start = Clock::now();
    const Probe bounded(app_id, files, L"orvanel", files, 1500ms);
    // Both limits leave a loaded machine room to start a Wine process and
    // still tell a launch that waits 20 s.
    EXPECT_EQ(bounded.wait(), 1u);
    EXPECT_LT(Clock::now() - start, 12s);
    EXPECT_EQ(bounded.standard_error(), "Orvanel is already running but did not answer within 1 s\n");

    // The system calls a thread hung once it has not read its messages for 5 s.
    std::this_thread::sleep_until(hang_start + 5500ms);
    start = Clock::now();
    const Probe later(app_id, files, L"orvanel", files);
    EXPECT_EQ(later.wait(), 1u);
    EXPECT_LT(Clock::now() - start, 12s) << "the launch waited for a copy that hangs";
    EXPECT_EQ(later.standard_error(), "Orvanel is already running but did not answer within 20 s\n");
    EXPECT_TRUE(first->log("handoff").empty());
}

// Attacks: an exit that leaves the mutex owned or the window behind (or not
// destroyed), so that the next launch hands over to nothing or runs beside
// a copy that is gone, and an exit that fails.
TEST_F(ProcessTest, OnceTheFirstCopyHasExitedTheNextLaunchIsFirst) {
    ASSERT_TRUE(::PostMessageW(probe_window, WM_CLOSE, 0, 0));
    EXPECT_EQ(first->wait(), 0u);
    ASSERT_EQ(first->log().back(), Fields{"exited"});
    EXPECT_FALSE(::IsWindow(handoff_window));

    const Probe next(app_id, files, L"orvanel", files);
    ASSERT_TRUE(next.started());
    EXPECT_EQ(next.running(), "First") << next.standard_error();
    next.terminate();
    (void)next.wait(5s);
}

}  // namespace
}  // namespace orv::single_instance
