// The shell's web process extension. The UI process cannot tell which frame a
// navigation belongs to before its request goes out, but the web process can:
// a provisional load of the main frame sets the page's address before the
// request for its main resource is sent. So here, every http(s) request of the
// main frame's main resource is held against the hosts the window surely keeps;
// any other is stopped before it leaves and handed back to the UI process,
// whose navigation hook decides what becomes of it. Requests of frames and
// subresources are never touched.
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "shell/gtk/extension/web_extension_gtk.hpp"
#include "url/url.hpp"

namespace {

using namespace orv::shell::gtk::web_extension;

// What the UI process lets through without asking. While inactive, no request
// is judged here (the UI process then judges them all itself).
struct Filter {
    bool active = false;
    std::vector<std::string> kept_hosts;   // WHATWG host serializations, http and https only
    std::vector<std::string> passed_urls;  // exact addresses the navigation hook allowed anyway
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
    GVariant* urls = nullptr;
    g_variant_get(data, "(b@as@as)", &active, &hosts, &urls);
    filter.active = active;
    filter.kept_hosts = strings_of(hosts);
    filter.passed_urls = strings_of(urls);
    g_variant_unref(hosts);
    g_variant_unref(urls);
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

bool is_web_scheme(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

bool contains(const std::vector<std::string>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Whether the window surely keeps a main-frame load of `uri`. Addresses that
// are not web addresses are not judged here; web addresses that cannot be
// read are not kept.
bool surely_kept(const char* uri) {
    const auto target = orv::url::parse(uri);
    if (!target) {
        const char* scheme = g_uri_peek_scheme(uri);  // lower-cased
        return !(scheme && is_web_scheme(scheme));
    }
    if (!is_web_scheme(target->scheme())) return true;
    return contains(filter.kept_hosts, target->hostname()) || contains(filter.passed_urls, target->href());
}

void tell_view_refused(WebKitWebPage* page, const char* uri) {
    WebKitUserMessage* message = webkit_user_message_new(kRefusedMessage, g_variant_new_string(uri));
    webkit_web_page_send_message_to_view(page, message, nullptr, nullptr, nullptr);  // takes the floating ref
}

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected, gpointer) {
    const char* uri = webkit_uri_request_get_uri(request);
    if (!filter.active || !uri || !is_main_resource(page, request, redirected)) return FALSE;
    if (surely_kept(uri)) return FALSE;
    tell_view_refused(page, uri);
    // Cancelling the request outright would commit an empty page in place of
    // the current one; an address nobody serves fails and leaves it shown.
    webkit_uri_request_set_uri(request, kStoppedAddress);
    return FALSE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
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
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
    g_signal_connect(extension, "user-message-received", G_CALLBACK(on_message), nullptr);
}
