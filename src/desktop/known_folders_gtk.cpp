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

std::optional<std::string> downloads_folder() { return from(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)); }
std::optional<std::string> config_folder() { return from(g_get_user_config_dir()); }

}  // namespace orv::desktop
