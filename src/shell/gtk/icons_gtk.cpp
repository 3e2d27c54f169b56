// The default window icon. A build tree has the PNG files of icons/ copied
// beside the executable (<exe dir>/icons) and takes those the display's scale
// uses (shell/icon_files.hpp); an installed program has them in the hicolor
// icon theme under the application identifier, and takes the icon of that name
// from the theme, at whatever size the window system asks for. Missing or
// unreadable files are skipped.
//
// Neither is on the way to the first frame: the files are decoded on a worker
// thread, and the icon is given to GTK back on the main thread once the main
// loop runs, which is after the first window has been asked to show. The theme
// is looked up there too, not while the window is realized.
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

// The icons of `folder` (a build tree's) that a display at `scale` uses;
// nullptr when there are none.
GList* icons_in(const std::string& folder, int scale) {
    GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
    if (!dir) return nullptr;
    GList* icons = nullptr;
    while (const gchar* name = g_dir_read_name(dir)) {
        if (!wanted_icon_file(name, scale)) continue;
        std::unique_ptr<char, GFreeDeleter> path(g_build_filename(folder.c_str(), name, nullptr));
        if (GdkPixbuf* icon = load_png(path.get())) icons = g_list_append(icons, icon);
    }
    g_dir_close(dir);
    return icons;
}

// One load of the default icon, from the start on the main thread through the
// worker to the end back on the main thread.
struct IconLoad {
    std::string folder;     // a build tree's icons, when there may be some
    int scale = 1;
    std::string icon_name;  // the theme's icon, taken when the folder has none
    GList* icons = nullptr; // decoded by the worker

    ~IconLoad() { g_list_free_full(icons, g_object_unref); }
};

void decode(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* load = static_cast<IconLoad*>(data);
    if (!load->folder.empty()) load->icons = icons_in(load->folder, load->scale);
    g_task_return_boolean(task, TRUE);
}

// GTK gives a default icon set now only to the windows that took the default
// when they were realized, and a window realized before there was one did
// not; so each window without an icon of its own is given it as well.
void give_icon(GObject*, GAsyncResult* result, gpointer) {
    const auto* load = static_cast<const IconLoad*>(g_task_get_task_data(G_TASK(result)));
    if (!load->icons && load->icon_name.empty()) return;
    if (load->icons) {
        gtk_window_set_default_icon_list(load->icons);
    } else {
        gtk_window_set_default_icon_name(load->icon_name.c_str());
    }
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        if (gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL) continue;
        if (gtk_window_get_icon_name(window) || gtk_window_get_icon(window)) continue;
        if (load->icons) {
            gtk_window_set_icon_list(window, load->icons);
        } else {
            gtk_window_set_icon_name(window, load->icon_name.c_str());
        }
    }
    g_list_free(windows);
}

}  // namespace

void load_default_window_icon(const std::string& icon_name) {
    auto load = std::make_unique<IconLoad>();
    load->folder = in_folder(executable_folder(), "icons");
    load->scale = display_scale();
    load->icon_name = icon_name;
    auto task = GObjectPtr<GTask>::adopt(g_task_new(nullptr, nullptr, give_icon, nullptr));
    g_task_set_task_data(task.get(), load.release(), [](gpointer p) { delete static_cast<IconLoad*>(p); });
    g_task_run_in_thread(task.get(), decode);
}

}  // namespace orv::shell::gtk
