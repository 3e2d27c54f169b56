// A window's web view on the WebView2 engine: its controller, settings, the
// navigation, new-window and download rules, the local origin and the page
// bridge.
#include "shell/win32/engine_view_win32.hpp"

#include <shlwapi.h>

#include <filesystem>
#include <utility>

#include "base/wide_win32.hpp"
#include "shell/bridge_names.hpp"
#include "shell/download_suggestion.hpp"
#include "shell/local_origin.hpp"
#include "shell/message_bridge.hpp"
#include "shell/page_bridge.hpp"
#include "shell/win32/backend_win32.hpp"
#include "shell/win32/com_ptr_win32.hpp"
#include "shell/win32/engine_environment_win32.hpp"
#include "url/url.hpp"

namespace orv::shell::win32 {

namespace {

using namespace wv2;

// A boolean setting of the web view and the value the program gives it.
struct BoolSetting {
    const char* name;
    HRESULT (*put)(ICoreWebView2Settings* settings, BOOL value);
    BOOL value;
};

// On every runtime. Browser accelerator keys, zoom and autofill keep the
// engine's defaults.
constexpr BoolSetting kSettings[] = {
    {"IsStatusBarEnabled", [](ICoreWebView2Settings* s, BOOL v) { return s->put_IsStatusBarEnabled(v); }, FALSE},
    {"AreDefaultContextMenusEnabled",
     [](ICoreWebView2Settings* s, BOOL v) { return s->put_AreDefaultContextMenusEnabled(v); }, TRUE},
    {"AreDevToolsEnabled", [](ICoreWebView2Settings* s, BOOL v) { return s->put_AreDevToolsEnabled(v); }, FALSE},
    {"IsScriptEnabled", [](ICoreWebView2Settings* s, BOOL v) { return s->put_IsScriptEnabled(v); }, TRUE},
    // The page bridge's channel.
    {"IsWebMessageEnabled", [](ICoreWebView2Settings* s, BOOL v) { return s->put_IsWebMessageEnabled(v); }, TRUE},
};

// Where the runtime offers them (ICoreWebView2Settings6, ICoreWebView2Settings9).
struct NewerSetting {
    const char* name;
    HRESULT (*put)(const ComPtr<ICoreWebView2Settings>& settings, BOOL value);
    BOOL value;
};

constexpr NewerSetting kNewerSettings[] = {
    {"IsSwipeNavigationEnabled",
     [](const ComPtr<ICoreWebView2Settings>& s, BOOL v) {
         auto six = s.query<ICoreWebView2Settings6>();
         return six ? six->put_IsSwipeNavigationEnabled(v) : S_FALSE;
     },
     FALSE},
    {"IsNonClientRegionSupportEnabled",
     [](const ComPtr<ICoreWebView2Settings>& s, BOOL v) {
         auto nine = s.query<ICoreWebView2Settings9>();
         return nine ? nine->put_IsNonClientRegionSupportEnabled(v) : S_FALSE;
     },
     TRUE},
};

Result<> apply_settings(ICoreWebView2* view) {
    ComPtr<ICoreWebView2Settings> settings;
    if (const HRESULT hr = view->get_Settings(settings.put()); FAILED(hr) || !settings) {
        return fail("the web view has no settings (error " + hresult_text(FAILED(hr) ? hr : E_POINTER) + ")");
    }
    for (const BoolSetting& setting : kSettings) {
        if (const HRESULT hr = setting.put(settings.get(), setting.value); FAILED(hr)) {
            return fail(std::string("the web view refused the setting ") + setting.name + " (error " +
                        hresult_text(hr) + ")");
        }
    }
    for (const NewerSetting& setting : kNewerSettings) {
        if (const HRESULT hr = setting.put(settings, setting.value); FAILED(hr)) {
            return fail(std::string("the web view refused the setting ") + setting.name + " (error " +
                        hresult_text(hr) + ")");
        }
    }
    return {};
}

// The engine's words for why a download stopped.
std::string interrupt_reason_text(INT32 reason) {
    static constexpr const char* kReasons[] = {
        "none", "file failed", "file access denied", "no space on the disk", "file name too long",
        "file too large", "file is malicious", "transient file error", "blocked by policy",
        "security check failed", "file too short", "file hash mismatch", "network failed", "network timeout",
        "network disconnected", "server down", "invalid network request", "server failed", "server has no range",
        "bad content from the server", "not authorized by the server", "server certificate problem",
        "forbidden by the server", "unexpected response from the server", "content length mismatch",
        "cross-origin redirect", "cancelled", "shut down", "paused", "download process crashed",
    };
    if (reason >= 0 && static_cast<std::size_t>(reason) < std::size(kReasons)) return kReasons[reason];
    return "interrupted (" + std::to_string(reason) + ")";
}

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

// One download after the hook let it go on: it hears how it ended.
struct DownloadTracker {
    std::shared_ptr<DownloadHook> hook;
    url::Url url;
    std::string destination;
    bool done = false;
};

void report_finished(DownloadTracker& tracker, DownloadFinished finished) {
    if (tracker.done) return;
    tracker.done = true;
    DownloadEvent event = std::move(finished);
    (void)(*tracker.hook)(event);
}

// Everything the view's event handlers reach. The handlers hold it weakly:
// once the view is closed they do nothing.
struct ViewState {
    Application::Impl& app;
    EngineViewConfig config;
    std::shared_ptr<EngineEnvironment> environment;
    std::shared_ptr<DownloadHook> download_hook;
    std::string start_origin;
    ComPtr<ICoreWebView2Controller> controller;
    ComPtr<ICoreWebView2> view;
    ComPtr<ICoreWebView2_4> view4;  // downloads; absent on old runtimes
    std::optional<EventToken> navigation_token, new_window_token, resource_token, message_token, download_token;

    ViewState(Application::Impl& a, EngineViewConfig c, std::shared_ptr<EngineEnvironment> e)
        : app(a), config(std::move(c)), environment(std::move(e)), start_origin(start_origin_of(config.url)) {
        if (config.on_download) download_hook = std::make_shared<DownloadHook>(std::move(config.on_download));
    }
    ViewState(const ViewState&) = delete;
    ViewState& operator=(const ViewState&) = delete;
    ~ViewState() { close(); }

    void close() {
        if (view) {
            if (navigation_token) view->remove_NavigationStarting(*navigation_token);
            if (new_window_token) view->remove_NewWindowRequested(*new_window_token);
            if (resource_token) view->remove_WebResourceRequested(*resource_token);
            if (message_token) view->remove_WebMessageReceived(*message_token);
            if (download_token && view4) view4->remove_DownloadStarting(*download_token);
        }
        navigation_token = new_window_token = resource_token = message_token = download_token = std::nullopt;
        view4.reset();
        view.reset();
        if (controller) controller->Close();
        controller.reset();
    }

    // Whether the window keeps a document at `address` as its page.
    bool keeps(std::string_view address) const {
        if (!config.on_navigation) return true;
        const auto parsed = url::parse(address);
        return parsed && config.navigation_scope.keeps(*parsed);
    }

    void on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
        if (!config.on_navigation) return;
        CoString uri;
        if (FAILED(args->get_Uri(uri.put()))) return;
        const auto target = url::parse(uri.utf8());
        if (!target) return;  // text that is not a URL goes ahead unjudged
        if (!config.on_navigation(*target)) args->put_Cancel(TRUE);
    }

    void on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
        ComPtr<ICoreWebView2WebResourceRequest> request;
        if (FAILED(args->get_Request(request.put())) || !request) return;
        CoString uri;
        if (FAILED(request->get_Uri(uri.put()))) return;
        const std::string address = uri.utf8();
        // Only the local origin is answered here; anything else the filter
        // let through goes to the network as usual.
        if (start_origin_of(address) != local_origin_prefix()) return;
        ICoreWebView2Environment* engine = environment->get();
        if (!engine) return;

        const LocalResponse response = serve_local_request(app.context.assets, address, start_origin);
        auto stream = ComPtr<IStream>::adopt(
            ::SHCreateMemStream(response.body.data(), static_cast<UINT>(response.body.size())));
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

    void on_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
        if (!app.access) return;
        CoString source;
        if (FAILED(args->get_Source(source.put()))) return;
        const std::string sender = source.utf8();
        CoString text;
        std::optional<BridgeMessage> message;
        if (SUCCEEDED(args->TryGetWebMessageAsString(text.put()))) message = read_bridge_message(text.utf8());

        Request request{{}, config.window_label, config.window_label, std::nullopt, keeps(sender)};
        if (message) {
            request.command = message->command;
            if (message->key) request.key = *message->key;
        }
        const std::string_view served[] = {kLocalScheme};
        const Decision decision = app.access->decide(request, classify_origin(sender, served));
        if (!message) return;  // nothing to answer to

        std::string reply;
        switch (decision.kind) {
            case Decision::Kind::Drop:
                return;
            case Decision::Kind::Reject:
                reply = bridge_reply_error(message->id, decision.message);
                break;
            case Decision::Kind::Dispatch:
            case Decision::Kind::DispatchApp: {
                auto result = app.owner ? run_page_command(*app.owner, app.services, decision, message->args_json)
                                        : Result<std::string>(fail("the application is gone"));
                reply = result ? bridge_reply_ok(message->id, *result)
                               : bridge_reply_error(message->id, result.error().message);
                break;
            }
        }
        // The reply goes to whatever document the view shows now: only to the
        // sender's origin, never to a page that came after it from elsewhere.
        CoString now;
        if (!view || FAILED(view->get_Source(now.put())) || start_origin_of(now.utf8()) != start_origin_of(sender)) {
            return;
        }
        view->PostWebMessageAsJson(to_wide(reply).c_str());
    }

    void on_download_starting(ICoreWebView2DownloadStartingEventArgs* args) {
        if (!download_hook) return;  // the engine's own handling
        ComPtr<ICoreWebView2DownloadOperation> operation;
        if (FAILED(args->get_DownloadOperation(operation.put())) || !operation) return;
        CoString uri;
        operation->get_Uri(uri.put());
        const auto parsed = url::parse(uri.utf8());
        if (!parsed) {
            args->put_Cancel(TRUE);
            return;
        }
        CoString proposed;
        args->get_ResultFilePath(proposed.put());
        CoString disposition;
        operation->get_ContentDisposition(disposition.put());
        const std::string name = from_wide(std::filesystem::path(proposed.view()).filename().wstring());

        DownloadEvent event = DownloadRequested{*parsed, proposed.utf8(),
                                                is_made_up_name_webview2(name, disposition.utf8(), *parsed)};
        if (!(*download_hook)(event)) {
            args->put_Cancel(TRUE);
            return;
        }
        auto tracker = std::make_shared<DownloadTracker>(
            DownloadTracker{download_hook, *parsed, std::get<DownloadRequested>(event).destination, false});
        if (FAILED(args->put_ResultFilePath(to_wide(tracker->destination).c_str()))) {
            args->put_Cancel(TRUE);
            report_finished(*tracker, {tracker->url, std::nullopt, false, "the engine refused the destination"});
            return;
        }
        // Ours: the engine shows no download panel of its own.
        args->put_Handled(TRUE);

        auto on_state = make_handler<ICoreWebView2StateChangedEventHandler>(
            [tracker](ICoreWebView2DownloadOperation* download, IUnknown*) -> HRESULT {
                DownloadState state = kDownloadInProgress;
                if (!download || FAILED(download->get_State(&state)) || state == kDownloadInProgress) return S_OK;
                DownloadFinished finished{tracker->url, tracker->destination, state == kDownloadCompleted, {}};
                CoString path;
                if (SUCCEEDED(download->get_ResultFilePath(path.put())) && !path.empty()) finished.path = path.utf8();
                if (state == kDownloadInterrupted) {
                    INT32 reason = 0;
                    download->get_InterruptReason(&reason);
                    finished.error = interrupt_reason_text(reason);
                }
                report_finished(*tracker, std::move(finished));
                return S_OK;
            });
        EventToken token;
        operation->add_StateChanged(on_state.get(), &token);
    }
};

class EngineViewImpl final : public EngineView {
public:
    explicit EngineViewImpl(std::shared_ptr<ViewState> state) : state_(std::move(state)) {}
    ~EngineViewImpl() override { close(); }

    void fit_to_parent() override {
        if (!state_->controller) return;
        RECT bounds{};
        if (::GetClientRect(state_->config.parent, &bounds)) state_->controller->put_Bounds(bounds);
    }
    void set_visible(bool visible) override {
        if (state_->controller) state_->controller->put_IsVisible(visible ? TRUE : FALSE);
    }
    void focus() override {
        if (state_->controller) state_->controller->MoveFocus(0 /* programmatic */);
    }
    void close() override { state_->close(); }

private:
    std::shared_ptr<ViewState> state_;
};

// A handler that reaches the view's state for as long as it lives.
template <class Interface, class Args>
ComPtr<Interface> view_handler(const std::shared_ptr<ViewState>& state, void (ViewState::*member)(Args*)) {
    std::weak_ptr<ViewState> weak = state;
    return make_handler<Interface>([weak, member](ICoreWebView2*, Args* args) -> HRESULT {
        if (auto s = weak.lock(); s && args) ((*s).*member)(args);
        return S_OK;
    });
}

// The creation of one view, from the environment to the first navigation.
struct Creation : std::enable_shared_from_this<Creation> {
    std::shared_ptr<ViewState> state;
    EngineViewReady ready;
    std::size_t scripts_left = 0;
    std::optional<Error> script_error;

    void finish(Result<> outcome) {
        if (!ready) return;
        EngineViewReady call = std::move(ready);
        ready = nullptr;
        if (!outcome) {
            state->close();
            call(fail(std::move(outcome.error().message)));
            return;
        }
        call(std::unique_ptr<EngineView>(new EngineViewImpl(state)));
    }

    void on_environment(Result<ICoreWebView2Environment*> environment) {
        if (!environment) return finish(fail(std::move(environment.error().message)));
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
        s.controller = ComPtr<ICoreWebView2Controller>::retain(controller);
        if (const HRESULT hr = controller->get_CoreWebView2(s.view.put()); FAILED(hr) || !s.view) {
            return finish(fail("the web view has no page (error " + hresult_text(FAILED(hr) ? hr : E_POINTER) + ")"));
        }
        s.view4 = s.view.query<ICoreWebView2_4>();

        RECT bounds{};
        if (::GetClientRect(s.config.parent, &bounds)) controller->put_Bounds(bounds);
        if (s.config.background) {
            if (auto two = s.controller.query<ICoreWebView2Controller2>()) {
                const Color& c = *s.config.background;
                // The engine takes only opaque or fully transparent colours.
                two->put_DefaultBackgroundColor(ArgbColor{c.alpha == 0 ? BYTE{0} : BYTE{255}, c.red, c.green, c.blue});
            }
        }
        if (auto settings = apply_settings(s.view.get()); !settings) return finish(settings);

        EventToken token;
        if (SUCCEEDED(s.view->add_NavigationStarting(
                view_handler<ICoreWebView2NavigationStartingEventHandler>(state, &ViewState::on_navigation_starting).get(),
                &token))) {
            s.navigation_token = token;
        } else {
            return finish(fail("the web view does not report navigations"));
        }
        // New windows: handled by opening none.
        auto no_window = make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
            [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
                if (args) args->put_Handled(TRUE);
                return S_OK;
            });
        if (SUCCEEDED(s.view->add_NewWindowRequested(no_window.get(), &token))) s.new_window_token = token;
        if (SUCCEEDED(s.view->add_WebResourceRequested(
                view_handler<ICoreWebView2WebResourceRequestedEventHandler>(state, &ViewState::on_resource_requested)
                    .get(),
                &token))) {
            s.resource_token = token;
        }
        const std::wstring filter = to_wide(local_origin_prefix() + "/*");
        s.view->AddWebResourceRequestedFilter(filter.c_str(), kWebResourceContextAll);
        if (SUCCEEDED(s.view->add_WebMessageReceived(
                view_handler<ICoreWebView2WebMessageReceivedEventHandler>(state, &ViewState::on_message).get(),
                &token))) {
            s.message_token = token;
        }
        if (s.view4 && SUCCEEDED(s.view4->add_DownloadStarting(
                           view_handler<ICoreWebView2DownloadStartingEventHandler>(state, &ViewState::on_download_starting)
                               .get(),
                           &token))) {
            s.download_token = token;
        }
        controller->put_IsVisible(TRUE);
        add_scripts();
    }

    // The bridge script, then every service's page scripts, each in the top
    // document before the page's own; the first navigation waits for them.
    void add_scripts() {
        std::vector<std::string> scripts{message_bridge_script(state->app.bridge_key)};
        for (const Service& service : state->app.services) {
            for (const std::string& source : service.page_scripts) scripts.push_back(top_document_only(source));
        }
        scripts_left = scripts.size();
        auto self = shared_from_this();
        for (const std::string& script : scripts) {
            auto done = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
                [self](HRESULT result, LPCWSTR) -> HRESULT {
                    self->script_added(result);
                    return S_OK;
                });
            const HRESULT hr = state->view->AddScriptToExecuteOnDocumentCreated(to_wide(script).c_str(), done.get());
            if (FAILED(hr)) script_added(hr);
        }
    }

    void script_added(HRESULT result) {
        if (FAILED(result) && !script_error) {
            script_error = Error{"the web view did not take the page scripts (error " + hresult_text(result) + ")"};
        }
        if (scripts_left == 0 || --scripts_left > 0) return;
        if (script_error) return finish(fail(script_error->message));
        if (!state->view) return finish(fail("the web view was closed"));
        if (const HRESULT hr = state->view->Navigate(to_wide(state->config.url).c_str()); FAILED(hr)) {
            return finish(fail("the web view could not load " + state->config.url + " (error " + hresult_text(hr) + ")"));
        }
        finish({});
    }
};

}  // namespace

void create_engine_view(Application::Impl& app, EngineViewConfig config, EngineViewReady ready) {
    if (!app.engine) {
        auto started = EngineEnvironment::start(app.context.identifier, default_engine_options());
        if (!started) {
            ready(fail(std::move(started.error().message)));
            return;
        }
        app.engine = std::move(*started);
    }
    auto creation = std::make_shared<Creation>();
    creation->state = std::make_shared<ViewState>(app, std::move(config), app.engine);
    creation->ready = std::move(ready);
    app.engine->when_ready(
        [creation](Result<ICoreWebView2Environment*> environment) { creation->on_environment(std::move(environment)); });
}

}  // namespace orv::shell::win32
