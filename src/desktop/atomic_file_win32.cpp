/*
 * Replaces a file's contents in one step and reads a file piece by piece, both from UTF-8 paths. A
 * write goes to a new temporary file in the target's own folder, which is flushed, closed and only
 * then renamed over the target, so a failure before the rename leaves the old contents as they
 * were. Every failure comes back as an error that names the path, and the temporary file is
 * deleted on the way out. A read feeds a callback until the callback declines or the file ends.
 */
#include "desktop/atomic_file.hpp"

#include "base/windows_win32.hpp"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "base/file_handle_win32.hpp"
#include "base/paths.hpp"
#include "base/utf8.hpp"

namespace orv::desktop {
namespace {

// On Windows the system category looks up Win32 codes, so a GetLastError() value can be passed as
// it is.
std::string describe_system_error(DWORD code) {
    return std::system_category().message(static_cast<int>(code));
}

unexpected<Error> system_failure(const std::string& what, const std::string& path, DWORD code) {
    return unexpected<Error>(Error{what + " " + path + ": " + describe_system_error(code)});
}

// The path as the wide-character calls take it; text that is not UTF-8 is
// refused rather than guessed at.
Result<std::wstring> to_utf16(const std::string& utf8) {
    if (!is_valid_utf8(utf8)) return fail("the path is not UTF-8: " + utf8);
    return path_from_utf8(utf8).wstring();
}

// A temporary file that is deleted when it goes out of scope, unless it has
// been moved into place.
class TemporaryFile {
public:
    explicit TemporaryFile(std::wstring path) : path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!placed_) ::DeleteFileW(path_.c_str());
    }

    const std::wstring& path() const noexcept { return path_; }
    // Call only once the move has succeeded: from then on the destructor leaves the old temporary
    // name alone.
    void placed() noexcept { placed_ = true; }

private:
    std::wstring path_;
    bool placed_ = false;
};

Result<> create_folder_of(const std::wstring& file, const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    // A bare name such as "a.txt" has no parent part and lands in the current folder, so there is
    // nothing to create.
    if (folder.empty()) return {};
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return fail("cannot create the folder of " + path + ": " + error.message());
    return {};
}

// Creates a new file beside the target under a name no other file has. The
// name is made of the process id and a counter; CREATE_NEW refuses a name that
// is taken, and the next one is tried.
struct CreatedTemporary {
    std::wstring path;
    HANDLE handle;
};

Result<CreatedTemporary> create_temporary_beside(const std::wstring& target, const std::string& path) {
    static std::atomic<unsigned long> counter{0};
    constexpr int kAttempts = 100;
    DWORD last_error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // For target "a.json", process 4321 and counter 7 the name is "a.json.4321-7.tmp". The
        // counter is shared by all calls in the process and atomic, so two threads never try the
        // same number at once.
        std::wstring name = target + L"." + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                            std::to_wstring(counter.fetch_add(1)) + L".tmp";
        const HANDLE handle =
            ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) return CreatedTemporary{std::move(name), handle};
        last_error = ::GetLastError();
        // Only a taken name is worth another try; an error such as a denied access would repeat
        // for each name.
        if (last_error != ERROR_FILE_EXISTS && last_error != ERROR_ALREADY_EXISTS) break;
    }
    return system_failure("cannot create a temporary file for", path, last_error);
}

// Writes everything, going on after partial writes.
Result<> write_all(HANDLE file, std::string_view bytes, const std::string& path) {
    constexpr std::size_t kLargestWrite = 1u << 30;
    while (!bytes.empty()) {
        // The cap keeps the size within a DWORD: 2.5 GiB goes out as 1, 1 and 0.5 GiB if each
        // write is complete.
        const auto size = static_cast<DWORD>(std::min(bytes.size(), kLargestWrite));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), size, &written, nullptr)) {
            return system_failure("cannot write the temporary file for", path, ::GetLastError());
        }
        // A write that succeeds but takes no bytes would leave the loop running forever, so it
        // counts as a fault.
        if (written == 0) return system_failure("cannot write the temporary file for", path, ERROR_WRITE_FAULT);
        bytes.remove_prefix(written);
    }
    return {};
}

}  // namespace

Result<> write_file_atomically(const std::string& path, std::string_view bytes) {
    const auto target = to_utf16(path);
    if (!target) return unexpected<Error>(target.error());
    if (auto created = create_folder_of(*target, path); !created) return created;

    auto created = create_temporary_beside(*target, path);
    if (!created) return unexpected<Error>(created.error());
    // Declared before the handle so that it is destroyed after it: the file was opened without
    // sharing, and deleting it by name fails while the handle is open.
    TemporaryFile temporary(std::move(created->path));
    FileHandle file(created->handle);

    if (auto written = write_all(file.get(), bytes, path); !written) return written;
    // The data must be on disk before the rename, or a power loss could leave the target's name on
    // incomplete contents.
    if (!::FlushFileBuffers(file.get())) {
        return system_failure("cannot flush the temporary file for", path, ::GetLastError());
    }
    // The unshared handle would also block the rename, so it is closed explicitly here, where a
    // failure can still be reported.
    if (const DWORD error = static_cast<DWORD>(file.close()); error != 0) {
        return system_failure("cannot close the temporary file for", path, error);
    }
    // Both names are in one folder, so this is a rename and needs no copying across volumes.
    if (!::MoveFileExW(temporary.path().c_str(), target->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return system_failure("cannot replace", path, ::GetLastError());
    }
    temporary.placed();
    return {};
}

Result<> read_regular_file(const std::string& path, std::size_t piece_size, const PieceReader& read) {
    const auto wide = to_utf16(path);
    if (!wide) return unexpected<Error>(wide.error());
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened at all.
    FileHandle file(::CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return system_failure("cannot open", path, ::GetLastError());
    // Devices such as NUL or a pipe can be opened by path too; they are turned away here.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) return fail(path + " is not a regular file");

    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(piece_size, 1u << 30));
    std::vector<char> buffer(chunk);
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(file.get(), buffer.data(), chunk, &n, nullptr)) {
            return system_failure("cannot read", path, ::GetLastError());
        }
        // The callback also gets an empty piece at the end of the file, unless it stopped the read
        // earlier by returning false.
        if (!read(std::string_view(buffer.data(), n)) || n == 0) return {};
    }
}

}  // namespace orv::desktop
