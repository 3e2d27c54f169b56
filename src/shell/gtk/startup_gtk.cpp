// Startup notification on GTK: the ids a launch was given, put on the display
// (shell/startup.hpp). GTK 3 takes the first launch's id only from
// DESKTOP_STARTUP_ID, on Wayland as well, and knows nothing of
// XDG_ACTIVATION_TOKEN; the program takes both itself and gives GTK the one its
// display needs.
#include <string>

#include "shell/backend.hpp"
#include "shell/gtk/backend_gtk.hpp"
#include "shell/startup.hpp"

// Last: Xlib's macros (None, Status...) would break the headers above.
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

namespace orv::shell {

namespace {

DisplayKind kind_of(GdkDisplay* display) {
    if (GDK_IS_WAYLAND_DISPLAY(display)) return DisplayKind::Wayland;
    if (GDK_IS_X11_DISPLAY(display)) return DisplayKind::X11;
    return DisplayKind::Other;
}

// The id for `display` from `ids`; empty when it takes none.
std::string id_for(GdkDisplay* display, const StartupIds& ids) {
    if (display == nullptr) return {};
    return std::string(startup_id_for(kind_of(display), ids));
}

}  // namespace

namespace gtk {

StartupIds take_startup_ids() {
    StartupIds ids = startup_ids_from(g_getenv(kDesktopStartupIdVariable), g_getenv(kActivationTokenVariable));
    // They are this launch's: a program the window starts later (the browser
    // for a link) is another launch, which its own launcher gives its own.
    g_unsetenv(kDesktopStartupIdVariable);
    g_unsetenv(kActivationTokenVariable);
    return ids;
}

void put_startup_ids(GdkDisplay* display, const StartupIds& ids) {
    const std::string id = id_for(display, ids);
    if (id.empty()) return;
    switch (kind_of(display)) {
        case DisplayKind::Wayland:
            gdk_wayland_display_set_startup_notification_id(display, id.c_str());
            break;
        case DisplayKind::X11:
            gdk_x11_display_set_startup_notification_id(display, id.c_str());
            break;
        case DisplayKind::Other:
            break;
    }
}

}  // namespace gtk

namespace backend {

void use_startup_ids(Application::Impl&, const StartupIds& ids) {
    gtk::put_startup_ids(gdk_display_get_default(), ids);
}

void complete_startup(Application::Impl&, const StartupIds& ids) {
    GdkDisplay* display = gdk_display_get_default();
    const std::string id = id_for(display, ids);
    if (!id.empty()) gdk_display_notify_startup_complete(display, id.c_str());
}

}  // namespace backend

}  // namespace orv::shell
