// Downloads: each one is routed to the download hook of the web view that
// started it. The hook hears what the engine proposed and whether the engine
// made the name up; the engine gets the destination the hook chose.
#include <memory>
#include <optional>
#include <string>

#include "shell/download_suggestion.hpp"
#include "shell/gtk/backend_gtk.hpp"
#include "url/url.hpp"

namespace orv::shell::gtk {

namespace {

// Lives as long as the download object; keeps its hook even if the web view goes first.
struct Tracker {
    std::shared_ptr<DownloadHook> hook;
    std::optional<url::Url> url;
    bool going = false;        // the hook let it go on, so it hears how it ends
    std::string destination;   // where the hook placed it
    bool failed = false;
    std::string error;
    std::vector<SignalConnection> connections;
};

// The engine's own folder: the desktop's download folder or, when none is
// named, the home folder.
std::string engine_folder() {
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    return folder ? folder : g_get_home_dir();
}

// The engine's own destination: its folder, then the name it suggests.
std::string engine_destination(const std::string& suggested) {
    std::string path = engine_folder();
    if (!path.ends_with(G_DIR_SEPARATOR)) path += G_DIR_SEPARATOR;
    if (!suggested.empty()) {
        std::unique_ptr<char, GFreeDeleter> base(g_path_get_basename(suggested.c_str()));
        path += base.get();
    }
    return path;
}

// Whether the engine made the suggested name up from the URL, rather than
// the server or the page naming the file.
bool is_made_up(WebKitDownload* download, const std::string& suggested, const url::Url& url) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    const char* from_server = response ? webkit_uri_response_get_suggested_filename(response) : nullptr;
    return is_made_up_name(suggested, from_server ? from_server : "", url);
}

gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested_name, gpointer data) {
    auto* tracker = static_cast<Tracker*>(data);
    if (!tracker->url) {
        webkit_download_cancel(download);
        return TRUE;
    }
    const std::string suggested = suggested_name ? suggested_name : "";
    DownloadEvent event =
        DownloadRequested{*tracker->url, engine_destination(suggested), is_made_up(download, suggested, *tracker->url)};
    if (!(*tracker->hook)(event)) {
        webkit_download_cancel(download);
        return TRUE;
    }
    tracker->going = true;
    tracker->destination = std::get<DownloadRequested>(event).destination;
    std::unique_ptr<char, GFreeDeleter> uri(g_filename_to_uri(tracker->destination.c_str(), nullptr, nullptr));
    if (!uri) {
        tracker->error = "the destination " + tracker->destination + " is not a full file path";
        webkit_download_cancel(download);
        return TRUE;
    }
    webkit_download_set_destination(download, uri.get());
    return TRUE;
}

void on_failed(WebKitDownload*, GError* error, gpointer data) {
    auto* tracker = static_cast<Tracker*>(data);
    tracker->failed = true;
    if (tracker->error.empty() && error != nullptr) tracker->error = error->message;
}

void on_finished(WebKitDownload* download, gpointer data) {
    auto* tracker = static_cast<Tracker*>(data);
    if (!tracker->going) return;
    DownloadFinished finished{*tracker->url, std::nullopt, !tracker->failed, tracker->error};
    if (const char* destination = webkit_download_get_destination(download)) {
        std::unique_ptr<char, GFreeDeleter> path(g_filename_from_uri(destination, nullptr, nullptr));
        if (path) finished.path = path.get();
    }
    if (!finished.path) finished.path = tracker->destination;
    DownloadEvent event = std::move(finished);
    (*tracker->hook)(event);
}

// Where a handler of a download fails, the download is cancelled: the
// engine's own handling would save it where the program did not choose.
gboolean cancel_download(WebKitDownload* download) {
    webkit_download_cancel(download);
    return TRUE;
}
gboolean refuse_destination(WebKitDownload* download, const gchar*, gpointer) { return cancel_download(download); }
void refuse_download(WebKitWebContext*, WebKitDownload* download, gpointer) { cancel_download(download); }

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    const WebViewData* view = web_view_data(webkit_download_get_web_view(download));
    if (!view || !view->on_download) return;  // no hook: the engine's own handling

    auto* tracker = new Tracker{};
    tracker->hook = view->on_download;
    WebKitURIRequest* request = webkit_download_get_request(download);
    if (const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr) {
        if (auto parsed = url::parse(uri)) tracker->url = std::move(*parsed);
    }
    tracker->connections.push_back(
        connect<on_decide_destination, refuse_destination>(download, "decide-destination", tracker));
    tracker->connections.push_back(connect<on_failed>(download, "failed", tracker));
    tracker->connections.push_back(connect<on_finished>(download, "finished", tracker));
    g_object_set_data_full(G_OBJECT(download), "orv-download", tracker,
                           [](gpointer p) { delete static_cast<Tracker*>(p); });
}

}  // namespace

void handle_downloads(WebKitWebContext* context) {
    g_signal_connect(context, "download-started", (guarded_signal<on_download_started, refuse_download>()), nullptr);
}

}  // namespace orv::shell::gtk
