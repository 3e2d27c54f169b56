// The default window icon, made from the PNG files installed beside the
// executable (<exe dir>/icons). Missing or unreadable files are skipped.
#include <memory>
#include <string>

#include "base/executable_folder.hpp"
#include "shell/gtk/backend_gtk.hpp"

namespace orv::shell::gtk {

std::string beside_executable(const char* name) {
    const std::string folder = executable_folder();
    if (folder.empty()) return {};
    std::unique_ptr<char, GFreeDeleter> path(g_build_filename(folder.c_str(), name, nullptr));
    return path.get();
}

void set_default_window_icon() {
    const std::string folder = beside_executable("icons");
    if (folder.empty()) return;
    GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
    if (!dir) return;
    GList* icons = nullptr;
    while (const gchar* name = g_dir_read_name(dir)) {
        if (!g_str_has_suffix(name, ".png")) continue;
        std::unique_ptr<char, GFreeDeleter> path(g_build_filename(folder.c_str(), name, nullptr));
        if (GdkPixbuf* icon = gdk_pixbuf_new_from_file(path.get(), nullptr)) icons = g_list_append(icons, icon);
    }
    g_dir_close(dir);
    if (icons) gtk_window_set_default_icon_list(icons);
    g_list_free_full(icons, g_object_unref);
}

}  // namespace orv::shell::gtk
