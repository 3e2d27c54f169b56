// The local origin: the shell's own URI scheme, answered by the responder with
// the requesting web view's start origin as the allowed CORS origin.
#include <libsoup/soup.h>

#include <strings.h>

#include "shell/bridge_names.hpp"
#include "shell/gtk/backend_gtk.hpp"
#include "shell/local_origin.hpp"

namespace orv::shell::gtk {

namespace {

// Finishes the request exactly once. The body is served from memory, so its full length is known
// up front and an empty body is a stream of length 0.
void answer(WebKitURISchemeRequest* request, const LocalResponse& response) {
    // g_bytes_new copies the body, and the stream keeps its own reference to that copy, so neither
    // the unref below nor the end of the response cuts off a read still under way.
    GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
    auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);

    auto reply = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(response.body.size())));
    webkit_uri_scheme_response_set_status(reply.get(), static_cast<guint>(response.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
        // Header names compare without regard to case. The type is also set on the reply itself,
        // which WebKit keeps apart from the header list.
        if (strcasecmp(name.c_str(), "Content-Type") == 0) {
            webkit_uri_scheme_response_set_content_type(reply.get(), value.c_str());
        }
    }
    webkit_uri_scheme_response_set_http_headers(reply.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* app = static_cast<Application::Impl*>(data);
    const WebViewData* view = web_view_data(webkit_uri_scheme_request_get_web_view(request));
    // A view without data gets the literal origin "null".
    const std::string allowed_origin = view ? view->start_origin : std::string("null");
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    answer(request, serve_local_request(app->context.assets, uri ? uri : "", allowed_origin));
}

}  // namespace

// The context keeps a bare pointer to app and frees nothing, so app must outlive every request
// made through it.
void register_local_origin(WebKitWebContext* context, Application::Impl& app) {
    const std::string scheme(kLocalScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, &app, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Secure keeps https pages from blocking these loads as mixed content; CORS-enabled lets pages
    // of another origin request them, subject to the allowed origin in the answer.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace orv::shell::gtk
