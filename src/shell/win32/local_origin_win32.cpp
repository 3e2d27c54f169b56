// The local origin: the engine's requests for the shell's own origin
// (http://<scheme>.localhost) are answered by the responder from the
// application's assets, with the view's start origin as the allowed CORS
// origin. Anything else goes to the network as usual.
#include <shlwapi.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/wide_win32.hpp"
#include "shell/bridge_names.hpp"
#include "shell/local_origin.hpp"
#include "shell/win32/backend_win32.hpp"
#include "shell/win32/engine_environment_win32.hpp"

namespace orv::shell::win32 {

namespace {

using namespace wv2;

std::string_view reason_phrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 404: return "Not Found";
        default: return status >= 500 ? "Internal Server Error" : "";
    }
}

// "Name: value" lines, one per header, as the engine takes them.
std::string header_lines(const std::vector<Header>& headers) {
    std::string text;
    for (const Header& header : headers) {
        if (!text.empty()) text += '\n';
        text += header.name + ": " + header.value;
    }
    return text;
}

std::string local_origin_prefix() { return "http://" + std::string(kLocalScheme) + ".localhost"; }

void on_resource_requested(ViewState& state, ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    if (FAILED(args->get_Request(request.put())) || !request) return;
    CoString uri;
    if (FAILED(request->get_Uri(uri.put()))) return;
    const std::string address = uri.utf8();
    // Only the local origin is answered here; anything else the filter
    // let through goes to the network as usual.
    if (start_origin_of(address) != local_origin_prefix()) return;
    ICoreWebView2Environment* engine = state.environment->get();
    if (!engine) return;

    const LocalResponse response = serve_local_request(state.app.context.assets, address, state.start_origin);
    auto stream =
        ComPtr<IStream>::adopt(::SHCreateMemStream(response.body.data(), static_cast<UINT>(response.body.size())));
    if (!stream) return;
    ComPtr<ICoreWebView2WebResourceResponse> reply;
    const std::wstring reason = to_wide(reason_phrase(response.status));
    const std::wstring headers = to_wide(header_lines(response.headers));
    if (FAILED(engine->CreateWebResourceResponse(stream.get(), response.status, reason.c_str(), headers.c_str(),
                                                 reply.put())) ||
        !reply) {
        return;
    }
    args->put_Response(reply.get());
}

}  // namespace

void serve_local_origin(const std::shared_ptr<ViewState>& state) {
    ViewState& s = *state;
    EventToken token;
    if (SUCCEEDED(s.view->add_WebResourceRequested(
            view_handler<ICoreWebView2WebResourceRequestedEventHandler>(state, &on_resource_requested).get(),
            &token))) {
        s.resource_token = token;
    }
    const std::wstring filter = to_wide(local_origin_prefix() + "/*");
    s.view->AddWebResourceRequestedFilter(filter.c_str(), kWebResourceContextAll);
}

}  // namespace orv::shell::win32
