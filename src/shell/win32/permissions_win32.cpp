// Permission requests (camera, microphone, location, notifications, the
// clipboard and every other kind, known or not): a document the window does
// not trust is denied without a prompt; the app's own documents get the
// engine's default (the State is left alone). Frames raise the view's
// PermissionRequested too, with the requesting document's origin as Uri:
// https://learn.microsoft.com/dotnet/api/microsoft.web.webview2.core.corewebview2permissionrequestedeventargs
// No decision is kept in the profile where the runtime can be told so
// (SavesInProfile, from 1.0.1661.34), so that none outlives the run:
// https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2permissionrequestedeventargs3
#include "shell/win32/backend_win32.hpp"
#include "url/url.hpp"

namespace orv::shell::win32 {

namespace {

using namespace wv2;

void deny(ICoreWebView2PermissionRequestedEventArgs* args) noexcept { args->put_State(kPermissionDeny); }

void on_permission(ViewState& state, ICoreWebView2PermissionRequestedEventArgs* args) {
    if (auto three = ComPtr<ICoreWebView2PermissionRequestedEventArgs>::retain(args)
                         .query<ICoreWebView2PermissionRequestedEventArgs3>()) {
        three->put_SavesInProfile(FALSE);
    }
    CoString uri;
    if (FAILED(args->get_Uri(uri.put()))) return deny(args);
    const auto document = url::parse(uri.utf8());
    if (!document || !trusts(state, *document)) deny(args);
}

}  // namespace

Result<> watch_permissions(const std::shared_ptr<ViewState>& state) {
    ViewState& s = *state;
    EventToken token;
    // Without the handler the engine would prompt for every document.
    if (FAILED(s.view->add_PermissionRequested(
            view_handler<ICoreWebView2PermissionRequestedEventHandler>(state, &on_permission, &deny).get(), &token))) {
        return fail("the web view does not report permission requests");
    }
    s.permission_token = token;
    return {};
}

}  // namespace orv::shell::win32
