// A web view with the shell's engine settings and its navigation policy.
#include <memory>

#include "shell/gtk/backend_gtk.hpp"
#include "url/url.hpp"

namespace orv::shell::gtk {

namespace {

GObjectPtr<WebKitSettings> engine_settings() {
    auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
    g_object_set(settings.get(),
                 "enable-developer-extras", FALSE,
                 "enable-javascript", TRUE,
                 "media-playback-requires-user-gesture", FALSE,
                 "enable-back-forward-navigation-gestures", FALSE,
                 nullptr);
    return settings;
}

// Asks the view's navigation hook about a navigation target. Text that is not
// a URL is let through without asking.
bool navigation_allowed(WebKitWebView* view, const char* uri) {
    const WebViewData* data = web_view_data(view);
    if (!data || !data->on_navigation || !uri) return true;
    const auto target = url::parse(uri);
    if (!target) return true;
    return data->on_navigation(*target);
}

const char* request_uri(WebKitURIRequest* request) { return request ? webkit_uri_request_get_uri(request) : nullptr; }

bool is_web_address(const char* uri) {
    std::unique_ptr<char, GFreeDeleter> scheme(g_uri_parse_scheme(uri));  // lower-cased
    return scheme && (g_strcmp0(scheme.get(), "http") == 0 || g_strcmp0(scheme.get(), "https") == 0);
}

// The engine asks about navigation actions of every frame and does not say
// which frame is navigating; only the main frame's main resource is marked, at
// the response. So web addresses are judged there, where the hook sees the
// main frame alone, and other targets (mail, telephone, files, other
// programs' schemes), which never get a response, are judged before they load.
gboolean decide_navigation(WebKitWebView* view, WebKitNavigationPolicyDecision* decision) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
    const char* uri = request_uri(action ? webkit_navigation_action_get_request(action) : nullptr);
    if (!uri || is_web_address(uri)) return FALSE;
    if (navigation_allowed(view, uri)) {
        webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
    } else {
        webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    }
    return TRUE;
}

gboolean decide_response(WebKitWebView* view, WebKitResponsePolicyDecision* decision) {
    if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) return FALSE;
    const char* uri = request_uri(webkit_response_policy_decision_get_request(decision));
    if (!uri || !is_web_address(uri) || navigation_allowed(view, uri)) return FALSE;  // the engine's own handling
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    return TRUE;
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
            return decide_navigation(view, WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            // Requests for new windows are handled by creating nothing.
            webkit_policy_decision_ignore(decision);
            return TRUE;
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
            return decide_response(view, WEBKIT_RESPONSE_POLICY_DECISION(decision));
        default:
            return FALSE;
    }
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// The engine's context menu, less the entry that opens the inspector.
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

WebViewParts create_web_view(WebKitWebContext* context, std::optional<Color> background) {
    WebViewParts parts;
    parts.content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    auto settings = engine_settings();
    auto policies = GObjectPtr<WebKitWebsitePolicies>::adopt(
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
    parts.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,
                                              "web-context", context,
                                              "user-content-manager", parts.content.get(),
                                              "settings", settings.get(),
                                              "website-policies", policies.get(),
                                              nullptr));
    if (background) {
        const GdkRGBA rgba{background->red / 255.0, background->green / 255.0, background->blue / 255.0,
                           background->alpha / 255.0};
        webkit_web_view_set_background_color(parts.view, &rgba);
    }
    parts.connections.push_back(connect(parts.view, "decide-policy", on_decide_policy, nullptr));
    parts.connections.push_back(connect(parts.view, "create", on_create, nullptr));
    parts.connections.push_back(connect(parts.view, "context-menu", on_context_menu, nullptr));
    return parts;
}

}  // namespace orv::shell::gtk
