// The default window icon. A build tree has the PNG files of icons/ copied
// beside the executable (<exe dir>/icons) and takes those the display's scale
// uses (shell/icon_files.hpp); an installed program has them in the hicolor
// icon theme under the application identifier, and takes the icon of that name
// from the theme, at whatever size the window system asks for. Missing or
// unreadable files are skipped.
#include <memory>
#include <string>

#include "base/executable_folder.hpp"
#include "shell/gtk/backend_gtk.hpp"
#include "shell/icon_files.hpp"

namespace orv::shell::gtk {

std::string in_folder(const std::string& folder, const char* name) {
    if (folder.empty()) return {};
    std::unique_ptr<char, GFreeDeleter> path(g_build_filename(folder.c_str(), name, nullptr));
    return path.get();
}

namespace {

int display_scale() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return 1;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    return monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
}

// A PNG file, decoded as one: what the file name says it is, without asking
// the shared MIME database (which would be mapped and searched for it).
GdkPixbuf* load_png(const char* path) {
    gchar* bytes = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path, &bytes, &length, nullptr)) return nullptr;
    std::unique_ptr<gchar, GFreeDeleter> held(bytes);
    auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader) return nullptr;
    const bool written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes), length, nullptr);
    const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
    GdkPixbuf* icon = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
    return icon ? GDK_PIXBUF(g_object_ref(icon)) : nullptr;
}

// The icons of a build tree that the display uses; nullptr when there are none.
GList* icons_beside_executable() {
    const std::string folder = in_folder(executable_folder(), "icons");
    if (folder.empty()) return nullptr;
    GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
    if (!dir) return nullptr;
    const int scale = display_scale();
    GList* icons = nullptr;
    while (const gchar* name = g_dir_read_name(dir)) {
        if (!wanted_icon_file(name, scale)) continue;
        std::unique_ptr<char, GFreeDeleter> path(g_build_filename(folder.c_str(), name, nullptr));
        if (GdkPixbuf* icon = load_png(path.get())) icons = g_list_append(icons, icon);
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
