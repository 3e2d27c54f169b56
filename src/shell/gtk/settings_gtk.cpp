// A web view's settings, given at its construction: developer tools off,
// scripts on, media that may play without a gesture, no back and forward
// gestures; and the engine's context menu without the entry that opens the
// inspector.
#include "shell/gtk/backend_gtk.hpp"

namespace orv::shell::gtk {

namespace {

// The engine's context menu, less the entry that opens the inspector.
// A menu whose handler failed is not shown: it could still hold what the
// handler takes out.
gboolean refuse_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
    return TRUE;
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
    for (guint i = webkit_context_menu_get_n_items(menu); i-- > 0;) {
        WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
        if (webkit_context_menu_item_get_stock_action(item) == WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT) {
            webkit_context_menu_remove(menu, item);
        }
    }
    return FALSE;
}

}  // namespace

ViewSettings view_settings() {
    ViewSettings out;
    out.settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
    g_object_set(out.settings.get(),
                 "enable-developer-extras", FALSE,
                 "enable-javascript", TRUE,
                 "media-playback-requires-user-gesture", FALSE,
                 "enable-back-forward-navigation-gestures", FALSE,
                 nullptr);
    out.policies = GObjectPtr<WebKitWebsitePolicies>::adopt(
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
    return out;
}

void trim_context_menu(WebViewParts& parts) {
    parts.connections.push_back(connect<on_context_menu, refuse_context_menu>(parts.view, "context-menu", nullptr));
}

}  // namespace orv::shell::gtk
