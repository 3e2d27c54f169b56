// The user's known folders, as the Windows shell names them.
#include "desktop/known_folders.hpp"

#include "base/wide_win32.hpp"

#include <shlobj.h>

namespace orv::desktop {

namespace {

// The folder, or nothing when the shell cannot give it (for Downloads also
// when the folder it is configured to be does not exist).
std::optional<std::string> known_folder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(id, 0, nullptr, &path);
    std::optional<std::string> folder;
    if (SUCCEEDED(result) && path != nullptr && path[0] != L'\0') folder = from_wide(path);
    ::CoTaskMemFree(path);  // also after a failure, as the call asks
    return folder;
}

}  // namespace

std::optional<std::string> downloads_folder() {
    auto folder = known_folder(FOLDERID_Downloads);
    if (folder) {
        const DWORD attributes = ::GetFileAttributesW(to_wide(*folder).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return std::nullopt;
    }
    return folder;
}

std::optional<std::string> config_folder() { return known_folder(FOLDERID_RoamingAppData); }

}  // namespace orv::desktop
