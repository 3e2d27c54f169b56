#include "desktop/opener.hpp"
#include "desktop/opener_queue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/windows_win32.hpp"

namespace orv::desktop {
namespace {

// The recorder, built beside this test.
std::filesystem::path recorder() {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(self).parent_path() / "url_recorder_win32.exe";
}

class OpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        record = std::filesystem::temp_directory_path() /
                 ("orv-opener-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove(record);
        ::SetEnvironmentVariableW(L"ORV_RECORDER_FILE", record.wstring().c_str());
    }
    void TearDown() override { std::filesystem::remove(record); }

    // The lines the recorder wrote, once it has written `count` of them.
    std::string recorded(std::size_t count) const {
        for (int i = 0; i < 200; ++i) {
            std::ifstream in(record, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            const std::string lines = text.str();
            if (static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n')) >= count) return lines;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "(nothing recorded)";
    }

    std::filesystem::path record;
};

// The default program of an address's scheme is not tested here: Wine's
// shell, run without a display as these tests are, fails every URL with
// "Invalid window handle", and with one it blocks in its DDE conversation.
// What reaches the user's program is the named-program path below, which
// makes the same call with the program as the file.

// Attacks: an address with quotes and spaces handed to a named program must
// arrive as that one argument, not as arguments of its own.
TEST_F(OpenerTest, ANamedProgramGetsTheAddressAsOneArgument) {
    const std::string address = "x:a\" --evil \"b c\\\\";
    ASSERT_TRUE(DesktopOpener().open_external(address, recorder().string()));
    EXPECT_EQ(recorded(1), address + "\n");
}

// Attacks: a refusal of the shell reported as success, or thrown.
TEST_F(OpenerTest, AFailureComesBackAsAnErrorValueNamingTheAddress) {
    auto opened = DesktopOpener().open_external("orvan-no-such-scheme:x", std::nullopt);
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().message.find("orvan-no-such-scheme:x"), std::string::npos) << opened.error().message;
}

// Attacks: the shell call failing off the window's thread (no apartment on
// the worker), and a failure there lost instead of written as its one line.
TEST_F(OpenerTest, TheQueuedOpenerMakesTheSameCallsOnItsWorker) {
    DesktopOpener direct;
    std::mutex lock;
    std::vector<std::string> lines;
    QueuedOpener queued(direct, kOpenerBacklog, [&](std::string_view line) {
        const std::lock_guard guard(lock);
        lines.emplace_back(line);
    });
    const std::string address = "x:queued \"argument\"";
    ASSERT_TRUE(queued.open_external(address, recorder().string()));
    ASSERT_TRUE(queued.open_external("orvan-no-such-scheme:y", std::nullopt));
    queued.close();
    EXPECT_EQ(recorded(1), address + "\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("opener: could not open orvan-no-such-scheme:y: ", 0), 0u) << lines[0];
}

}  // namespace
}  // namespace orv::desktop
