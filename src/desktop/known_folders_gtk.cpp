// The XDG folders, as GLib reads them (user-dirs.dirs and the XDG variables).
#include "desktop/known_folders.hpp"

#include <glib.h>

namespace orv::desktop {

namespace {

std::optional<std::string> from(const char* path) {
    if (path == nullptr || path[0] == '\0') return std::nullopt;
    return std::string(path);
}

}  // namespace

std::optional<std::string> downloads_folder() {
    // A folder that user-dirs.dirs names but that is not there is no folder.
    auto folder = from(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD));
    if (folder && !g_file_test(folder->c_str(), G_FILE_TEST_IS_DIR)) return std::nullopt;
    return folder;
}
std::optional<std::string> config_folder() { return from(g_get_user_config_dir()); }

}  // namespace orv::desktop
