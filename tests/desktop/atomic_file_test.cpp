/*
 * Checks that write_file_atomically either puts the whole new content in place or reports an error
 * and leaves what was there untouched. Each test works in a TempFolder of its own, and many list
 * the folder afterwards, because a forgotten temporary file shows up there as an extra name. The
 * POSIX part adds permissions, a write that fails midway, symbolic links and the removal of
 * temporary files from earlier saves. Those tests arrange the folder, save, and compare the disk
 * with what they arranged.
 */
#include "desktop/atomic_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

namespace orv::desktop {
namespace {

namespace fs = std::filesystem;

// A folder under the system's temporary folder, removed with its content.
class TempFolder {
public:
    TempFolder() {
        // Random numbers in the name keep test processes that run at the same time out of each
        // other's folders.
        std::random_device random;
        path_ = fs::temp_directory_path() / ("orv-atomic-file-test-" + std::to_string(random()) +
                                             std::to_string(random()));
        fs::create_directories(path_);
    }
    ~TempFolder() {
        // With an error_code, remove_all reports a file system error there and does not throw it;
        // an exception leaving a destructor would end the program.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::string read_text(const fs::path& path) {
    // Binary mode stops Windows from translating line ends, so the text compared is the bytes on
    // disk.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // A directory iterator gives its entries in no set order, while the callers compare with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WriteFileAtomically, CreatesAndReplacesTheFile) {
    TempFolder temp;
    const fs::path file = temp.path() / "state.json";
    // The order matters: "short" after a longer text shows that no tail of the old content
    // survives. The empty text must still leave a file, and 3 << 20 makes one of 3 MiB.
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
    // A regular file stands where a folder is needed, so "config/app" cannot be created below it.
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
    // The one name left is the folder in the way, so the failed save has removed its temporary
    // file.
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
    // The mask drops the file type bits; 0600 lets the owner read and write and gives group and
    // others nothing.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Lowers the largest file size this process may write, so that a write fails
// halfway (even for root), and puts everything back afterwards.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // Writing past the limit raises SIGXFSZ, which by default ends the process. With the
        // signal ignored, the write fails with an error that the caller can report.
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        // Only the soft limit goes down. A process without privileges could not raise the hard
        // limit again, and the destructor could not restore it.
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // The limit is lifted before the old handler returns, so no write can meet the low limit while
    // the signal is able to end the process.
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
    // Declared outside the inner scope so that the result outlives the limit: the checks below,
    // and any output they cause, run with the old limit back in force.
    Result<> written;
    {
        // The save needs 100000 bytes and may write 4096, so it fails after it has begun.
        const FileSizeLimit limit(4096);
        written = write_file_atomically(file.string(), std::string(100000, 'n'));
    }
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().message.find("cannot write"), std::string::npos) << written.error().message;
    EXPECT_EQ(read_text(file), "old content");
    EXPECT_EQ(names_in(temp.path()), std::vector<std::string>{"state.json"});
}

TEST(WriteFileAtomically, ReplacesTheTargetOfALinkAndKeepsTheLink) {
    // A user may keep the file elsewhere (a dotfiles folder) and link to it.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // link -> what it points at, made in order
        std::string target;                                      // where the content must land
    };
    const std::vector<Case> cases = {
        {"absolute link", {{"state.json", "@/elsewhere/real.json"}}, "elsewhere/real.json"},
        {"relative link", {{"state.json", "../here/elsewhere/real.json"}}, "elsewhere/real.json"},
        {"chain of links", {{"state.json", "middle.json"}, {"middle.json", "elsewhere/real.json"}}, "elsewhere/real.json"},
        {"dangling link", {{"state.json", "elsewhere/not-yet.json"}}, "elsewhere/not-yet.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder temp;
        const fs::path here = temp.path() / "here";
        fs::create_directories(here / "elsewhere");
        write_text(here / "elsewhere" / "real.json", "old content");
        for (const auto& [link, points_at] : c.links) {
            // A leading "@" stands for the absolute path of the folder "here". Any other text goes
            // into the link unchanged, and the system resolves it from the folder that holds the
            // link, not from the current folder.
            const fs::path to = points_at[0] == '@' ? fs::path(here.string() + points_at.substr(1)) : fs::path(points_at);
            // A link may point at something that does not exist yet: the chain makes "state.json"
            // before "middle.json", and the dangling case never makes its target.
            fs::create_symlink(to, here / link);
        }
        ASSERT_TRUE(write_file_atomically((here / "state.json").string(), "new content"));
        // A rename onto "state.json" itself would have put a regular file in the link's place.
        for (const auto& [link, points_at] : c.links) EXPECT_TRUE(fs::is_symlink(here / link)) << link;
        EXPECT_EQ(read_text(here / c.target), "new content");
        EXPECT_EQ(read_text(here / "state.json"), "new content");
        std::vector<std::string> left = names_in(here / "elsewhere");
        // "real.json" is made in all cases, so a save to "not-yet.json" leaves two files in the
        // folder and the other saves leave one.
        EXPECT_EQ(left.size(), c.target == "elsewhere/real.json" ? 1u : 2u) << "a temporary file was left";
    }
}

TEST(WriteFileAtomically, ALinkLoopFailsAndChangesNothing) {
    TempFolder temp;
    // Each link points at the other, so following them never arrives at a file to replace.
    fs::create_symlink("b", temp.path() / "a");
    fs::create_symlink("a", temp.path() / "b");
    EXPECT_FALSE(write_file_atomically((temp.path() / "a").string(), "new"));
    EXPECT_TRUE(fs::is_symlink(temp.path() / "a"));
    EXPECT_TRUE(fs::is_symlink(temp.path() / "b"));
    EXPECT_EQ(names_in(temp.path()), (std::vector<std::string>{"a", "b"}));
}

// A file left where a save puts its temporary file, as a save killed before
// its rename leaves it.
struct Leftover {
    std::string name;
    int age_seconds = 3600;
    bool held = false;  // a save that is still running holds it locked
};

TEST(WriteFileAtomically, RemovesTemporaryFilesThatDeadSavesLeftBehind) {
    // Only our own temporary names (".state.json." and six letters or digits),
    // only regular files, never one a running save holds locked, and never one
    // that was changed a moment ago (a save that does not lock, as older
    // builds did, has written and renamed its file long before).
    struct Case {
        Leftover file;
        bool removed;
    };
    const std::vector<Case> cases = {
        {{".state.json.Ab12Cd"}, true},
        {{".state.json.zzzzzz"}, true},
        {{".state.json.Hd12Cd", 3600, true}, false},  // a save in progress
        {{".state.json.Xy98Zw", 5}, false},           // written seconds ago
        {{".state.json.Ab12C"}, false},               // five characters
        {{".state.json.Ab12Cde"}, false},             // seven
        {{".state.json.Ab-2Cd"}, false},              // not a letter or digit
        {{"state.json.Ab12Cd"}, false},               // no leading dot
        {{".other.json.Ab12Cd"}, false},              // another file's
        {{".state.json.tmp"}, false},
    };
    TempFolder temp;
    const fs::path target = temp.path() / "state.json";
    std::vector<int> locks;
    for (const Case& c : cases) {
        const fs::path path = temp.path() / c.file.name;
        if (fs::exists(path)) continue;
        write_text(path, "half a save");
        const auto when = fs::file_time_type::clock::now() - std::chrono::seconds(c.file.age_seconds);
        // Writing the file set its time to now, so the age is applied afterwards: an hour back by
        // default, five seconds for the fresh one.
        fs::last_write_time(path, when);
        if (c.file.held) {
            // A flock lock belongs to the open file, not to the process. A save in this same
            // process that opens the path again therefore finds it locked, just as it would if
            // another program held it.
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_EQ(::flock(fd, LOCK_EX), 0);
            locks.push_back(fd);
        }
    }
    ASSERT_TRUE(write_file_atomically(target.string(), "{}"));
    // The descriptors stay open until the save is over, because closing them drops the locks.
    for (int fd : locks) ::close(fd);
    for (const Case& c : cases) {
        if (c.file.held || !c.removed) {
            EXPECT_TRUE(fs::exists(temp.path() / c.file.name)) << c.file.name << " was removed";
        } else {
            EXPECT_FALSE(fs::exists(temp.path() / c.file.name)) << c.file.name << " was left";
        }
    }
    EXPECT_EQ(read_text(target), "{}");
}

TEST(WriteFileAtomically, LeavesOtherKindsOfFileUnderATemporaryNameAlone) {
    TempFolder temp;
    const fs::path link = temp.path() / ".state.json.Ln12ab";
    const fs::path folder = temp.path() / ".state.json.Dr12ab";
    const fs::path fifo = temp.path() / ".state.json.Ff12ab";
    write_text(temp.path() / "kept", "kept");
    fs::create_symlink(temp.path() / "kept", link);
    fs::create_directory(folder);
    // Opening a FIFO for reading normally waits for a writer, so a clean-up that opened it that
    // way would hang here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& p : {link, folder, fifo}) {
        const auto when = fs::file_time_type::clock::now() - std::chrono::hours(1);
        std::error_code ignored;
        fs::last_write_time(p, when, ignored);
    }
    ASSERT_TRUE(write_file_atomically((temp.path() / "state.json").string(), "{}"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_fifo(fifo));
    // This is the file the link points at: its content shows that nothing was done to it through
    // the link.
    EXPECT_EQ(read_text(temp.path() / "kept"), "kept");
}

#endif

}  // namespace
}  // namespace orv::desktop
