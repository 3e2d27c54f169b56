// An application that cannot be reached: a main-frame load of one of the
// window's own web hosts that fails for a network reason, or that has received
// nothing for kSilentLoadLimit, gets the program's own page in place of the
// engine's line of text, shown as alternate HTML at the failed address (so
// that the reload key and the page's Retry link go back there). The address is
// loaded again by itself after each pause of the RetrySchedule, and at once
// when the system says the network is back. HTTP error statuses are pages the
// server sent and commit as usual; a certificate the engine could not verify
// still ends the load (the page offers no way past it).
//
// Everything a view's watch holds (its timers and its connection to the
// network monitor) is let go with the view.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/gtk/backend_gtk.hpp"
#include "shell/load_failure.hpp"
#include "url/url.hpp"

namespace orv::shell::gtk {

namespace {

// A main-loop source, removed when replaced or destroyed.
class Source {
public:
    Source() = default;
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    ~Source() { reset(); }

    void reset(guint id = 0) noexcept {
        if (id_ != 0) g_source_remove(id_);
        id_ = id;
    }
    // Called by the source itself as it ends (G_SOURCE_REMOVE).
    void fired() noexcept { id_ = 0; }

private:
    guint id_ = 0;
};

struct FailureWatch {
    PageLanguage language = PageLanguage::English;
    RetrySchedule schedule;
    std::string loading;         // the address of the main-frame load under way, when it counts
    std::string failed;          // the address the program's page stands for; "" when none is up
    // The program's page: asked for (the failed load may still be ending),
    // loading, then shown.
    enum class OwnPage { None, Asked, Loading, Shown } own_page = OwnPage::None;
    Source silence;              // kSilentLoadLimit after the load started, until it commits
    Source retry;                // the next automatic retry
    bool retry_pending = false;  // `retry` is set for the page shown
    SignalConnection network;    // the system's network monitor
};

constexpr const char* kWatchKey = "orv-load-failures";

FailureWatch* watch_of(WebKitWebView* view) {
    return view ? static_cast<FailureWatch*>(g_object_get_data(G_OBJECT(view), kWatchKey)) : nullptr;
}

// The user's interface languages as GLib reads them from the environment
// (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), most preferred first.
PageLanguage user_language() {
    std::vector<std::string> names;
    for (const gchar* const* name = g_get_language_names(); name && *name; ++name) names.emplace_back(*name);
    return page_language(names);
}

// Whether a failed load of `uri` in this view is the program's to answer.
bool counts(WebKitWebView* view, const char* uri) {
    const WebViewData* data = web_view_data(view);
    if (!data || !data->on_navigation || !uri) return false;
    const auto address = url::parse(uri);
    return address && answers_load_failure(data->scope, *address);
}

// The engine's error as the page tells it; nothing for a failure that is not
// the network's (a cancelled load, a policy decision, a download, an unknown
// scheme), which stays the engine's.
std::optional<LoadFailure> network_failure(const GError* error) {
    if (!error) return std::nullopt;
    if (error->domain == G_TLS_ERROR) return LoadFailure::SecureConnection;
    if (error->domain == G_RESOLVER_ERROR) return LoadFailure::NameNotResolved;
    if (error->domain == WEBKIT_NETWORK_ERROR) {
        if (error->code == WEBKIT_NETWORK_ERROR_TRANSPORT) return LoadFailure::Reset;
        return std::nullopt;
    }
    if (error->domain != G_IO_ERROR) return std::nullopt;
    switch (error->code) {
        case G_IO_ERROR_CONNECTION_REFUSED:
        case G_IO_ERROR_PROXY_FAILED:
        case G_IO_ERROR_PROXY_NOT_ALLOWED:
        case G_IO_ERROR_PROXY_AUTH_FAILED:
        case G_IO_ERROR_PROXY_NEED_AUTH:
            return LoadFailure::Refused;
        case G_IO_ERROR_HOST_NOT_FOUND:
            return LoadFailure::NameNotResolved;
        case G_IO_ERROR_CONNECTION_CLOSED:
        case G_IO_ERROR_NOT_CONNECTED:
        case G_IO_ERROR_PARTIAL_INPUT:
        case G_IO_ERROR_FAILED:
            return LoadFailure::Reset;
        case G_IO_ERROR_TIMED_OUT:
            return LoadFailure::TimedOut;
        case G_IO_ERROR_NETWORK_UNREACHABLE:
        case G_IO_ERROR_HOST_UNREACHABLE:
            return LoadFailure::Offline;
        default:
            return std::nullopt;
    }
}

gboolean retry_now(gpointer view_pointer);

void show_failure(WebKitWebView* view, FailureWatch& watch, const std::string& address, LoadFailure why) {
    watch.silence.reset();
    watch.retry.reset();
    watch.retry_pending = false;
    watch.loading.clear();
    watch.failed = address;
    watch.own_page = FailureWatch::OwnPage::Asked;
    // Without a network the reason is that, whatever the connection said.
    if (!g_network_monitor_get_network_available(g_network_monitor_get_default())) why = LoadFailure::Offline;
    const std::string page = load_failure_page_html(address, why, watch.language);
    webkit_web_view_load_alternate_html(view, page.c_str(), address.c_str(), nullptr);
}

void schedule_retry(WebKitWebView* view, FailureWatch& watch) {
    const auto pause = watch.schedule.next();
    watch.retry.reset(g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, static_cast<guint>(pause.count()),
                                                 guarded_source<retry_now>, view, nullptr));
}

gboolean retry_now(gpointer view_pointer) {
    auto* view = static_cast<WebKitWebView*>(view_pointer);
    FailureWatch* watch = watch_of(view);
    if (!watch) return G_SOURCE_REMOVE;
    watch->retry.fired();
    watch->retry_pending = false;
    if (!watch->failed.empty()) webkit_web_view_load_uri(view, watch->failed.c_str());
    return G_SOURCE_REMOVE;
}

gboolean on_silence(gpointer view_pointer) {
    auto* view = static_cast<WebKitWebView*>(view_pointer);
    FailureWatch* watch = watch_of(view);
    if (!watch) return G_SOURCE_REMOVE;
    watch->silence.fired();
    if (!watch->loading.empty()) show_failure(view, *watch, std::string(watch->loading), LoadFailure::TimedOut);
    return G_SOURCE_REMOVE;
}

void start_silence_timer(WebKitWebView* view, FailureWatch& watch) {
    watch.silence.reset(g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, static_cast<guint>(kSilentLoadLimit.count()),
                                                   guarded_source<on_silence>, view, nullptr));
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    FailureWatch* watch = watch_of(view);
    if (!watch) return;
    using OwnPage = FailureWatch::OwnPage;
    switch (event) {
        case WEBKIT_LOAD_STARTED: {
            if (watch->own_page == OwnPage::Asked) {
                watch->own_page = OwnPage::Loading;
                return;
            }
            // Another load (a retry, the user's Retry, a link): the page is
            // going, and so is the retry it waited for.
            watch->own_page = OwnPage::None;
            watch->retry.reset();
            watch->retry_pending = false;
            [[fallthrough]];
        }
        case WEBKIT_LOAD_REDIRECTED: {
            // A redirect: the server answered, and the new address gets its own time.
            const char* uri = webkit_web_view_get_uri(view);
            watch->loading = counts(view, uri) ? uri : "";
            if (watch->loading.empty()) {
                watch->silence.reset();
            } else {
                start_silence_timer(view, *watch);
            }
            return;
        }
        case WEBKIT_LOAD_COMMITTED:
            watch->silence.reset();
            watch->loading.clear();
            if (watch->own_page == OwnPage::Loading) {
                watch->own_page = OwnPage::Shown;
            } else if (watch->own_page == OwnPage::None) {
                // A document came (an HTTP error status among them): the
                // server is there.
                watch->schedule.succeeded();
                watch->failed.clear();
            }
            return;
        case WEBKIT_LOAD_FINISHED:
            // The failed load ends after its failure, with the program's
            // page already asked for: only that page's own end counts.
            if (watch->own_page == OwnPage::Shown && !watch->failed.empty() && !watch->retry_pending) {
                watch->retry_pending = true;
                schedule_retry(view, *watch);
            }
            return;
    }
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, const char* uri, GError* error, gpointer) {
    FailureWatch* watch = watch_of(view);
    if (!watch) return FALSE;
    const auto why = network_failure(error);
    if (!why || !counts(view, uri)) {
        // The program's own page failing is not answered with itself.
        if (watch->own_page == FailureWatch::OwnPage::Loading &&
            !g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
            watch->own_page = FailureWatch::OwnPage::None;
        }
        return FALSE;
    }
    show_failure(view, *watch, uri, *why);
    return TRUE;
}

// The certificate is never taken: the load has ended, and the page says a
// secure connection could not be made. For a host that is not the window's,
// the engine's own page.
gboolean on_tls_failed(WebKitWebView* view, const char* uri, GTlsCertificate*, GTlsCertificateFlags, gpointer) {
    FailureWatch* watch = watch_of(view);
    if (!watch || !counts(view, uri)) return FALSE;
    show_failure(view, *watch, uri, LoadFailure::SecureConnection);
    return TRUE;
}

void on_network_changed(GNetworkMonitor* monitor, gboolean available, gpointer view_pointer) {
    auto* view = static_cast<WebKitWebView*>(view_pointer);
    FailureWatch* watch = watch_of(view);
    if (!watch || !available || !g_network_monitor_get_network_available(monitor)) return;
    // Only while the program's page waits for its next retry.
    if (watch->failed.empty() || watch->own_page != FailureWatch::OwnPage::Shown || webkit_web_view_is_loading(view)) {
        return;
    }
    watch->retry.reset();
    watch->retry_pending = false;
    webkit_web_view_load_uri(view, watch->failed.c_str());
}

}  // namespace

bool shows_own_page(WebKitWebView* view) {
    const FailureWatch* watch = watch_of(view);
    return watch && watch->own_page != FailureWatch::OwnPage::None;
}

void answer_load_failures(WebViewParts& parts) {
    auto* watch = new FailureWatch;
    watch->language = user_language();
    // The monitor lives as long as the process; the connection as long as the view.
    watch->network = connect<on_network_changed>(g_network_monitor_get_default(), "network-changed", parts.view);
    g_object_set_data_full(G_OBJECT(parts.view), kWatchKey, watch,
                           [](gpointer p) { delete static_cast<FailureWatch*>(p); });
    parts.connections.push_back(connect<on_load_changed>(parts.view, "load-changed", nullptr));
    // After the navigation policy's own handler, which stops what the window
    // does not keep.
    parts.connections.push_back(connect<on_load_failed>(parts.view, "load-failed", nullptr));
    parts.connections.push_back(connect<on_tls_failed>(parts.view, "load-failed-with-tls-errors", nullptr));
}

}  // namespace orv::shell::gtk
