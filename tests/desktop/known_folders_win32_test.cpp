#include "desktop/known_folders.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/paths.hpp"
#include "base/wide_win32.hpp"

namespace orv::desktop {
namespace {

// Where the shell finds the user's Downloads folder, and its known-folder id.
constexpr const wchar_t* kShellFolders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr const wchar_t* kDownloadsId = L"{374DE290-123F-4565-9164-39C4925E467B}";

// Points the user's Downloads folder elsewhere for as long as it lives, as a
// user who moves the folder does, and puts the old setting back after.
class DownloadsMoved {
public:
    explicit DownloadsMoved(const std::wstring& to) {
        DWORD size = sizeof(old_);
        had_ = ::RegGetValueW(HKEY_CURRENT_USER, kShellFolders, kDownloadsId, RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                              nullptr, old_, &size) == ERROR_SUCCESS;
        set(to.c_str());
    }
    ~DownloadsMoved() {
        if (had_) {
            set(old_);
        } else {
            ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kShellFolders, kDownloadsId);
        }
    }
    DownloadsMoved(const DownloadsMoved&) = delete;
    DownloadsMoved& operator=(const DownloadsMoved&) = delete;

private:
    static void set(const wchar_t* value) {
        ::RegSetKeyValueW(HKEY_CURRENT_USER, kShellFolders, kDownloadsId, REG_EXPAND_SZ, value,
                          static_cast<DWORD>((std::wcslen(value) + 1) * sizeof(wchar_t)));
    }
    wchar_t old_[MAX_PATH]{};
    bool had_ = false;
};

TEST(KnownFolders, NameTheUsersOwnFolders) {
    const auto roaming = config_folder();
    ASSERT_TRUE(roaming);
    EXPECT_TRUE(roaming->ends_with("\\AppData\\Roaming")) << *roaming;

    const std::filesystem::path moved = std::filesystem::temp_directory_path() / "orv-downloads-\xC3\xA9t\xC3\xA9";
    std::filesystem::create_directories(moved);
    const DownloadsMoved redirect(moved.wstring());
    EXPECT_EQ(downloads_folder(), path_to_utf8(moved));  // a non-ASCII name comes through as UTF-8
    std::filesystem::remove_all(moved);
}

// Attacks: a Downloads folder the user has deleted or moved away. A download
// sent there would be fetched and saved nowhere.
TEST(KnownFolders, ADownloadsFolderThatIsGoneIsNoFolder) {
    const std::filesystem::path gone = std::filesystem::temp_directory_path() / "orv-downloads-gone";
    std::filesystem::remove_all(gone);
    const DownloadsMoved redirect(gone.wstring());
    EXPECT_EQ(downloads_folder(), std::nullopt);
}

}  // namespace
}  // namespace orv::desktop
