// A web view's settings, given at its construction: developer tools off,
// scripts on, media that may play without a gesture, no back and forward
// gestures; and the engine's context menu without the entries that open
// another window or the inspector.
#include <string>
#include <vector>

#include "shell/context_menu.hpp"
#include "shell/gtk/backend_gtk.hpp"

namespace orv::shell::gtk {

namespace {

// The engine's context menu, less the entries that open another window (the
// window opens none, so they would do nothing) and the one that opens the
// inspector (shell/context_menu). A menu whose handler failed is not shown:
// it could still hold what the handler takes out.
gboolean refuse_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
    return TRUE;
}

// The engine's stock actions by the names the rule knows them by.
std::string entry_name(WebKitContextMenuAction action) {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW: return "openLinkInNewWindow";
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW: return "openImageInNewWindow";
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW: return "openFrameInNewWindow";
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW: return "openVideoInNewWindow";
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW: return "openAudioInNewWindow";
        case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT: return "inspectElement";
        default: return "";
    }
}

void trim(WebKitContextMenu* menu) {
    std::vector<MenuEntry> entries;
    for (guint i = 0, n = webkit_context_menu_get_n_items(menu); i < n; ++i) {
        WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
        if (WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item)) trim(submenu);
        entries.push_back({entry_name(webkit_context_menu_item_get_stock_action(item)),
                           webkit_context_menu_item_is_separator(item) != FALSE});
    }
    for (const std::size_t i : menu_entries_to_remove(entries)) {
        webkit_context_menu_remove(menu, webkit_context_menu_get_item_at_position(menu, static_cast<guint>(i)));
    }
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
    trim(menu);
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
