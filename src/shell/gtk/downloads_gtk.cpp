// Downloads: each one is routed to the download hook of the web view that
// started it, which may replace the destination the engine proposes.
#include <memory>
#include <optional>
#include <string>

#include "base/free_name.hpp"
#include "shell/gtk/backend_gtk.hpp"
#include "url/url.hpp"

namespace orv::shell::gtk {

namespace {

// Lives as long as the download object; keeps its hook even if the web view goes first.
struct Tracker {
    std::shared_ptr<DownloadHook> hook;
    std::optional<url::Url> url;
    bool failed = false;
    std::vector<SignalConnection> connections;
};

std::string download_folder() {
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    return folder ? folder : g_get_home_dir();
}

// When neither the response nor the link names the file, the engine makes up a
// name from the URL's last path segment (for a data: URL, a piece of the data
// itself). That is no proposal: the download rule decides from the URL itself.
bool is_url_fallback(std::string_view suggested, const url::Url& url) {
    const std::string_view path = url.pathname();
    const std::string_view segment = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
    if (suggested == segment) return true;
    std::unique_ptr<char, GFreeDeleter> decoded(g_uri_unescape_string(std::string(segment).c_str(), nullptr));
    return decoded && suggested == decoded.get();
}

// The engine's own choice: its download folder and the name it suggests.
std::string engine_destination(std::string_view suggested) {
    std::unique_ptr<char, GFreeDeleter> base(g_path_get_basename(std::string(suggested).c_str()));
    std::unique_ptr<char, GFreeDeleter> path(g_build_filename(download_folder().c_str(), base.get(), nullptr));
    return path.get();
}

// A path beside `path` that names no existing file: "name (1).ext" and so on,
// so a download never replaces a file that is already there, wherever it goes.
// When every name is taken the path stays, and the engine, which never
// overwrites, fails the download.
std::string unused_path(const std::string& path) {
    std::unique_ptr<char, GFreeDeleter> folder(g_path_get_dirname(path.c_str()));
    std::unique_ptr<char, GFreeDeleter> base(g_path_get_basename(path.c_str()));
    auto in_folder = [&](std::string_view name) {
        std::unique_ptr<char, GFreeDeleter> full(g_build_filename(folder.get(), std::string(name).c_str(), nullptr));
        return std::string(full.get());
    };
    const std::string name = first_free_name(base.get(), [&](std::string_view candidate) {
        return g_file_test(in_folder(candidate).c_str(), G_FILE_TEST_EXISTS) ||
               g_file_test(in_folder(candidate).c_str(), G_FILE_TEST_IS_SYMLINK);
    });
    return name.empty() ? path : in_folder(name);
}

gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested_name, gpointer data) {
    auto* tracker = static_cast<Tracker*>(data);
    if (!tracker->url) {
        webkit_download_cancel(download);
        return TRUE;
    }
    const std::string_view suggested = suggested_name ? suggested_name : "";
    const std::string engine_choice = engine_destination(suggested);
    // A name made up from the URL is proposed as the folder alone.
    const std::string proposal =
        is_url_fallback(suggested, *tracker->url) ? download_folder() + G_DIR_SEPARATOR_S : engine_choice;
    DownloadEvent event = DownloadRequested{*tracker->url, proposal};
    if (!(*tracker->hook)(event)) {
        webkit_download_cancel(download);
        return TRUE;
    }
    const std::string& chosen = std::get<DownloadRequested>(event).destination;
    const std::string destination = unused_path(chosen == proposal ? engine_choice : chosen);
    std::unique_ptr<char, GFreeDeleter> uri(g_filename_to_uri(destination.c_str(), nullptr, nullptr));
    if (!uri) {
        webkit_download_cancel(download);
        return TRUE;
    }
    webkit_download_set_destination(download, uri.get());
    return TRUE;
}

void on_failed(WebKitDownload*, GError*, gpointer data) { static_cast<Tracker*>(data)->failed = true; }

void on_finished(WebKitDownload* download, gpointer data) {
    auto* tracker = static_cast<Tracker*>(data);
    if (!tracker->url) return;
    DownloadFinished finished{*tracker->url, std::nullopt, !tracker->failed};
    if (const char* destination = webkit_download_get_destination(download)) {
        std::unique_ptr<char, GFreeDeleter> path(g_filename_from_uri(destination, nullptr, nullptr));
        if (path) finished.path = path.get();
    }
    DownloadEvent event = std::move(finished);
    (*tracker->hook)(event);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    const WebViewData* view = web_view_data(webkit_download_get_web_view(download));
    if (!view || !view->on_download) return;  // no hook: the engine's own handling

    auto* tracker = new Tracker{view->on_download, std::nullopt, false, {}};
    WebKitURIRequest* request = webkit_download_get_request(download);
    if (const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr) {
        if (auto parsed = url::parse(uri)) tracker->url = std::move(*parsed);
    }
    tracker->connections.push_back(connect(download, "decide-destination", on_decide_destination, tracker));
    tracker->connections.push_back(connect(download, "failed", on_failed, tracker));
    tracker->connections.push_back(connect(download, "finished", on_finished, tracker));
    g_object_set_data_full(G_OBJECT(download), "orv-download", tracker,
                           [](gpointer p) { delete static_cast<Tracker*>(p); });
}

}  // namespace

void handle_downloads(WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace orv::shell::gtk
