// A window's web view on WebKitGTK, configured and not yet loading anything.
// The view's topics have files of their own: settings_gtk.cpp,
// navigation_gtk.cpp, local_origin_gtk.cpp, bridge_gtk.cpp, downloads_gtk.cpp,
// process_gtk.cpp, load_failure_gtk.cpp.
#include "shell/gtk/backend_gtk.hpp"

namespace orv::shell::gtk {

namespace {

// A page's element in full screen fills the web view, and the window itself
// stays as the user left it (so its saved state never records a page's full
// screen). Escape leaves it, as the engine handles it.
gboolean on_enter_fullscreen(WebKitWebView*, gpointer) { return TRUE; }

}  // namespace

WebViewParts create_web_view(WebKitWebContext* context, std::optional<Color> background) {
    WebViewParts parts;
    parts.content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    const ViewSettings settings = view_settings();
    parts.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,
                                              "web-context", context,
                                              "user-content-manager", parts.content.get(),
                                              "settings", settings.settings.get(),
                                              "website-policies", settings.policies.get(),
                                              nullptr));
    if (background) {
        const GdkRGBA rgba{background->red / 255.0, background->green / 255.0, background->blue / 255.0,
                           background->alpha / 255.0};
        webkit_web_view_set_background_color(parts.view, &rgba);
    }
    watch_navigation(parts);
    answer_load_failures(parts);
    recover_dead_engine(parts);
    watch_dialogs(parts);
    watch_permissions(parts);
    parts.connections.push_back(connect<on_enter_fullscreen>(parts.view, "enter-fullscreen", nullptr));
    trim_context_menu(parts);
    return parts;
}

}  // namespace orv::shell::gtk
