// A web view with the shell's engine settings and its navigation policy.
#include <memory>

#include "shell/gtk/backend_gtk.hpp"
#include "shell/gtk/extension/web_extension_gtk.hpp"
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

// Asks the view's navigation hook about a navigation target.
bool hook_allows(WebKitWebView* view, const url::Url& target) {
    const WebViewData* data = web_view_data(view);
    return !data || !data->on_navigation || data->on_navigation(target);
}

// Text that is not a URL is let through without asking.
bool navigation_allowed(WebKitWebView* view, const char* uri) {
    if (!uri) return true;
    const auto target = url::parse(uri);
    return !target || hook_allows(view, *target);
}

const char* request_uri(WebKitURIRequest* request) { return request ? webkit_uri_request_get_uri(request) : nullptr; }

bool is_web_address(const char* uri) {
    std::unique_ptr<char, GFreeDeleter> scheme(g_uri_parse_scheme(uri));  // lower-cased
    return scheme && (g_strcmp0(scheme.get(), "http") == 0 || g_strcmp0(scheme.get(), "https") == 0);
}

// What a main-frame request the web process extension stopped was sent to instead.
bool is_stopped_address(const char* uri) {
    return uri && g_strcmp0(g_uri_peek_scheme(uri), web_extension::kStoppedScheme) == 0;
}

// The engine asks about navigation actions of every frame and does not say
// which frame is navigating. So web addresses are left to the web process
// extension, which stops the main frame's foreign ones before their request
// is sent (on_user_message), and to the response check behind it; other
// targets (mail, telephone, files, other programs' schemes), which never get
// a request or a response, are judged before they load.
gboolean decide_navigation(WebKitWebView* view, WebKitNavigationPolicyDecision* decision) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
    const char* uri = request_uri(action ? webkit_navigation_action_get_request(action) : nullptr);
    if (!uri || is_web_address(uri)) return FALSE;
    if (is_stopped_address(uri)) {  // a redirect the extension stopped: already put to the hook
        webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
        return TRUE;
    }
    // Allowed: the engine's own handling, which also turns a link with a
    // download attribute into a download.
    if (navigation_allowed(view, uri)) return FALSE;
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    return TRUE;
}

// Behind the extension (and in its place should it not have loaded): a
// main-frame page whose address the hook refuses is not shown.
gboolean decide_response(WebKitWebView* view, WebKitResponsePolicyDecision* decision) {
    if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) return FALSE;
    const char* uri = request_uri(webkit_response_policy_decision_get_request(decision));
    if (!uri || !is_web_address(uri) || navigation_allowed(view, uri)) return FALSE;  // the engine's own handling
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    return TRUE;
}

// A main-frame load that failed before any response (an unreachable host, a
// refused connection) never reached decide_response: judge its address now, so
// that a foreign page the user cannot reach here still opens outside. Loads
// that the engine or a policy decision cancelled were already judged.
gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, const char* uri, GError* error, gpointer) {
    if (is_stopped_address(uri)) return TRUE;  // stopped by the extension: the page stays, without an error page
    if (!uri || !is_web_address(uri) || !error) return FALSE;
    if (error->domain == WEBKIT_POLICY_ERROR ||
        (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED)) {
        return FALSE;
    }
    // Refused: the page stays as it was, without the engine's error page.
    return navigation_allowed(view, uri) ? FALSE : TRUE;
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

// The web process extension stopped a main-frame request before it was sent:
// the hook decides what becomes of it. When it allows the address after all,
// the extension is told to let it through and it is loaded again (a form's
// body is not sent again).
gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), web_extension::kRefusedMessage) != 0) return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) return TRUE;
    const char* uri = g_variant_get_string(parameters, nullptr);
    const auto target = url::parse(uri);
    if (!target || !hook_allows(view, *target)) return TRUE;  // the page stays as it was
    pass_navigation(webkit_web_view_get_context(view), target->href());
    webkit_web_view_load_uri(view, target->href().c_str());
    return TRUE;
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
    parts.connections.push_back(connect(parts.view, "load-failed", on_load_failed, nullptr));
    parts.connections.push_back(connect(parts.view, "user-message-received", on_user_message, nullptr));
    parts.connections.push_back(connect(parts.view, "create", on_create, nullptr));
    parts.connections.push_back(connect(parts.view, "context-menu", on_context_menu, nullptr));
    return parts;
}

}  // namespace orv::shell::gtk
