// The shell's web process extension. The UI process cannot tell which frame a
// navigation belongs to before its request goes out, but the web process can:
// a provisional load of the main frame sets the page's address before the
// request for its main resource is sent. So here, every request of the main
// frame's main resource is held against the window's navigation scope; any
// other is stopped before it leaves and handed back to the UI process, whose
// navigation hook decides what becomes of it (it may open it elsewhere; it
// allows nothing outside the scope, so the window stays as it was).
// Requests of frames and subresources are never touched.
//
// A document can also reach the main frame without a request that can be
// stopped (the engine's memory cache answers some loads itself), so the
// address of every main-frame document is held against the scope once more
// when it commits, before any of its content is parsed: one outside it is
// stopped there, and the UI process puts the window back.
#include <webkit2/webkit-web-extension.h>

#include <string>
#include <string_view>
#include <vector>

#include "shell/gtk/boundary_gtk.hpp"
#include "shell/gtk/extension/asking_gtk.hpp"
#include "shell/gtk/extension/web_extension_gtk.hpp"
#include "shell/navigation_scope.hpp"
#include "url/url.hpp"

namespace {

using namespace orv::shell::gtk::web_extension;
using orv::shell::gtk::guarded_signal;

// What the window keeps. While inactive, nothing is judged here.
struct Filter {
    bool active = false;
    orv::shell::NavigationScope scope;
};

Filter filter;  // one per web process, like the extension

std::vector<std::string> strings_of(GVariant* array) {
    std::vector<std::string> out;
    GVariantIter iter;
    g_variant_iter_init(&iter, array);
    const gchar* text = nullptr;
    while (g_variant_iter_next(&iter, "&s", &text)) out.emplace_back(text);
    return out;
}

// Replaces the filter with the one described by `data`; other data leaves it as it was.
void read_filter(GVariant* data) {
    if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE(kFilterType))) return;
    gboolean active = FALSE;
    GVariant* hosts = nullptr;
    GVariant* schemes = nullptr;
    GVariant* local_schemes = nullptr;
    g_variant_get(data, "(b@as@as@as)", &active, &hosts, &schemes, &local_schemes);
    filter.active = active;
    filter.scope.hosts = strings_of(hosts);
    filter.scope.schemes = strings_of(schemes);
    filter.scope.local_schemes = strings_of(local_schemes);
    g_variant_unref(hosts);
    g_variant_unref(schemes);
    g_variant_unref(local_schemes);
}

// The address without its fragment, which never reaches the network.
std::string_view without_fragment(std::string_view uri) { return uri.substr(0, uri.find('#')); }

bool same_address(const char* a, const char* b) {
    return a && b && without_fragment(a) == without_fragment(b);
}

// The page's address is the main frame's provisional one from the moment its
// load starts, so the main resource's request carries it; a redirect of that
// request carries the address that was redirected.
bool is_main_resource(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected) {
    const char* page_uri = webkit_web_page_get_uri(page);
    if (redirected) return same_address(webkit_uri_response_get_uri(redirected), page_uri);
    return same_address(webkit_uri_request_get_uri(request), page_uri);
}

// Whether the window keeps a main-frame document at `uri`. An address that
// cannot be read is not kept.
bool kept(const char* uri) {
    if (!uri) return false;
    const auto address = orv::url::parse(uri);
    if (!address) return false;
    return filter.scope.keeps(*address);
}

void tell_view_refused(WebKitWebPage* page, const char* uri) {
    WebKitUserMessage* message = webkit_user_message_new(kRefusedMessage, g_variant_new_string(uri));
    webkit_web_page_send_message_to_view(page, message, nullptr, nullptr, nullptr);  // takes the floating ref
}

bool is_stopped(const char* uri) { return uri && std::string_view(uri).starts_with(kStoppedAddress); }

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected, gpointer) {
    const char* uri = webkit_uri_request_get_uri(request);
    if (!filter.active || !uri || !is_main_resource(page, request, redirected)) return FALSE;
    if (kept(uri)) return FALSE;
    if (!is_stopped(uri)) tell_view_refused(page, uri);
    // Cancelling the request outright would commit an empty page in place of
    // the current one; an address nobody serves fails and leaves it shown.
    webkit_uri_request_set_uri(request, kStoppedAddress);
    return FALSE;
}

// A request whose check failed is stopped the same way, whatever it was for.
gboolean refuse_request(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
    webkit_uri_request_set_uri(request, kStoppedAddress);
    return FALSE;
}

// A main-frame document is about to get its content: the last moment at which
// none of it has run. One the window does not keep gets none.
void stop_document(WebKitFrame* frame) {
    JSCContext* context = webkit_frame_get_js_context(frame);
    if (!context) return;
    JSCValue* result = jsc_context_evaluate(context, "window.stop()", -1);
    if (result) g_object_unref(result);
    g_object_unref(context);
}

void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage*, WebKitFrame* frame, gpointer) {
    if (!filter.active || !webkit_frame_is_main_frame(frame) || kept(webkit_frame_get_uri(frame))) return;
    stop_document(frame);
}

// A main-frame document whose check failed gets no content either.
void refuse_document(WebKitScriptWorld*, WebKitWebPage*, WebKitFrame* frame, gpointer) {
    if (filter.active && webkit_frame_is_main_frame(frame)) stop_document(frame);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "send-request", (guarded_signal<on_send_request, refuse_request>()), nullptr);
}

gboolean on_message(WebKitWebExtension*, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), kFilterMessage) != 0) return FALSE;
    read_filter(webkit_user_message_get_parameters(message));
    return TRUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                                GVariant* data) {
    read_filter(data);
    g_signal_connect(extension, "page-created", guarded_signal<on_page_created>(), nullptr);
    g_signal_connect(extension, "user-message-received", guarded_signal<on_message>(), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     (guarded_signal<on_window_object_cleared, refuse_document>()), nullptr);
    guard_asking(extension, filter.scope);
}
