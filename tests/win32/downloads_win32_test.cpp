// Downloads on the WebView2 engine, against a fake runtime that lets go of a
// download's operation once the starting event is over, as the engine does
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2_4#add_downloadstarting),
// and writes over whatever is at the destination it is given.
#include "base/windows_win32.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/paths.hpp"
#include "base/wide_win32.hpp"
#include "tests/win32/view_fixture_win32.hpp"

namespace orv::shell::win32 {
namespace {

using namespace win32::testing;
namespace fs = std::filesystem;

struct Started {
    int cancelled = -1;
    int handled = -1;
    std::wstring result;
};

Started start(const wchar_t* uri, const std::wstring& proposed) {
    Started run;
    std::wstring result(1024, L'\0');
    EXPECT_EQ(fake_beside().fire_download(uri, proposed.c_str(), L"", &run.cancelled, &run.handled, result.data(),
                                        static_cast<int>(result.size())),
              S_OK);
    run.result = result.c_str();
    return run;
}

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class DownloadTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        fs::create_directories(folder);
        on_download = [this](DownloadEvent& event) {
            events.push_back(event);
            if (auto* requested = std::get_if<DownloadRequested>(&event)) {
                requested->destination = path_to_utf8(folder / chosen);
                if (taken_meanwhile) std::ofstream(folder / chosen, std::ios::binary) << "someone else's";
            }
            return true;
        };
    }

    const fs::path folder = fs::temp_directory_path() / "orv-download-test";
    std::string chosen = "report.pdf";
    bool taken_meanwhile = false;  // another program makes the chosen file before the engine writes
    std::vector<DownloadEvent> events;
};

// Attacks a download the engine stops reporting: the operation and its state
// handler are held until the download ends (the end is heard), and let go
// then.
TEST_F(DownloadTest, AStartedDownloadIsHeldUntilItEnds) {
    create_ok();
    const Started run = start(L"https://app.orvan.test/files/report.pdf", (folder / "engine.pdf").wstring());
    EXPECT_EQ(run.cancelled, 0);
    EXPECT_EQ(run.handled, 1);
    EXPECT_EQ(fs::path(run.result), folder / "report.pdf");
    EXPECT_EQ(refusals().download_held(), 1) << "nobody holds the download's operation";

    ASSERT_EQ(fake_beside().finish_download(2, 0), S_OK) << "the download's end reached nobody";
    ASSERT_EQ(events.size(), 2u);
    const auto& finished = std::get<DownloadFinished>(events[1]);
    EXPECT_TRUE(finished.success);
    EXPECT_EQ(finished.path, std::optional<std::string>(path_to_utf8(folder / "report.pdf")));
    EXPECT_TRUE(fake_beside().logged("DownloadOperation.remove_StateChanged"));
    EXPECT_EQ(refusals().download_held(), 0) << "the operation outlived its download";
}

// Attacks the time between the hook's choice of a free name and the engine's
// write, in which another program may take the name: the destination is made
// new and empty before the engine is given it (there, while the download
// runs), and a name taken meanwhile ends the download rather than being
// written over; the hook hears that it failed.
TEST_F(DownloadTest, TheChosenNameIsReservedAndNeverWrittenOver) {
    create_ok();
    Started run = start(L"https://app.orvan.test/files/report.pdf", (folder / "engine.pdf").wstring());
    EXPECT_EQ(run.cancelled, 0);
    EXPECT_TRUE(fs::is_regular_file(folder / "report.pdf")) << "the chosen name was not reserved";
    ASSERT_EQ(fake_beside().finish_download(2, 0), S_OK);

    events.clear();
    chosen = "data.csv";
    taken_meanwhile = true;
    run = start(L"https://app.orvan.test/files/data.csv", (folder / "engine.csv").wstring());
    EXPECT_EQ(run.cancelled, 1);
    EXPECT_EQ(run.handled, 0);
    EXPECT_EQ(contents(folder / "data.csv"), "someone else's");
    ASSERT_EQ(events.size(), 2u);
    const auto& finished = std::get<DownloadFinished>(events[1]);
    EXPECT_FALSE(finished.success);
    EXPECT_NE(finished.error.find("exists"), std::string::npos) << finished.error;
}

// Attacks what an unfinished download leaves: its reserved file, still empty,
// goes when the download is interrupted; a destination that cannot be made
// ends the download at once.
TEST_F(DownloadTest, AnInterruptedDownloadLeavesNoEmptyFile) {
    create_ok();
    chosen = "big.iso";
    const Started run = start(L"https://app.orvan.test/files/big.iso", (folder / "engine.iso").wstring());
    EXPECT_EQ(run.cancelled, 0);
    ASSERT_EQ(fake_beside().finish_download(1, 12), S_OK);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(std::get<DownloadFinished>(events[1]).error, "network failed");
    EXPECT_FALSE(fs::exists(folder / "big.iso"));

    events.clear();
    chosen = "missing\\folder\\x.bin";
    const Started nowhere = start(L"https://app.orvan.test/files/x.bin", (folder / "engine.bin").wstring());
    EXPECT_EQ(nowhere.cancelled, 1);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_FALSE(std::get<DownloadFinished>(events[1]).success);
}

}  // namespace
}  // namespace orv::shell::win32
