// Permission requests: only a trusted document (NavigationScope::trusts) gets
// the engine's default answer; anything else is denied without a prompt.
//
// Most requests do not say who asks. Storage access names the requesting
// domain, which is judged. Pointer lock is told by the web process extension
// (extension/asking_gtk.cpp): a trusted document says so just before the
// engine asks, and only the main frame's document keeps the engine's default
// (granted). Every other kind (geolocation, notifications, camera, microphone
// and screen, device names, protected media, clipboard reading, media plug-in
// installation, and any kind the engine adds) says nothing of its origin and is
// denied, which is also the engine's default for each of them.
#include <string>

#include "shell/gtk/backend_gtk.hpp"
#include "shell/gtk/extension/web_extension_gtk.hpp"
#include "url/url.hpp"

namespace orv::shell::gtk {

namespace {

// Whether the window trusts documents of `domain`, a host name as the engine gives it.
bool trusts_domain(WebKitWebView* view, const char* domain) {
    const WebViewData* data = web_view_data(view);
    if (!data || !domain || !*domain) return false;
    const auto address = url::parse(std::string("https://") + domain + "/");
    return address && address->hostname() == domain && data->scope.trusts(*address);
}

// Whether the document the web process said asks for pointer lock is the main
// frame's, and the one the view shows.
bool main_document_asks_pointer_lock(WebKitWebView* view) {
    const auto asker = take_trusted_asker(view, web_extension::kAskingPointerLock, true);
    const char* uri = webkit_web_view_get_uri(view);
    const auto shown = url::parse(uri ? uri : "");
    return asker && shown && asker->origin() == shown->origin();
}

// Whether the request keeps the engine's default answer.
bool keeps_default(WebKitWebView* view, WebKitPermissionRequest* request) {
    if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) {
        auto* access = WEBKIT_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request);
        return trusts_domain(view, webkit_website_data_access_permission_request_get_requesting_domain(access));
    }
    if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return main_document_asks_pointer_lock(view);
    return false;
}

gboolean refuse_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    webkit_permission_request_deny(request);
    return TRUE;
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
    if (keeps_default(view, request)) return FALSE;
    webkit_permission_request_deny(request);
    return TRUE;
}

}  // namespace

void watch_permissions(WebViewParts& parts) {
    parts.connections.push_back(
        connect<on_permission_request, refuse_permission>(parts.view, "permission-request", nullptr));
}

}  // namespace orv::shell::gtk
