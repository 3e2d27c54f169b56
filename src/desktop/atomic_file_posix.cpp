#include "desktop/atomic_file.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/fd_posix.hpp"

namespace orv::desktop {
namespace {

unexpected<Error> system_failure(const std::string& what, const std::string& path, int error) {
    return unexpected<Error>(Error{what + " " + path + ": " + std::generic_category().message(error)});
}

// A temporary file that is removed when it goes out of scope, unless it has
// been renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!placed_) ::unlink(path_.c_str());
    }

    const std::string& path() const noexcept { return path_; }
    void placed() noexcept { placed_ = true; }

private:
    std::string path_;
    bool placed_ = false;
};

// The file that `path` stands for: the end of its chain of symbolic links,
// or `path` itself when it is no link (or does not exist yet). Replacing the
// link itself would cut it off from the file the user keeps elsewhere.
Result<std::filesystem::path> final_target(const std::filesystem::path& path) {
    constexpr int kMostLinks = 40;  // as the kernel allows (ELOOP)
    std::filesystem::path current = path;
    for (int i = 0; i < kMostLinks; ++i) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, error))) return current;
        const std::filesystem::path next = std::filesystem::read_symlink(current, error);
        if (error) return system_failure("cannot read the link", current.string(), error.value());
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return system_failure("cannot follow the links of", path.string(), ELOOP);
}

// Temporary files are named "." + the target's name + "." + six letters or
// digits (mkostemp). A save holds an exclusive flock on its temporary file
// while it writes and flushes it, and the kernel drops that lock when the
// process dies.
constexpr std::string_view kTemporarySuffix = ".XXXXXX";

bool is_temporary_name_of(std::string_view name, std::string_view target_name) {
    const std::size_t random = 1 + target_name.size() + 1;
    if (name.size() != random + 6 || name[0] != '.' || name.substr(1, target_name.size()) != target_name ||
        name[random - 1] != '.') {
        return false;
    }
    for (const char c : name.substr(random)) {
        const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alphanumeric) return false;
    }
    return true;
}

// A temporary file left by a save that was killed before its rename: removed
// when it is a regular file of this user's that nobody holds locked and that
// has not changed for a while. The lock spares a save that is still writing,
// however long its flush takes; the age spares the moment between a save's
// creating its file and locking it, and between its closing and renaming it,
// and a save that takes no lock at all (as older builds did). Anything that
// cannot be examined is left alone.
constexpr std::chrono::seconds kStaleAfter{60};

void remove_if_stale(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    Fd file(fd);
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid()) return;
    const auto changed = std::chrono::system_clock::from_time_t(opened.st_mtim.tv_sec);
    if (std::chrono::system_clock::now() - changed < kStaleAfter) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return;  // a save is writing it
    // Still the same file under that name (not renamed into place meanwhile).
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0 || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) return;
    ::unlink(path.c_str());
}

void remove_stale_temporaries(const std::filesystem::path& target) {
    const std::string target_name = target.filename().string();
    std::error_code error;
    std::filesystem::directory_iterator entries(target.parent_path().empty() ? "." : target.parent_path(), error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (is_temporary_name_of(entries->path().filename().string(), target_name)) remove_if_stale(entries->path());
    }
}

Result<> create_folder_of(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path();
    if (folder.empty()) return {};
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return system_failure("cannot create the folder", folder.string(), error.value());
    return {};
}

// Writes everything, going on after partial and interrupted writes.
Result<> write_all(int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return system_failure("cannot write", path, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Result<> flush_to_disk(int fd, const std::string& path) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return system_failure("cannot flush", path, errno);
    }
    return {};
}

}  // namespace

Result<> write_file_atomically(const std::string& path, std::string_view bytes) {
    const auto resolved = final_target(std::filesystem::path(path));
    if (!resolved) return unexpected<Error>(resolved.error());
    const std::filesystem::path& target = *resolved;
    if (auto created = create_folder_of(target); !created) return created;
    remove_stale_temporaries(target);

    // A unique name beside the target, created exclusively with mode 0600
    // and locked while it is written.
    std::string leaf = ".";
    leaf.append(target.filename().string()).append(kTemporarySuffix);
    std::string name = (target.parent_path() / leaf).string();
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return system_failure("cannot create a temporary file for", path, errno);
    TemporaryFile temporary(std::move(name));
    Fd file(fd);
    // Nobody else locks a file this new (see remove_if_stale): never wait.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return system_failure("cannot lock", temporary.path(), errno);

    if (auto written = write_all(file.get(), bytes, temporary.path()); !written) return written;
    if (auto flushed = flush_to_disk(file.get(), temporary.path()); !flushed) return flushed;
    if (const int error = file.close(); error != 0) return system_failure("cannot close", temporary.path(), error);
    if (::rename(temporary.path().c_str(), target.c_str()) != 0) {
        return system_failure("cannot replace", target.string(), errno);
    }
    temporary.placed();
    return {};
}

Result<> read_regular_file(const std::string& path, std::size_t piece_size, const PieceReader& read) {
    // O_NONBLOCK: opening a FIFO returns at once instead of waiting for a
    // writer; it is then refused below. Reads of a regular file ignore it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return system_failure("cannot open", path, errno);
    Fd file(fd);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return system_failure("cannot examine", path, errno);
    if (!S_ISREG(info.st_mode)) return fail(path + " is not a regular file");

    std::vector<char> buffer(piece_size);
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return system_failure("cannot read", path, errno);
        }
        if (!read(std::string_view(buffer.data(), static_cast<std::size_t>(n))) || n == 0) return {};
    }
}

}  // namespace orv::desktop
