// Downloads: each one is put to the window's download hook, which hears what
// the engine proposed and whether the engine made the name up, and chooses
// the destination; one it lets go on is the program's own (the engine shows
// no download panel) and the hook hears how it ended.
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "base/wide_win32.hpp"
#include "shell/download_suggestion.hpp"
#include "shell/win32/backend_win32.hpp"
#include "url/url.hpp"

namespace orv::shell::win32 {

namespace {

using namespace wv2;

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

void on_download_starting(ViewState& state, ICoreWebView2DownloadStartingEventArgs* args) {
    if (!state.download_hook) return;  // the engine's own handling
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

    DownloadEvent event =
        DownloadRequested{*parsed, proposed.utf8(), is_made_up_name_webview2(name, disposition.utf8(), *parsed)};
    if (!(*state.download_hook)(event)) {
        args->put_Cancel(TRUE);
        return;
    }
    auto tracker = std::make_shared<DownloadTracker>(
        DownloadTracker{state.download_hook, *parsed, std::get<DownloadRequested>(event).destination, false});
    if (FAILED(args->put_ResultFilePath(to_wide(tracker->destination).c_str()))) {
        args->put_Cancel(TRUE);
        report_finished(*tracker, {tracker->url, std::nullopt, false, "the engine refused the destination"});
        return;
    }
    // Ours: the engine shows no download panel of its own.
    args->put_Handled(TRUE);

    auto on_state = make_handler<ICoreWebView2StateChangedEventHandler>(
        [tracker](ICoreWebView2DownloadOperation* download, IUnknown*) -> HRESULT {
            DownloadState current = kDownloadInProgress;
            if (!download || FAILED(download->get_State(&current)) || current == kDownloadInProgress) return S_OK;
            DownloadFinished finished{tracker->url, tracker->destination, current == kDownloadCompleted, {}};
            CoString path;
            if (SUCCEEDED(download->get_ResultFilePath(path.put())) && !path.empty()) finished.path = path.utf8();
            if (current == kDownloadInterrupted) {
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

}  // namespace

void handle_downloads(const std::shared_ptr<ViewState>& state) {
    EventToken token;
    if (state->view4 &&
        SUCCEEDED(state->view4->add_DownloadStarting(
            view_handler<ICoreWebView2DownloadStartingEventHandler>(
                state, &on_download_starting, &cancel_event<ICoreWebView2DownloadStartingEventArgs>)
                .get(), &token))) {
        state->download_token = token;
    }
}

}  // namespace orv::shell::win32
