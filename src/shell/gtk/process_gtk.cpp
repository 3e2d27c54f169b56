// The web process: when it dies under a window (a crash, or the engine's
// memory limit), the window comes back by itself. After a short pause it loads
// the page it kept last again, with every rule of the view in place (they live
// in the UI process and in the extension that each new web process gets); a
// page that keeps killing the engine is given up on after three recoveries a
// minute, and the program's own page offers a Reload button instead.
#include <string>

#include "shell/gtk/backend_gtk.hpp"
#include "shell/recovery.hpp"

namespace orv::shell::gtk {

namespace {

struct PendingRecovery {
    GObjectPtr<WebKitWebView> view;
};

gboolean recover(gpointer p) {
    WebKitWebView* view = static_cast<const PendingRecovery*>(p)->view.get();
    WebViewData* data = web_view_data(view);
    if (!data) return G_SOURCE_REMOVE;
    data->recovery_source = 0;
    const std::string& address = data->last_kept_uri.empty() ? data->start_url : data->last_kept_uri;
    if (data->recoveries.take(RecoveryBudget::Clock::now())) {
        webkit_web_view_load_uri(view, address.c_str());
    } else {
        // Shown as the page at `address`, which the window keeps, so that its
        // Reload button and the reload key both go back there.
        const std::string page = recovery_page_html(address);
        webkit_web_view_load_alternate_html(view, page.c_str(), address.c_str(), nullptr);
    }
    return G_SOURCE_REMOVE;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
    WebViewData* data = web_view_data(view);
    // Ended on purpose (the view is going away): nothing to bring back.
    if (!data || reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || data->recovery_source != 0) return;
    data->recovery_source = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(kRecoveryDelay.count()), guarded_source<recover>,
        new PendingRecovery{GObjectPtr<WebKitWebView>::retain(view)},
        [](gpointer p) { delete static_cast<PendingRecovery*>(p); });
}

}  // namespace

void recover_dead_engine(WebViewParts& parts) {
    parts.connections.push_back(connect<on_web_process_terminated>(parts.view, "web-process-terminated", nullptr));
}

}  // namespace orv::shell::gtk
