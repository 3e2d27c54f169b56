// Navigation: every top-level navigation is put to the window's navigation
// hook before it starts, and one the hook refuses is cancelled; requests for
// new windows open none, and one the user made by a click (a link with target
// _blank, a Ctrl, Shift or middle click) is taken as that click on the view
// (shell/new_window); frames load only the web's own
// schemes; the engine launches no other program; a document the window does
// not keep that becomes its page anyway is stopped; certificate errors end the
// load. Every decision fails closed: an address that cannot be read or parsed
// is refused, and a view that cannot refuse is not made.
//
// Drops: a link or file dropped on the view comes as one of these events, and
// nothing Microsoft documents tells a drop apart from the others. The engine
// navigates to a dropped address (NavigationStarting, judged by the rule like
// a link click) or asks for a new window with it (NewWindowRequested: as the
// user's doing, judged like a link click too; otherwise dropped unheard, as a
// script's window.open is). A page that handles `drop` itself gets
// the drop and no navigation. So external drops stay allowed (the controller's
// AllowExternalDrop is left alone): the page's own drop zones keep working.
#include <string>
#include <utility>

#include "base/wide_win32.hpp"
#include "shell/frame_navigation.hpp"
#include "shell/win32/backend_win32.hpp"
#include "url/url.hpp"

namespace orv::shell::win32 {

namespace {

using namespace wv2;

void on_navigation_starting(ViewState& state, ICoreWebView2NavigationStartingEventArgs* args) {
    if (!state.config.on_navigation) return;
    CoString uri;
    if (FAILED(args->get_Uri(uri.put()))) {
        args->put_Cancel(TRUE);
        return;
    }
    const auto target = url::parse(uri.utf8());
    // The program's own page, given as text: the engine names it by a data:
    // or about: address, which the hook would refuse.
    if (std::exchange(state.own_page_pending, false) && target &&
        (target->scheme() == "data" || target->scheme() == "about")) {
        return;
    }
    if (!target || !state.config.on_navigation(*target)) args->put_Cancel(TRUE);
}

// A frame's navigation: the hook is not asked (a frame never acts for the
// window), and a scheme that would start another program is refused.
void on_frame_navigation_starting(ViewState& state, ICoreWebView2NavigationStartingEventArgs* args) {
    if (!state.config.on_navigation) return;
    CoString uri;
    if (FAILED(args->get_Uri(uri.put())) || !frame_may_load(uri.utf8())) args->put_Cancel(TRUE);
}

// The engine's own launch of another program, with its own dialog: never. A
// top-level mail or telephone address reached the hook at NavigationStarting.
void on_launching_external(ViewState&, ICoreWebView2LaunchingExternalUriSchemeEventArgs* args) {
    args->put_Cancel(TRUE);
}

// The last check, as a document becomes the page: one the window does not keep
// (whatever brought it: a redirect, a cache, a history entry) is stopped, and
// the window goes back to the page it kept last.
void on_source_changed(ViewState& state, ICoreWebView2SourceChangedEventArgs*) {
    if (!state.view) return;
    CoString source;
    const bool read = SUCCEEDED(state.view->get_Source(source.put()));
    const std::string address = source.utf8();
    if (read && keeps(state, address)) {
        state.last_kept = address;
        return;
    }
    state.view->Stop();
    const std::string& back = state.last_kept.empty() ? state.config.url : state.last_kept;
    state.view->Navigate(to_wide(back).c_str());
}

// No second window: the request is handled before anything else. One the
// user made (IsUserInitiated: "selecting an anchor tag with target", per
// Microsoft's reference; the engine tells no more, so a window.open from
// inside a click's handler counts too, once, since it uses up the click) is
// put to the hook like that click on the view, and an address the window
// keeps is loaded in it.
void on_new_window(ViewState& state, ICoreWebView2NewWindowRequestedEventArgs* args) {
    CoString uri;
    BOOL by_user = FALSE;
    if (FAILED(args->get_Uri(uri.put())) || FAILED(args->get_IsUserInitiated(&by_user))) return;
    const std::string address = uri.utf8();
    if (answer_new_window({address, by_user != FALSE}, state.config.on_navigation, state.new_windows,
                          RequestGate::Clock::now()) == NewWindowAnswer::load_here &&
        state.view) {
        state.view->Navigate(to_wide(address).c_str());
    }
}

// The engine could not verify a server's certificate: the request ends, for
// every host, with no page that offers a way on.
void on_certificate_error(ViewState&, ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) {
    args->put_Action(kCertificateErrorCancel);
}
void refuse_certificate(ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) noexcept {
    args->put_Action(kCertificateErrorCancel);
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
    // Handled before anything can fail, and after the view has closed too:
    // a request left unhandled gets the engine's own window.
    std::weak_ptr<ViewState> weak = state;
    auto new_window = make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
        [weak](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
            if (!args) return S_OK;
            args->put_Handled(TRUE);
            if (const auto live = weak.lock()) on_new_window(*live, args);
            return S_OK;
        });
    if (FAILED(s.view->add_NewWindowRequested(new_window.get(), &token))) {
        return fail("the web view does not report requests for new windows");
    }
    s.new_window_token = token;
    if (FAILED(s.view->add_FrameNavigationStarting(
            view_handler<ICoreWebView2NavigationStartingEventHandler>(
                state, &on_frame_navigation_starting, &cancel_event<ICoreWebView2NavigationStartingEventArgs>)
                .get(), &token))) {
        return fail("the web view does not report frames' navigations");
    }
    s.frame_navigation_token = token;
    if (FAILED(s.view->add_SourceChanged(
            view_handler<ICoreWebView2SourceChangedEventHandler>(state, &on_source_changed).get(),
            &token))) {
        return fail("the web view does not report the documents it shows");
    }
    s.source_token = token;

    // Both from interfaces an old runtime lacks; without them the engine
    // would offer what the window refuses.
    s.view14 = s.view.query<ICoreWebView2_14>();
    if (!s.view14 || FAILED(s.view14->add_ServerCertificateErrorDetected(
                         view_handler<ICoreWebView2ServerCertificateErrorDetectedEventHandler>(
                             state, &on_certificate_error, &refuse_certificate)
                             .get(), &token))) {
        return fail("the web engine is too old: it cannot refuse certificates it could not verify");
    }
    s.certificate_token = token;
    s.view18 = s.view.query<ICoreWebView2_18>();
    if (!s.view18 || FAILED(s.view18->add_LaunchingExternalUriScheme(
                         view_handler<ICoreWebView2LaunchingExternalUriSchemeEventHandler>(
                             state, &on_launching_external,
                             &cancel_event<ICoreWebView2LaunchingExternalUriSchemeEventArgs>)
                             .get(), &token))) {
        return fail("the web engine is too old: it cannot refuse to start other programs");
    }
    s.launch_token = token;
    return {};
}

}  // namespace orv::shell::win32
