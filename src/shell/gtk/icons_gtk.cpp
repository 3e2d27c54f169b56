// The default window icon. A build tree has the PNG files of icons/ copied
// beside the executable (<exe dir>/icons) and takes those; an installed
// program has them in the hicolor icon theme under the application
// identifier, and takes the icon of that name from the theme, at whatever size
// the window system asks for. Missing or unreadable files are skipped.
#include <memory>
#include <string>

#include "base/executable_folder.hpp"
#include "shell/gtk/backend_gtk.hpp"

namespace orv::shell::gtk {

std::string in_folder(const std::string& folder, const char* name) {
    if (folder.empty()) return {};
    std::unique_ptr<char, GFreeDeleter> path(g_build_filename(folder.c_str(), name, nullptr));
    return path.get();
}

namespace {

// The icons of a build tree; nullptr when there are none.
GList* icons_beside_executable() {
    const std::string folder = in_folder(executable_folder(), "icons");
    if (folder.empty()) return nullptr;
    GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
    if (!dir) return nullptr;
    GList* icons = nullptr;
    while (const gchar* name = g_dir_read_name(dir)) {
        if (!g_str_has_suffix(name, ".png")) continue;
        std::unique_ptr<char, GFreeDeleter> path(g_build_filename(folder.c_str(), name, nullptr));
        if (GdkPixbuf* icon = gdk_pixbuf_new_from_file(path.get(), nullptr)) icons = g_list_append(icons, icon);
    }
    g_dir_close(dir);
    return icons;
}

}  // namespace

void set_default_window_icon(const std::string& icon_name) {
    if (GList* icons = icons_beside_executable()) {
        gtk_window_set_default_icon_list(icons);
        g_list_free_full(icons, g_object_unref);
        return;
    }
    if (!icon_name.empty()) gtk_window_set_default_icon_name(icon_name.c_str());
}

}  // namespace orv::shell::gtk
