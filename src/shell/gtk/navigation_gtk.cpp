// Navigation: the web process extension's filter, kept on the web context,
// and each web view's policy, which holds every main-frame document against
// the window's scope and puts what it does not keep to the navigation hook;
// requests for new windows (none opens; a user's click on a link for one is
// judged as a click on the view, shell/new_window); and what is dropped onto
// the view, which reaches the engine only when the policy will judge it.
#include <memory>
#include <string>
#include <vector>

#include "shell/gtk/backend_gtk.hpp"
#include "shell/gtk/extension/web_extension_gtk.hpp"
#include "url/url.hpp"

namespace orv::shell::gtk {

namespace {

// What the web process extension lets through; kept on the context.
struct NavigationFilter {
    bool active = false;  // some window has a navigation hook
    NavigationScope scope;
};

constexpr const char* kFilterKey = "orv-navigation-filter";

NavigationFilter& navigation_filter(WebKitWebContext* context) {
    auto* filter = static_cast<NavigationFilter*>(g_object_get_data(G_OBJECT(context), kFilterKey));
    if (!filter) {
        filter = new NavigationFilter;
        g_object_set_data_full(G_OBJECT(context), kFilterKey, filter,
                               [](gpointer p) { delete static_cast<NavigationFilter*>(p); });
    }
    return *filter;
}

GVariant* string_array(const std::vector<std::string>& items) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_STRING_ARRAY);
    for (const std::string& item : items) g_variant_builder_add(&builder, "s", item.c_str());
    return g_variant_builder_end(&builder);
}

// A floating GVariant of type web_extension::kFilterType.
GVariant* filter_data(const NavigationFilter& filter) {
    return g_variant_new("(b@as@as@as)", filter.active, string_array(filter.scope.hosts),
                         string_array(filter.scope.schemes), string_array(filter.scope.local_schemes));
}

// Puts an address the window does not keep to the view's navigation hook,
// which may open it elsewhere. The hook allows exactly the window's scope, so
// its answer for such an address is always no, and the window stays as it was.
void ask_hook(WebKitWebView* view, const url::Url& target) {
    const WebViewData* data = web_view_data(view);
    if (data && data->on_navigation) (void)data->on_navigation(target);
}

bool keeps(WebKitWebView* view, const char* uri) {
    const WebViewData* data = web_view_data(view);
    return !data || data->keeps(uri);
}

const char* request_uri(WebKitURIRequest* request) { return request ? webkit_uri_request_get_uri(request) : nullptr; }

// The engine asks about navigation actions of every frame and does not say
// which frame is navigating, and only the main frame's are the window's. So
// the engine goes ahead here (frames navigate as in any browser) and the main
// frame is judged where it can be told apart: the web process extension stops
// its requests outside the scope before they are sent and puts them to the
// hook (on_user_message); a load with no request to stop (a mail or telephone
// address) fails, and is put to the hook then (on_load_failed); a response or a
// document outside the scope is refused (decide_response, on_load_changed).
// A link clicked with Ctrl, Shift or the middle button comes here too, as a
// navigation of the view, and is judged like a plain click.
gboolean decide_navigation(WebKitNavigationPolicyDecision* decision) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
    const char* uri = request_uri(action ? webkit_navigation_action_get_request(action) : nullptr);
    if (!is_stopped_address(uri)) return FALSE;
    // A redirect the extension stopped.
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    return TRUE;
}

// No second window opens. A request from the user's click on a link (target
// "_blank") is that click on the view: the window's rule judges it, and an
// address it keeps loads here; a script's request (window.open, a
// synthesised click, which is no user gesture) is dropped unheard.
void decide_new_window(WebKitWebView* view, WebKitNavigationPolicyDecision* decision) {
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
    WebViewData* data = web_view_data(view);
    if (!action || !data) return;
    const char* uri = request_uri(webkit_navigation_action_get_request(action));
    if (!uri || is_stopped_address(uri)) return;
    const bool clicked = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                         webkit_navigation_action_is_user_gesture(action);
    if (answer_new_window({uri, clicked}, data->on_navigation, data->new_windows,
                          RequestGate::Clock::now()) == NewWindowAnswer::load_here) {
        webkit_web_view_load_uri(view, uri);
    }
}

// A main-frame page whose address the window does not keep is not shown. Its
// address was put to the hook when its request was stopped, so not again.
gboolean decide_response(WebKitWebView* view, WebKitResponsePolicyDecision* decision) {
    if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) return FALSE;
    if (keeps(view, request_uri(webkit_response_policy_decision_get_request(decision)))) return FALSE;
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    return TRUE;
}

bool cancelled_by_the_shell(const GError* error) {
    return error && ((error->domain == WEBKIT_POLICY_ERROR &&
                      error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
                     (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED));
}

// Where the window goes back to when a main-frame load brought something it
// does not keep: the page it showed when the load started, else the one it
// started on. The engine usually still holds that page as it was.
void put_back(WebKitWebView* view, const WebViewData& data) {
    const std::string& target = data.shown_at_load_start.empty() ? data.start_url : data.shown_at_load_start;
    WebKitBackForwardListItem* back = webkit_back_forward_list_get_back_item(webkit_web_view_get_back_forward_list(view));
    if (back && target == webkit_back_forward_list_item_get_uri(back)) {
        webkit_web_view_go_back(view);
    } else {
        webkit_web_view_load_uri(view, target.c_str());
    }
}

// A failed main-frame load of a kept address shows the engine's error page
// (from which a reload recovers). One outside the scope leaves the window on
// the page it showed; when it failed for want of a handler (a mail or
// telephone address), nobody has judged it yet, since nothing was sent that
// the extension could stop: the hook decides now, once.
gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, const char* uri, GError* error, gpointer) {
    WebViewData* data = web_view_data(view);
    if (!data || (!is_stopped_address(uri) && data->keeps(uri))) return FALSE;
    if (!is_stopped_address(uri) && !cancelled_by_the_shell(error)) {
        if (const auto target = url::parse(uri ? uri : "")) ask_hook(view, *target);
    }
    // A redirect to an address the engine cannot follow (data:) may already
    // have put an empty document of the redirecting address in its place.
    if (data->committed_in_load) put_back(view, *data);
    return TRUE;
}

// A redirect of the main frame to an address the network may not load (file:,
// javascript:) is cancelled below the engine's navigation, which is left
// stuck: the page is frozen, the view has no address, and no failure is
// reported. Unless another load has begun meanwhile, the window goes back to
// the page it showed.
struct StuckCheck {
    GObjectPtr<WebKitWebView> view;
    unsigned load;
    std::string address;  // of the load that was cancelled
};

gboolean put_back_if_stuck(gpointer p) {
    const auto* c = static_cast<const StuckCheck*>(p);
    WebViewData* d = web_view_data(c->view.get());
    if (!d) return G_SOURCE_REMOVE;
    // Stuck, the view shows no address or the cancelled one; an ordinary
    // cancel leaves it on the page it showed.
    const char* now = webkit_web_view_get_uri(c->view.get());
    const bool stuck = !now || !*now || c->address == now || !d->keeps(now);
    if (d->loads_started == c->load && !d->committed_in_load && stuck) {
        webkit_web_view_stop_loading(c->view.get());
        put_back(c->view.get(), *d);
    }
    return G_SOURCE_REMOVE;
}

void on_main_resource_failed(WebKitWebResource* resource, GError* error, gpointer view_pointer) {
    auto* view = WEBKIT_WEB_VIEW(view_pointer);
    WebViewData* data = web_view_data(view);
    if (!data || !error || error->domain != WEBKIT_NETWORK_ERROR || error->code != WEBKIT_NETWORK_ERROR_CANCELLED) return;
    const char* address = webkit_web_resource_get_uri(resource);
    auto* check = new StuckCheck{GObjectPtr<WebKitWebView>::retain(view), data->loads_started, address ? address : ""};
    g_timeout_add_full(G_PRIORITY_DEFAULT, 250, guarded_source<put_back_if_stuck>, check,
                       [](gpointer p) { delete static_cast<StuckCheck*>(p); });
}

void on_resource_load_started(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest*, gpointer) {
    if (resource == webkit_web_view_get_main_resource(view)) {
        g_signal_connect_object(resource, "failed", guarded_signal<on_main_resource_failed>(), view, GConnectFlags{});
    }
}

// The last check: every main-frame document that commits is held against the
// scope, whatever brought it (the network, a cache, a blob, a history entry).
// One outside it is stopped and the window goes back to the page it showed.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    WebViewData* data = web_view_data(view);
    if (!data) return;
    if (event == WEBKIT_LOAD_STARTED) {
        ++data->loads_started;
        data->committed_in_load = false;
        data->shown_at_load_start = data->last_kept_uri;
        return;
    }
    if (event != WEBKIT_LOAD_COMMITTED) return;
    data->committed_in_load = true;
    const char* uri = webkit_web_view_get_uri(view);
    if (data->keeps(uri)) {
        data->last_kept_uri = uri;
        return;
    }
    webkit_web_view_stop_loading(view);
    put_back(view, *data);
}

// A decision whose handler failed is refused: the engine's default would let
// the navigation through.
gboolean refuse_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType, gpointer) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
            return decide_navigation(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            decide_new_window(view, WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            return TRUE;
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
            return decide_response(view, WEBKIT_RESPONSE_POLICY_DECISION(decision));
        default:
            return FALSE;
    }
}

// The web process extension stopped a main-frame request before it was sent:
// the hook decides what becomes of it (it may open it elsewhere); the page
// stays as it was.
gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), web_extension::kRefusedMessage) != 0) return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) return TRUE;
    if (const auto target = url::parse(g_variant_get_string(parameters, nullptr))) ask_hook(view, *target);
    return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

bool droppable_text(const char* text) {
    const auto address = url::parse(text ? text : "");
    return address && droppable(*address);
}

// Whether what another program offers in a drag may reach the engine, which
// loads a dropped address as if a link to it were clicked, except that it
// runs a javascript: one in the page without asking anyone. Addresses (a URI
// list, a browser's link) must each be droppable(); text is taken as text
// (the engine never loads it).
bool drop_may_reach_engine(GtkSelectionData* selection) {
    gchar* target = gdk_atom_name(gtk_selection_data_get_target(selection));
    const std::string type = target ? target : "";
    g_free(target);
    if (type == "text/uri-list") {
        gchar** uris = gtk_selection_data_get_uris(selection);
        bool ok = true;
        for (gchar** uri = uris; uri && *uri && ok; ++uri) ok = droppable_text(*uri);
        g_strfreev(uris);
        return ok;
    }
    const guchar* bytes = gtk_selection_data_get_data(selection);
    const gint length = gtk_selection_data_get_length(selection);
    if (!bytes || length <= 0) return true;
    if (type == "_NETSCAPE_URL" || type == "text/x-moz-url") {
        // The address, then a line with its title ("text/x-moz-url" in UTF-16).
        gchar* text = type == "text/x-moz-url"
                          ? g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(bytes), length / 2, nullptr, nullptr,
                                            nullptr)
                          : g_strndup(reinterpret_cast<const gchar*>(bytes), length);
        std::string first_line = text ? text : "";
        g_free(text);
        first_line = first_line.substr(0, first_line.find_first_of("\r\n"));
        return droppable_text(first_line.c_str());
    }
    return true;
}

// Runs before the engine's own handler, which never sees what is refused: the
// drag then offers the page nothing and the drop does nothing.
void on_drag_data_received(GtkWidget* widget, GdkDragContext*, gint, gint, GtkSelectionData* selection, guint,
                           guint, gpointer) {
    if (!selection || !drop_may_reach_engine(selection)) g_signal_stop_emission_by_name(widget, "drag-data-received");
}

void refuse_drag_data(GtkWidget* widget, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint,
                      gpointer) {
    g_signal_stop_emission_by_name(widget, "drag-data-received");
}

}  // namespace

bool WebViewData::keeps(const url::Url& address) const {
    return !on_navigation || scope.keeps(address);
}

bool WebViewData::keeps(const char* uri) const {
    if (!on_navigation) return true;
    const auto address = uri ? url::parse(uri) : url::parse("");
    return address && keeps(*address);
}

bool is_stopped_address(const char* uri) {
    return uri && g_strcmp0(g_uri_peek_scheme(uri), web_extension::kStoppedScheme) == 0;
}

void filter_navigations(WebKitWebContext* context, const WindowDescription& window) {
    if (!window.on_navigation) return;  // every navigation allowed: nothing to add
    NavigationFilter& filter = navigation_filter(context);
    filter.scope = filter.active ? filter.scope.intersect(window.navigation_scope) : window.navigation_scope;
    filter.active = true;
    publish_navigation_filter(context);
}

// Web processes started from now on get the filter with their extension, and
// those running get it now: messages reach a web process in the order sent, so
// before any later load.
void publish_navigation_filter(WebKitWebContext* context) {
    const NavigationFilter& filter = navigation_filter(context);
    webkit_web_context_set_web_extensions_initialization_user_data(context, filter_data(filter));
    webkit_web_context_send_message_to_all_extensions(
        context, webkit_user_message_new(web_extension::kFilterMessage, filter_data(filter)));
}

void watch_navigation(WebViewParts& parts) {
    parts.connections.push_back(connect<on_decide_policy, refuse_policy>(parts.view, "decide-policy", nullptr));
    parts.connections.push_back(connect<on_load_failed>(parts.view, "load-failed", nullptr));
    parts.connections.push_back(connect<on_load_changed>(parts.view, "load-changed", nullptr));
    parts.connections.push_back(connect<on_resource_load_started>(parts.view, "resource-load-started", nullptr));
    parts.connections.push_back(connect<on_user_message>(parts.view, "user-message-received", nullptr));
    parts.connections.push_back(connect<on_create>(parts.view, "create", nullptr));
    parts.connections.push_back(
        connect<on_drag_data_received, refuse_drag_data>(parts.view, "drag-data-received", nullptr));
}

}  // namespace orv::shell::gtk
