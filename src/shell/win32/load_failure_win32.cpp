// An application that cannot be reached: a main-frame navigation of one of the
// window's own web hosts that completes unsuccessfully with a network
// WebErrorStatus, or whose content has not begun to load after
// kSilentLoadLimit, gets the program's own page (NavigateToString) instead of
// the engine's error page. The failed address is navigated to again after each
// pause of the RetrySchedule, and at once when the network list manager says
// the machine is connected again. A navigation that brought a document (an
// HTTP error status among them: the engine's status for it is not a network
// one) is the application's page; a foreign host's failure is left to the
// engine.
//
// NavigationCompleted and its WebErrorStatus:
// https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2#add_navigationcompleted
// Connectivity events: INetworkListManagerEvents through the manager's
// IConnectionPointContainer,
// https://learn.microsoft.com/windows/win32/api/netlistmgr/nn-netlistmgr-inetworklistmanagerevents
#include "base/windows_win32.hpp"

#include <objbase.h>
#include <ocidl.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/wide_win32.hpp"
#include "shell/load_failure.hpp"
#include "shell/win32/backend_win32.hpp"
#include "url/url.hpp"

namespace orv::shell::win32 {

namespace {

using namespace wv2;

// The network list manager, as far as the program uses it: its class, and the
// events interface a sink implements.
constexpr CLSID kNetworkListManager{0xdcb00c01, 0x570f, 0x4a9b, {0x8d, 0x69, 0x19, 0x9f, 0xdb, 0xa5, 0x72, 0x3b}};
constexpr IID kNetworkListManagerEvents{0xdcb00001, 0x570f, 0x4a9b, {0x8d, 0x69, 0x19, 0x9f, 0xdb, 0xa5, 0x72, 0x3b}};

struct INetworkListManagerEvents : IUnknown {
    static constexpr const GUID& kIid = kNetworkListManagerEvents;
    // NLM_CONNECTIVITY flags; 0 is NLM_CONNECTIVITY_DISCONNECTED.
    virtual HRESULT STDMETHODCALLTYPE ConnectivityChanged(INT32 connectivity) = 0;  // 3
};

// NLM_CONNECTIVITY_IPV4_NOTRAFFIC and _IPV6_NOTRAFFIC: an interface with no
// traffic is not a network to retry over.
constexpr INT32 kNoTraffic = 0x0001 | 0x0002;

// The engine's status as the page tells it; nothing for one that is not the
// network's (cancelled, a redirect, authentication, unknown), which stays the
// engine's.
std::optional<LoadFailure> network_failure(WebErrorStatus status) {
    switch (status) {
        case kWebErrorCertificateCommonNameIsIncorrect:
        case kWebErrorCertificateExpired:
        case kWebErrorClientCertificateContainsErrors:
        case kWebErrorCertificateRevoked:
        case kWebErrorCertificateIsInvalid:
            return LoadFailure::SecureConnection;
        case kWebErrorServerUnreachable:
        case kWebErrorCannotConnect:
            return LoadFailure::Refused;
        case kWebErrorTimeout:
            return LoadFailure::TimedOut;
        case kWebErrorHttpInvalidServerResponse:
        case kWebErrorConnectionAborted:
        case kWebErrorConnectionReset:
            return LoadFailure::Reset;
        case kWebErrorDisconnected:
            return LoadFailure::Offline;
        case kWebErrorHostNameNotResolved:
            return LoadFailure::NameNotResolved;
        default:
            return std::nullopt;
    }
}

// The user's interface language, as Windows names it ("pt-PT").
PageLanguage user_language() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    const LCID lcid = MAKELCID(::GetUserDefaultUILanguage(), SORT_DEFAULT);
    if (::LCIDToLocaleName(lcid, name, LOCALE_NAME_MAX_LENGTH, 0) <= 0) return PageLanguage::English;
    const std::vector<std::string> preferred{from_wide(name)};
    return page_language(preferred);
}

bool counts(const ViewState& state, const std::string& address) {
    if (!state.config.on_navigation) return false;
    const auto parsed = url::parse(address);
    return parsed && answers_load_failure(state.config.navigation_scope, *parsed);
}

}  // namespace

// A view's failures: the navigation under way, the program's page, the
// retries, and the connectivity sink.
struct LoadFailures {
    std::weak_ptr<ViewState> view;
    PageLanguage language = PageLanguage::English;
    RetrySchedule schedule;
    std::optional<UINT64> loading;  // the main-frame navigation under way, while it counts
    std::string loading_address;
    bool own_page_asked = false;    // NavigateToString called; its navigation not yet started
    std::optional<UINT64> own_page; // the program's page's navigation
    bool own_page_shown = false;
    std::string failed;             // the address the program's page stands for; "" when none is up
    UINT_PTR silence_timer = 0;
    UINT_PTR retry_timer = 0;
    ComPtr<IConnectionPoint> connectivity;
    DWORD cookie = 0;

    LoadFailures() = default;
    LoadFailures(const LoadFailures&) = delete;
    LoadFailures& operator=(const LoadFailures&) = delete;
    ~LoadFailures() { stop(); }

    void stop() noexcept;
    void kill(UINT_PTR& timer) noexcept;
};

namespace {

enum class TimerKind { Silence, Retry };

// The timers waiting, by id (thread timers carry no data of their own).
std::map<UINT_PTR, std::pair<std::weak_ptr<LoadFailures>, TimerKind>>& waiting_timers() {
    static std::map<UINT_PTR, std::pair<std::weak_ptr<LoadFailures>, TimerKind>> timers;
    return timers;
}

void CALLBACK on_timer(HWND, UINT, UINT_PTR id, DWORD) noexcept;

void start_timer(const std::shared_ptr<LoadFailures>& failures, UINT_PTR& timer, std::chrono::milliseconds after,
                 TimerKind kind) {
    failures->kill(timer);
    timer = ::SetTimer(nullptr, 0, static_cast<UINT>(after.count()), &on_timer);
    if (timer != 0) waiting_timers()[timer] = {failures, kind};
}

std::shared_ptr<LoadFailures> failures_of(const ViewState& state) { return state.failures; }

void show_failure(ViewState& state, LoadFailures& failures, const std::string& address, LoadFailure why) {
    failures.kill(failures.silence_timer);
    failures.kill(failures.retry_timer);
    failures.loading.reset();
    failures.failed = address;
    failures.own_page_asked = true;
    failures.own_page.reset();
    failures.own_page_shown = false;
    if (!state.view) return;
    // The engine names a page given as text by a data: or about: address,
    // which the navigation rule lets through for the program's own page.
    state.own_page_pending = true;
    state.view->NavigateToString(to_wide(load_failure_page_html(address, why, failures.language)).c_str());
}

void retry(ViewState& state, LoadFailures& failures) {
    failures.kill(failures.retry_timer);
    if (failures.failed.empty() || !state.view || state.ended) return;
    state.view->Navigate(to_wide(failures.failed).c_str());
}

void CALLBACK on_timer(HWND, UINT, UINT_PTR id, DWORD) noexcept {
    ::KillTimer(nullptr, id);
    auto& timers = waiting_timers();
    const auto found = timers.find(id);
    if (found == timers.end()) return;
    const auto failures = found->second.first.lock();
    const TimerKind kind = found->second.second;
    timers.erase(found);
    if (!failures) return;
    (kind == TimerKind::Silence ? failures->silence_timer : failures->retry_timer) = 0;
    const auto state = failures->view.lock();
    if (!state || state->ended) return;
    call_guarded(
        "load failure timer",
        [&] {
            if (kind == TimerKind::Retry) return retry(*state, *failures);
            if (failures->loading) {
                show_failure(*state, *failures, std::string(failures->loading_address), LoadFailure::TimedOut);
            }
        },
        []() noexcept {});
}

void on_navigation_starting(ViewState& state, ICoreWebView2NavigationStartingEventArgs* args) {
    const auto failures = failures_of(state);
    if (!failures) return;
    UINT64 id = 0;
    CoString uri;
    BOOL cancelled = FALSE;
    if (FAILED(args->get_NavigationId(&id)) || FAILED(args->get_Uri(uri.put()))) return;
    // Refused by the navigation rule, which ran first: nothing starts.
    if (SUCCEEDED(args->get_Cancel(&cancelled)) && cancelled) return;
    const std::string address = uri.utf8();
    const auto parsed = url::parse(address);
    if (failures->own_page_asked && parsed && (parsed->scheme() == "data" || parsed->scheme() == "about")) {
        failures->own_page_asked = false;
        failures->own_page = id;
        return;
    }
    // Another navigation (a retry, the page's Retry link, a link): the
    // program's page is going, and the retry it waited for with it.
    failures->own_page_asked = false;
    failures->own_page.reset();
    failures->own_page_shown = false;
    failures->kill(failures->retry_timer);
    if (counts(state, address)) {
        failures->loading = id;
        failures->loading_address = address;
        start_timer(failures, failures->silence_timer, kSilentLoadLimit, TimerKind::Silence);
    } else {
        failures->loading.reset();
        failures->kill(failures->silence_timer);
    }
}

// The document has begun to arrive: the server is there.
void on_content_loading(ViewState& state, ICoreWebView2ContentLoadingEventArgs*) {
    const auto failures = failures_of(state);
    if (!failures || !failures->loading) return;
    failures->kill(failures->silence_timer);
}

void on_navigation_completed(ViewState& state, ICoreWebView2NavigationCompletedEventArgs* args) {
    const auto failures = failures_of(state);
    if (!failures) return;
    UINT64 id = 0;
    BOOL success = FALSE;
    WebErrorStatus status = kWebErrorUnknown;
    if (FAILED(args->get_NavigationId(&id)) || FAILED(args->get_IsSuccess(&success))) return;
    if (!success && FAILED(args->get_WebErrorStatus(&status))) status = kWebErrorUnknown;
    if (failures->own_page && *failures->own_page == id) {
        failures->own_page_shown = true;
        if (!failures->failed.empty()) {
            start_timer(failures, failures->retry_timer, failures->schedule.next(), TimerKind::Retry);
        }
        return;
    }
    if (!failures->loading || *failures->loading != id) return;  // an older one, or not the window's hosts
    failures->loading.reset();
    failures->kill(failures->silence_timer);
    const auto why = success ? std::nullopt : network_failure(status);
    if (!why) {
        // Cancelled, or replaced by a newer navigation: nothing to say.
        if (!success && status == kWebErrorOperationCanceled) return;
        // A document came (an HTTP error status among them): the server is there.
        failures->schedule.succeeded();
        failures->failed.clear();
        return;
    }
    show_failure(state, *failures, failures->loading_address, *why);
}

// The system says the machine is connected: the program's page, waiting for
// its next retry, tries now.
void connectivity_changed(const std::weak_ptr<LoadFailures>& weak, INT32 connectivity) {
    if ((connectivity & ~kNoTraffic) == 0) return;
    const auto failures = weak.lock();
    if (!failures || !failures->own_page_shown || failures->failed.empty()) return;
    const auto state = failures->view.lock();
    if (state && !state->ended) retry(*state, *failures);
}

class ConnectivitySink final : public ComObject<INetworkListManagerEvents> {
public:
    explicit ConnectivitySink(std::weak_ptr<LoadFailures> failures) : failures_(std::move(failures)) {}
    HRESULT STDMETHODCALLTYPE ConnectivityChanged(INT32 connectivity) noexcept override {
        return call_guarded(
            "network connectivity event",
            [&] {
                connectivity_changed(failures_, connectivity);
                return S_OK;
            },
            []() noexcept -> HRESULT { return E_UNEXPECTED; });
    }

private:
    std::weak_ptr<LoadFailures> failures_;
};

// Without the manager (an old or a stripped system), retries keep to their pauses.
void listen_for_connectivity(const std::shared_ptr<LoadFailures>& failures) {
    if (failures->connectivity) return;
    ComPtr<IConnectionPointContainer> container;
    if (FAILED(::CoCreateInstance(kNetworkListManager, nullptr, CLSCTX_ALL, IID_IConnectionPointContainer,
                                  reinterpret_cast<void**>(container.put()))) ||
        !container) {
        return;
    }
    ComPtr<IConnectionPoint> point;
    if (FAILED(container->FindConnectionPoint(kNetworkListManagerEvents, point.put())) || !point) return;
    auto sink = ComPtr<ConnectivitySink>::adopt(new ConnectivitySink(failures));
    DWORD cookie = 0;
    if (FAILED(point->Advise(sink.get(), &cookie))) return;
    failures->connectivity = std::move(point);
    failures->cookie = cookie;
}

}  // namespace

void LoadFailures::kill(UINT_PTR& timer) noexcept {
    if (timer == 0) return;
    ::KillTimer(nullptr, timer);
    waiting_timers().erase(timer);
    timer = 0;
}

void LoadFailures::stop() noexcept {
    kill(silence_timer);
    kill(retry_timer);
    if (connectivity) {
        connectivity->Unadvise(cookie);
        connectivity.reset();
        cookie = 0;
    }
}

void stop_load_failures(ViewState& state) noexcept {
    if (state.failures) state.failures->stop();
}

bool shows_own_page(const ViewState& state) {
    const LoadFailures* failures = state.failures.get();
    return failures && (failures->own_page_shown || failures->own_page || failures->own_page_asked);
}

void answer_load_failures(const std::shared_ptr<ViewState>& state) {
    ViewState& s = *state;
    if (!s.failures) {
        s.failures = std::make_shared<LoadFailures>();
        s.failures->view = state;
        s.failures->language = user_language();
    }
    listen_for_connectivity(s.failures);
    EventToken token;
    if (SUCCEEDED(s.view->add_NavigationStarting(
            view_handler<ICoreWebView2NavigationStartingEventHandler>(state, &on_navigation_starting).get(), &token))) {
        s.failure_start_token = token;
    }
    if (SUCCEEDED(s.view->add_ContentLoading(
            view_handler<ICoreWebView2ContentLoadingEventHandler>(state, &on_content_loading).get(), &token))) {
        s.content_token = token;
    }
    if (SUCCEEDED(s.view->add_NavigationCompleted(
            view_handler<ICoreWebView2NavigationCompletedEventHandler>(state, &on_navigation_completed).get(),
            &token))) {
        s.completed_token = token;
    }
}

}  // namespace orv::shell::win32
