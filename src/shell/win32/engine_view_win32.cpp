// A window's web view on the WebView2 engine: its creation, from the shared
// environment to the first navigation, and its state. The view's topics have
// files of their own: settings_win32.cpp, navigation_win32.cpp,
// local_origin_win32.cpp, bridge_win32.cpp, downloads_win32.cpp,
// dialogs_win32.cpp, permissions_win32.cpp, process_win32.cpp.
#include "shell/win32/engine_view_win32.hpp"

#include <utility>

#include "base/wide_win32.hpp"
#include "shell/local_origin.hpp"
#include "shell/win32/backend_win32.hpp"
#include "shell/win32/com_ptr_win32.hpp"
#include "shell/win32/engine_environment_win32.hpp"

namespace orv::shell::win32 {

// The initializer of start_origin reads the member config, not the moved-from parameter, so config
// must stay declared before start_origin in ViewState.
ViewState::ViewState(Application::Impl& a, EngineViewConfig c, std::shared_ptr<EngineEnvironment> e)
    : app(a), config(std::move(c)), environment(std::move(e)), start_origin(start_origin_of(config.url)) {
    // The hook is moved out of config, so later code must go through download_hook and not read
    // config.on_download again.
    if (config.on_download) download_hook = std::make_shared<DownloadHook>(std::move(config.on_download));
}

ViewState::~ViewState() { close(); }

// Can run repeatedly on one state: from the window, from a failed creation, from remake_view and
// from the destructor. Tokens and pointers are emptied, so a second pass finds nothing to undo. It
// leaves `ended` alone, which lets remake_view fill the same state again.
void ViewState::close() {
    if (view) {
        if (navigation_token) view->remove_NavigationStarting(*navigation_token);
        if (new_window_token) view->remove_NewWindowRequested(*new_window_token);
        if (resource_token) view->remove_WebResourceRequested(*resource_token);
        if (message_token) view->remove_WebMessageReceived(*message_token);
        // Events of the later interfaces need both the token and the interface pointer, which is
        // null when the runtime does not offer it.
        if (download_token && view4) view4->remove_DownloadStarting(*download_token);
        if (frame_navigation_token) view->remove_FrameNavigationStarting(*frame_navigation_token);
        if (source_token) view->remove_SourceChanged(*source_token);
        if (certificate_token && view14) view14->remove_ServerCertificateErrorDetected(*certificate_token);
        if (launch_token && view18) view18->remove_LaunchingExternalUriScheme(*launch_token);
        if (dialog_token) view->remove_ScriptDialogOpening(*dialog_token);
        // A separate NavigationStarting handler from the one behind navigation_token; each
        // registration has its own token and needs its own removal, as failure_start_token does
        // below.
        if (load_token) view->remove_NavigationStarting(*load_token);
        if (authentication_token && view10) view10->remove_BasicAuthenticationRequested(*authentication_token);
        if (permission_token) view->remove_PermissionRequested(*permission_token);
        if (process_token) view->remove_ProcessFailed(*process_token);
        if (context_menu_token && view11) view11->remove_ContextMenuRequested(*context_menu_token);
        if (failure_start_token) view->remove_NavigationStarting(*failure_start_token);
        if (content_token) view->remove_ContentLoading(*content_token);
        if (completed_token) view->remove_NavigationCompleted(*completed_token);
    }
    // Stops the retry and silence timers and the connectivity events but keeps the LoadFailures
    // object, so a remade view carries on with the same retry schedule.
    stop_load_failures(*this);
    // A token means something only to the view that issued it. One left here could be handed to
    // the next view by a later close.
    failure_start_token = content_token = completed_token = std::nullopt;
    navigation_token = new_window_token = resource_token = message_token = download_token = std::nullopt;
    frame_navigation_token = source_token = certificate_token = launch_token = std::nullopt;
    dialog_token = load_token = authentication_token = permission_token = process_token = std::nullopt;
    context_menu_token = std::nullopt;
    view10.reset();
    view11.reset();
    view14.reset();
    view18.reset();
    view4.reset();
    view.reset();
    // Closed explicitly, because dropping our reference would not end the view while another
    // holder kept the controller alive.
    if (controller) controller->Close();
    controller.reset();
}

namespace {

using namespace wv2;

// The window's handle on a ViewState. The controller is empty after close and while remake_view
// waits for a new one; calls made then do nothing.
class EngineViewImpl final : public EngineView {
public:
    explicit EngineViewImpl(std::shared_ptr<ViewState> state) : state_(std::move(state)) {}
    ~EngineViewImpl() override { close(); }

    void fit_to_parent() override {
        if (!state_->controller) return;
        RECT bounds{};
        // A client rectangle starts at 0,0, so it serves directly as the view's bounds inside the
        // parent. If the call fails, the old bounds stay.
        if (::GetClientRect(state_->config.parent, &bounds)) state_->controller->put_Bounds(bounds);
    }
    void set_visible(bool visible) override {
        if (state_->controller) state_->controller->put_IsVisible(visible ? TRUE : FALSE);
    }
    void parent_moved() override {
        if (state_->controller) state_->controller->NotifyParentWindowPositionChanged();
    }
    void focus() override {
        if (state_->controller) state_->controller->MoveFocus(0 /* programmatic */);
    }
    void close() override {
        // Set before closing, so that whatever is still pending (a controller on its way, a load
        // failure timer, a remake) sees that the window is gone and stops.
        state_->ended = true;
        state_->close();
    }

private:
    // Shared with the creation, so the state outlives this object while an engine answer is
    // outstanding.
    std::shared_ptr<ViewState> state_;
};

// The creation of one view, from the environment to the first navigation.
struct Creation : std::enable_shared_from_this<Creation> {
    std::shared_ptr<ViewState> state;
    EngineViewReady ready;
    // A view made again after its browser process died: the window keeps its
    // EngineView, and `load` gives the first page.
    bool remade = false;
    // Empty for a first creation, which navigates to config.url instead.
    std::function<HRESULT(ICoreWebView2*)> load;
    // Scripts the engine has not answered for yet; the navigation starts when this reaches zero.
    std::size_t scripts_left = 0;
    std::optional<Error> script_error;

    // Every path of the creation ends here. A remade view has no `ready` to call: success needs
    // nothing more, and failure closes the state and leaves the window empty.
    void finish(Result<> outcome) {
        if (remade) {
            if (!outcome) state->close();
            return;
        }
        if (!ready) return;
        // Taken out and cleared before the call, so that a second finish, even one made from
        // inside the callback, returns at the check above. A moved-from std::function is not
        // guaranteed to be empty, hence the explicit nullptr.
        EngineViewReady call = std::move(ready);
        ready = nullptr;
        if (!outcome) {
            state->close();
            call(fail(std::move(outcome.error().message)));
            return;
        }
        // From here the receiver owns the view: dropping the pointer closes it, through the
        // EngineViewImpl destructor.
        call(std::unique_ptr<EngineView>(new EngineViewImpl(state)));
    }

    void on_environment(Result<ICoreWebView2Environment*> environment) {
        if (!environment) return finish(fail(std::move(environment.error().message)));
        // The handler's copy keeps this Creation alive until the engine answers.
        auto self = shared_from_this();
        auto handler = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
            [self](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
                self->on_controller(result, controller);
                return S_OK;
            });
        HRESULT hr = E_NOINTERFACE;
        // With options where the runtime offers them: the profile is not a
        // private one, and the default profile (no name).
        const auto ten = ComPtr<ICoreWebView2Environment>::retain(*environment).query<ICoreWebView2Environment10>();
        ComPtr<ICoreWebView2ControllerOptions> options;
        // If any step up to the private mode setting fails, the plain call below is used. A
        // failure of the creation with options itself is reported, not retried without them.
        if (ten && SUCCEEDED(ten->CreateCoreWebView2ControllerOptions(options.put())) && options &&
            SUCCEEDED(options->put_IsInPrivateModeEnabled(FALSE))) {
            hr = ten->CreateCoreWebView2ControllerWithOptions(state->config.parent, options.get(), handler.get());
        } else {
            hr = (*environment)->CreateCoreWebView2Controller(state->config.parent, handler.get());
        }
        if (FAILED(hr)) finish(fail("the web engine could not create the web view (error " + hresult_text(hr) + ")"));
    }

    void on_controller(HRESULT result, ICoreWebView2Controller* controller) {
        if (FAILED(result) || !controller) {
            return finish(fail("the web engine could not create the web view (error " +
                               hresult_text(FAILED(result) ? result : E_POINTER) + ")"));
        }
        ViewState& s = *state;
        // The window closed while the engine was working. The state does not hold this controller
        // yet, so finish could not close it; it has to be closed here.
        if (s.ended) {
            controller->Close();
            return finish(fail("the window was closed"));
        }
        // Stored before anything else can fail, so that each later failure closes the controller
        // through finish and ViewState::close.
        s.controller = ComPtr<ICoreWebView2Controller>::retain(controller);
        if (const HRESULT hr = controller->get_CoreWebView2(s.view.put()); FAILED(hr) || !s.view) {
            return finish(fail("the web view has no page (error " + hresult_text(FAILED(hr) ? hr : E_POINTER) + ")"));
        }
        s.view4 = s.view.query<ICoreWebView2_4>();

        RECT bounds{};
        if (::GetClientRect(s.config.parent, &bounds)) controller->put_Bounds(bounds);
        if (s.config.background) {
            // Without this interface the engine keeps its default background. An alpha of 128 is
            // sent as 255, and only 0 stays 0.
            if (auto two = s.controller.query<ICoreWebView2Controller2>()) {
                const Color& c = *s.config.background;
                // The engine takes only opaque or fully transparent colours.
                two->put_DefaultBackgroundColor(ArgbColor{c.alpha == 0 ? BYTE{0} : BYTE{255}, c.red, c.green, c.blue});
            }
        }
        if (auto settings = apply_settings(s.view.get()); !settings) return finish(settings);
        if (auto menu = trim_context_menu(state); !menu) return finish(menu);

        if (auto watched = watch_navigation(state); !watched) return finish(watched);
        serve_local_origin(state);
        attach_bridge(state);
        handle_downloads(state);
        if (auto watched = watch_dialogs(state); !watched) return finish(watched);
        if (auto watched = watch_permissions(state); !watched) return finish(watched);
        watch_processes(state);
        // Comes after watch_navigation because its NavigationStarting handler reads the Cancel
        // flag and counts on the navigation rule having run first.
        answer_load_failures(state);
        controller->put_IsVisible(TRUE);
        // Last, because the navigation starts once the scripts are in, and the handlers above must
        // already be listening for it.
        add_scripts();
    }

    // The page scripts, each in the top document before the page's own; the
    // first navigation waits for them.
    void add_scripts() {
        const std::vector<std::string> scripts = page_scripts(state->app);
        // Set to the full count before the loop, since a refused script calls script_added from
        // within it.
        scripts_left = scripts.size();
        auto self = shared_from_this();
        for (const std::string& script : scripts) {
            auto done = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
                [self](HRESULT result, LPCWSTR) -> HRESULT {
                    self->script_added(result);
                    return S_OK;
                });
            const HRESULT hr = state->view->AddScriptToExecuteOnDocumentCreated(to_wide(script).c_str(), done.get());
            // A refused call is counted here as that script's answer. With three scripts and the
            // second refused, the count goes from 3 to 2 at once, and the two callbacks bring it
            // to 0.
            if (FAILED(hr)) script_added(hr);
        }
    }

    void script_added(HRESULT result) {
        if (FAILED(result) && !script_error) {
            script_error = Error{"the web view did not take the page scripts (error " + hresult_text(result) + ")"};
        }
        // Goes on only at the last answer: from 2, the first call leaves 1 and returns, the second
        // reaches 0 and continues. The test for zero comes first so the unsigned count cannot
        // wrap.
        if (scripts_left == 0 || --scripts_left > 0) return;
        // Reported only after all the answers are in, so one failed script does not finish the
        // creation while others are pending.
        if (script_error) return finish(fail(script_error->message));
        // The view may have been closed while the scripts were being added, which empties the
        // pointer.
        if (!state->view) return finish(fail("the web view was closed"));
        if (load) {
            if (const HRESULT hr = load(state->view.get()); FAILED(hr)) {
                return finish(fail("the web view could not load its page again (error " + hresult_text(hr) + ")"));
            }
            return finish({});
        }
        // Success means only that the navigation was accepted. A page that then fails to load is
        // handled by the load failure events, after `ready` has received its view.
        if (const HRESULT hr = state->view->Navigate(to_wide(state->config.url).c_str()); FAILED(hr)) {
            return finish(fail("the web view could not load " + state->config.url + " (error " + hresult_text(hr) + ")"));
        }
        finish({});
    }
};

}  // namespace

// Rebuilds the view inside the existing ViewState, so the EngineView the window holds works again
// once the new controller arrives.
void remake_view(const std::shared_ptr<ViewState>& state, std::function<HRESULT(ICoreWebView2*)> load) {
    ViewState& s = *state;
    s.close();
    if (s.ended) return;
    Application::Impl& app = s.app;
    // An environment still equal to this view's own is the one to replace. If views A and B shared
    // E1 and A has already started E2, B finds app.engine different from its own and joins E2
    // instead of starting a third.
    if (!app.engine || app.engine == s.environment) {
        auto started = EngineEnvironment::start(app.context.identifier, default_engine_options());
        if (!started) return;  // the window stays empty; nothing else can be done for it
        app.engine = std::move(*started);
    }
    s.environment = app.engine;
    auto creation = std::make_shared<Creation>();
    creation->state = state;
    creation->remade = true;
    creation->load = std::move(load);
    app.engine->when_ready([creation](Result<ICoreWebView2Environment*> environment) {
        creation->on_environment(std::move(environment));
    });
}

void create_engine_view(Application::Impl& app, EngineViewConfig config, EngineViewReady ready) {
    if (!app.engine) {
        auto started = EngineEnvironment::start(app.context.identifier, default_engine_options());
        if (!started) {
            // Runs `ready` before this function returns. app.engine stays empty, so the next view
            // tries to start the environment again.
            ready(fail(std::move(started.error().message)));
            return;
        }
        app.engine = std::move(*started);
    }
    auto creation = std::make_shared<Creation>();
    creation->state = std::make_shared<ViewState>(app, std::move(config), app.engine);
    // Must be set before when_ready, since the outcome may arrive before this function returns.
    creation->ready = std::move(ready);
    app.engine->when_ready(
        [creation](Result<ICoreWebView2Environment*> environment) { creation->on_environment(std::move(environment)); });
}

}  // namespace orv::shell::win32
