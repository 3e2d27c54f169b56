#include "desktop/atomic_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#endif

namespace orv::desktop {
namespace {

namespace fs = std::filesystem;

// A folder under the system's temporary folder, removed with its content.
class TempFolder {
public:
    TempFolder() {
        std::random_device random;
        path_ = fs::temp_directory_path() / ("orv-atomic-file-test-" + std::to_string(random()) +
                                             std::to_string(random()));
        fs::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WriteFileAtomically, CreatesAndReplacesTheFile) {
    TempFolder temp;
    const fs::path file = temp.path() / "state.json";
    const std::vector<std::string> contents = {"first content, rather long", "short", "", std::string(3 << 20, 'x')};
    for (const std::string& content : contents) {
        ASSERT_TRUE(write_file_atomically(file.string(), content));
        EXPECT_EQ(read_text(file), content);
        EXPECT_EQ(names_in(temp.path()), std::vector<std::string>{"state.json"});  // no temporary left
    }
}

TEST(WriteFileAtomically, CreatesMissingFolders) {
    TempFolder temp;
    const fs::path file = temp.path() / "a" / "b" / "c" / ".window-state.json";
    ASSERT_TRUE(write_file_atomically(file.string(), "{}"));
    EXPECT_EQ(read_text(file), "{}");
}

TEST(WriteFileAtomically, FailsWhenTheFolderCannotBeCreated) {
    TempFolder temp;
    const fs::path in_the_way = temp.path() / "config";
    write_text(in_the_way, "old content");
    const auto written = write_file_atomically((in_the_way / "app" / "state.json").string(), "new");
    ASSERT_FALSE(written);
    EXPECT_FALSE(written.error().message.empty());
    EXPECT_EQ(read_text(in_the_way), "old content");
    EXPECT_EQ(names_in(temp.path()), std::vector<std::string>{"config"});
}

TEST(WriteFileAtomically, FailsWhenTheTargetCannotBeReplacedAndCleansUp) {
    TempFolder temp;
    const fs::path target = temp.path() / "state.json";
    fs::create_directories(target);  // a folder with content stands where the file should go
    write_text(target / "inside", "kept");
    const auto written = write_file_atomically(target.string(), "new");
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().message.find(target.string()), std::string::npos);
    EXPECT_EQ(names_in(temp.path()), std::vector<std::string>{"state.json"});
    EXPECT_EQ(read_text(target / "inside"), "kept");
}

#ifndef _WIN32

TEST(WriteFileAtomically, CreatesTheFileForItsOwnerOnly) {
    TempFolder temp;
    const fs::path file = temp.path() / "state.json";
    ASSERT_TRUE(write_file_atomically(file.string(), "{}"));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Lowers the largest file size this process may write, so that a write fails
// halfway (even for root), and puts everything back afterwards.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_handler_);
    }

private:
    rlimit saved_{};
    void (*previous_handler_)(int) = nullptr;
};

TEST(WriteFileAtomically, AFailedWriteLeavesTheOldFileIntact) {
    TempFolder temp;
    const fs::path file = temp.path() / "state.json";
    write_text(file, "old content");
    Result<> written;
    {
        const FileSizeLimit limit(4096);
        written = write_file_atomically(file.string(), std::string(100000, 'n'));
    }
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().message.find("cannot write"), std::string::npos) << written.error().message;
    EXPECT_EQ(read_text(file), "old content");
    EXPECT_EQ(names_in(temp.path()), std::vector<std::string>{"state.json"});
}

#endif

}  // namespace
}  // namespace orv::desktop
