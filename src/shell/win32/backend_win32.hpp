// The Win32 backend's shared pieces: the application state behind the
// toolkit-free headers, what a web view's topic files share, and the
// functions each component file provides.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/window_handles_win32.hpp"
#include "base/windows_win32.hpp"
#include "shell/app.hpp"
#include "shell/application_state.hpp"
#include "shell/new_window.hpp"
#include "shell/notices.hpp"
#include "shell/win32/com_ptr_win32.hpp"
#include "shell/win32/engine_view_win32.hpp"
#include "shell/win32/webview2_win32.hpp"
#include "shell/window.hpp"
#include "url/url.hpp"

namespace orv::shell::win32 {
class EngineEnvironment;
struct ProcessRecovery;
struct LoadFailures;
}

namespace orv::shell {

// Posted tasks run on the main thread by a message to `posted_window`.
struct Application::Impl : ApplicationState {
    HINSTANCE instance = nullptr;
    WindowClassHandle posted_class;
    WindowHandle posted_window;  // message-only; destroyed before its class
    // Whether a web engine runtime was found when the application was built;
    // checked once per process.
    bool engine_found = false;
    // The engine's environment, made with the first web view (engine_view_win32.cpp).
    std::shared_ptr<win32::EngineEnvironment> engine;

    ~Impl();
    // Drops the posted tasks that have not run, and every task posted from now on.
    void close_posted();
    // Drops a window whose native window has been destroyed; ends the loop
    // when it was the last one.
    void forget_window(Window::Impl& window);
};

}  // namespace orv::shell

namespace orv::shell::win32 {

// window_win32.cpp: the class of the program's windows (the program's name),
// registered once for the application's module.
std::wstring window_class_name(const Application::Impl& app);
Result<> register_window_class(Application::Impl& app);
// window_win32.cpp: a window and, once the engine has made it, its web view.
// Without a runtime: the missing-runtime dialog, then its error.
Result<std::unique_ptr<Window>> create_window(Application::Impl& app, WindowDescription description);

// notices_win32.cpp: the class of the strip of a window's notices.
inline constexpr const wchar_t* kNoticeStripClass = L"OrvanelNotices";
// notices_win32.cpp: the window's notices, drawn in a child window of
// `parent` over the bottom edge of its web view, which is never activated and
// never keeps the keyboard focus. Lives no longer than `parent`.
class NoticeStrip {
public:
    NoticeStrip(HINSTANCE instance, HWND parent, NoticeBoard& board);
    ~NoticeStrip();
    NoticeStrip(const NoticeStrip&) = delete;
    NoticeStrip& operator=(const NoticeStrip&) = delete;

    // Shows what the board holds now; has it expire and drawn again when its
    // next notice is due to go.
    void draw();
    // Places it again after the parent's size changed.
    void fit();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Everything a web view's event handlers reach (engine_view_win32.cpp). The
// handlers hold it weakly: once the view is closed they do nothing.
struct ViewState {
    Application::Impl& app;
    EngineViewConfig config;
    std::shared_ptr<EngineEnvironment> environment;
    std::shared_ptr<DownloadHook> download_hook;  // shared with downloads that outlive the view
    std::string start_origin;                     // serialized origin of config.url
    std::string last_kept;                        // the last page the window kept (navigation_win32.cpp)
    ComPtr<wv2::ICoreWebView2Controller> controller;
    ComPtr<wv2::ICoreWebView2> view;
    ComPtr<wv2::ICoreWebView2_4> view4;  // downloads; absent on old runtimes
    std::optional<wv2::EventToken> navigation_token, new_window_token, resource_token, message_token, download_token;
    // What the window refuses (navigation_win32.cpp).
    ComPtr<wv2::ICoreWebView2_14> view14;
    ComPtr<wv2::ICoreWebView2_18> view18;
    std::optional<wv2::EventToken> frame_navigation_token, source_token, certificate_token, launch_token;
    // Dialogs, permissions and dead engine processes (dialogs_win32.cpp,
    // permissions_win32.cpp, process_win32.cpp).
    ComPtr<wv2::ICoreWebView2_10> view10;  // authentication; absent on old runtimes
    ComPtr<wv2::ICoreWebView2_11> view11;  // the context menu (settings_win32.cpp)
    std::optional<wv2::EventToken> context_menu_token;
    std::optional<wv2::EventToken> dialog_token, load_token, authentication_token, permission_token, process_token;
    std::string main_frame_load;  // the main frame's newest navigation, without its fragment
    std::shared_ptr<ProcessRecovery> recovery;
    bool ended = false;  // the window has closed its view: nothing brings it back
    // The program's own page is on its way (NavigateToString): its navigation,
    // whose address is data: or about:, is not put to the hook.
    bool own_page_pending = false;
    // The user's clicks for a new window taken so far (navigation_win32.cpp).
    RequestGate new_windows = new_window_gate();
    // Failed loads of the window's own hosts (load_failure_win32.cpp).
    std::shared_ptr<LoadFailures> failures;
    std::optional<wv2::EventToken> failure_start_token, content_token, completed_token;

    ViewState(Application::Impl& a, EngineViewConfig c, std::shared_ptr<EngineEnvironment> e);
    ViewState(const ViewState&) = delete;
    ViewState& operator=(const ViewState&) = delete;
    ~ViewState();

    // Lets go of the view's handlers, its page and its controller.
    void close();
};

// A handler of a view event that reaches the view's state for as long as it
// lives. When `handle` throws, `refuse` answers the event the way that fails
// closed (a navigation or a download cancelled): the engine takes an event
// left unanswered as agreed to, whatever the handler returns.
template <class Interface, class Args>
ComPtr<Interface> view_handler(const std::shared_ptr<ViewState>& state, void (*handle)(ViewState&, Args*),
                               void (*refuse)(Args*) noexcept = nullptr) {
    std::weak_ptr<ViewState> weak = state;
    return make_handler<Interface>([weak, handle, refuse](wv2::ICoreWebView2*, Args* args) -> HRESULT {
        const auto s = weak.lock();
        if (!s || !args) return S_OK;
        return call_guarded(
            "web view event handler",
            [&] {
                handle(*s, args);
                return S_OK;
            },
            [&]() noexcept -> HRESULT {
                if (refuse) refuse(args);
                return E_UNEXPECTED;
            });
    });
}

// The refusal of an event whose arguments can be cancelled.
template <class Args>
void cancel_event(Args* args) noexcept {
    args->put_Cancel(TRUE);
}

// settings_win32.cpp: the program's settings of a web view, and its context
// menu without the entries that open another window or the inspector.
Result<> apply_settings(wv2::ICoreWebView2* view);
Result<> trim_context_menu(const std::shared_ptr<ViewState>& state);

// navigation_win32.cpp: every top-level navigation put to the window's
// navigation hook; requests for new windows open none, and one from the
// user's click is taken as that click on the view.
Result<> watch_navigation(const std::shared_ptr<ViewState>& state);
// navigation_win32.cpp: whether the window keeps a document at `address` as its page.
bool keeps(const ViewState& state, std::string_view address);

// local_origin_win32.cpp: the local origin's requests answered from the
// application's assets.
void serve_local_origin(const std::shared_ptr<ViewState>& state);

// bridge_win32.cpp: the scripts every document gets before its own (the
// bridge script, then every service's page scripts, top document only), and
// the bridge's messages put to the access check and answered.
std::vector<std::string> page_scripts(const Application::Impl& app);
void attach_bridge(const std::shared_ptr<ViewState>& state);

// downloads_win32.cpp: each download routed to the window's download hook.
void handle_downloads(const std::shared_ptr<ViewState>& state);

// dialogs_win32.cpp: whether the window lets a document at this address raise
// dialogs, authentication prompts and permission prompts (every document when
// the window has no navigation hook).
bool trusts(const ViewState& state, const url::Url& document);
// dialogs_win32.cpp: script dialogs shown by the program for trusted documents
// (the engine's own are off), dismissed for any other; HTTP authentication
// prompts left to the engine only for the main frame's trusted page or a
// proxy the user set, cancelled for any other.
Result<> watch_dialogs(const std::shared_ptr<ViewState>& state);

// permissions_win32.cpp: permission requests of untrusted documents denied, none
// kept in the profile.
Result<> watch_permissions(const std::shared_ptr<ViewState>& state);

// load_failure_win32.cpp: a main-frame navigation of the window's own hosts
// that fails for a network reason, or whose content has not begun after
// kSilentLoadLimit, shows the program's own page and is tried again by itself
// (after each pause, and when the system is connected again). Called after
// watch_navigation, whose rule judges each navigation first.
void answer_load_failures(const std::shared_ptr<ViewState>& state);
// load_failure_win32.cpp: its timers stopped and its connectivity events let
// go, as the view closes.
void stop_load_failures(ViewState& state) noexcept;
// load_failure_win32.cpp: whether the view shows the program's page for a
// failed load, or has it on its way.
bool shows_own_page(const ViewState& state);
// process_win32.cpp: the view brought back when the engine's processes die.
void watch_processes(const std::shared_ptr<ViewState>& state);
// engine_view_win32.cpp: the view of `state` made anew (its browser process
// died): a new environment when the old one is the one that died, every rule
// of the window again, and `load` for its first page.
void remake_view(const std::shared_ptr<ViewState>& state, std::function<HRESULT(wv2::ICoreWebView2*)> load);

}  // namespace orv::shell::win32
