// Navigation: every top-level navigation is put to the window's navigation
// hook before it starts, and one the hook refuses is cancelled; requests for
// new windows are handled by opening none.
#include "shell/win32/backend_win32.hpp"
#include "url/url.hpp"

namespace orv::shell::win32 {

namespace {

using namespace wv2;

void on_navigation_starting(ViewState& state, ICoreWebView2NavigationStartingEventArgs* args) {
    if (!state.config.on_navigation) return;
    CoString uri;
    if (FAILED(args->get_Uri(uri.put()))) return;
    const auto target = url::parse(uri.utf8());
    if (!target) return;  // text that is not a URL goes ahead unjudged
    if (!state.config.on_navigation(*target)) args->put_Cancel(TRUE);
}

}  // namespace

bool keeps(const ViewState& state, std::string_view address) {
    if (!state.config.on_navigation) return true;
    const auto parsed = url::parse(address);
    return parsed && state.config.navigation_scope.keeps(*parsed);
}

Result<> watch_navigation(const std::shared_ptr<ViewState>& state) {
    ViewState& s = *state;
    EventToken token;
    if (FAILED(s.view->add_NavigationStarting(
            view_handler<ICoreWebView2NavigationStartingEventHandler>(
                state, &on_navigation_starting, &cancel_event<ICoreWebView2NavigationStartingEventArgs>)
                .get(), &token))) {
        return fail("the web view does not report navigations");
    }
    s.navigation_token = token;
    // New windows: handled by opening none.
    auto no_window = make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
        [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
            if (args) args->put_Handled(TRUE);
            return S_OK;
        });
    if (SUCCEEDED(s.view->add_NewWindowRequested(no_window.get(), &token))) s.new_window_token = token;
    return {};
}

}  // namespace orv::shell::win32
