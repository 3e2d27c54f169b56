#include "desktop/atomic_file.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

namespace orv::desktop {
namespace {

unexpected<Error> system_failure(const std::string& what, const std::string& path, int error) {
    return unexpected<Error>(Error{what + " " + path + ": " + std::generic_category().message(error)});
}

// An open file descriptor, closed when it goes out of scope unless close() has
// already been called (close's own result matters for a file just written).
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }

    int get() const noexcept { return fd_; }

    // Closes now; 0 or the error number.
    int close() noexcept {
        const int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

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
    const std::filesystem::path target(path);
    if (auto created = create_folder_of(target); !created) return created;

    // A unique name beside the target, created exclusively with mode 0600.
    std::string name = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return system_failure("cannot create a temporary file for", path, errno);
    TemporaryFile temporary(std::move(name));
    FileDescriptor file(fd);

    if (auto written = write_all(file.get(), bytes, temporary.path()); !written) return written;
    if (auto flushed = flush_to_disk(file.get(), temporary.path()); !flushed) return flushed;
    if (const int error = file.close(); error != 0) return system_failure("cannot close", temporary.path(), error);
    if (::rename(temporary.path().c_str(), path.c_str()) != 0) return system_failure("cannot replace", path, errno);
    temporary.placed();
    return {};
}

}  // namespace orv::desktop
