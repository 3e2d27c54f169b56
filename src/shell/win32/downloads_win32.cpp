// Downloads: each one is put to the window's download hook, which hears what
// the engine proposed and whether the engine made the name up, and chooses
// the destination; one it lets go on is the program's own (the engine shows
// no download panel) and the hook hears how it ended.
//
// The hook's rule alone chooses names (it never picks one that is taken); the
// engine, though, writes over a file at its destination, so the destination
// is made here, new and empty, before the engine is given it: a name taken in
// between ends the download instead, as the GTK engine refuses to overwrite.
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "base/file_handle_win32.hpp"
#include "base/paths.hpp"
#include "base/wide_win32.hpp"
#include "shell/download_suggestion.hpp"
#include "shell/win32/backend_win32.hpp"
#include "shell/win32/engine_environment_win32.hpp"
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

// One download after the hook let it go on: it hears how it ended. The
// engine lets go of a download's operation once the starting event is over,
// and an operation nobody holds reports nothing more; so the download holds
// itself: its tracker holds the operation, which holds the state handler,
// which holds the tracker. The download's end breaks the circle.
struct DownloadTracker {
    std::shared_ptr<DownloadHook> hook;
    url::Url url;
    std::string destination;
    bool done = false;
    ComPtr<ICoreWebView2DownloadOperation> operation;
    std::optional<EventToken> state_token;
};

void report_finished(DownloadTracker& tracker, DownloadFinished finished) {
    if (tracker.done) return;
    tracker.done = true;
    DownloadEvent event = std::move(finished);
    (void)(*tracker.hook)(event);
}

// Makes the destination a new, empty file; an error when the name is taken
// or the file cannot be made there.
Result<> reserve(const std::string& destination) {
    FileHandle file(::CreateFileW(path_from_utf8(destination).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) return {};
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return fail("the file " + destination + " exists");
    return fail("cannot make " + destination + " (error " + hresult_text(HRESULT_FROM_WIN32(error)) + ")");
}

// The reserved file of a download that did not complete, while the engine
// has written nothing into it.
void release_reservation(const std::string& destination) {
    std::error_code error;
    const std::filesystem::path path = path_from_utf8(destination);
    if (std::filesystem::file_size(path, error) == 0 && !error) std::filesystem::remove(path, error);
}

void on_state_changed(const std::shared_ptr<DownloadTracker>& tracker, ICoreWebView2DownloadOperation* download) {
    DownloadState current = kDownloadInProgress;
    if (!download || FAILED(download->get_State(&current)) || current == kDownloadInProgress) return;
    DownloadFinished finished{tracker->url, tracker->destination, current == kDownloadCompleted, {}};
    CoString path;
    if (SUCCEEDED(download->get_ResultFilePath(path.put())) && !path.empty()) finished.path = path.utf8();
    if (current == kDownloadInterrupted) {
        INT32 reason = 0;
        download->get_InterruptReason(&reason);
        finished.error = interrupt_reason_text(reason);
        release_reservation(tracker->destination);
    }
    // The end: the operation and its handler are let go.
    if (tracker->operation && tracker->state_token) tracker->operation->remove_StateChanged(*tracker->state_token);
    tracker->state_token.reset();
    tracker->operation.reset();
    report_finished(*tracker, std::move(finished));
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
    auto tracker = std::make_shared<DownloadTracker>();
    tracker->hook = state.download_hook;
    tracker->url = *parsed;
    tracker->destination = std::get<DownloadRequested>(event).destination;
    auto refuse = [&](std::string why) {
        args->put_Cancel(TRUE);
        report_finished(*tracker, {tracker->url, std::nullopt, false, std::move(why)});
    };
    if (auto reserved = reserve(tracker->destination); !reserved) return refuse(reserved.error().message);
    if (FAILED(args->put_ResultFilePath(to_wide(tracker->destination).c_str()))) {
        release_reservation(tracker->destination);
        return refuse("the engine refused the destination");
    }
    auto on_state = make_handler<ICoreWebView2StateChangedEventHandler>(
        [tracker](ICoreWebView2DownloadOperation* download, IUnknown*) -> HRESULT {
            const auto keep = tracker;  // the handler may be let go in there
            on_state_changed(keep, download);
            return S_OK;
        });
    EventToken token;
    if (FAILED(operation->add_StateChanged(on_state.get(), &token))) {
        release_reservation(tracker->destination);
        return refuse("the engine does not report how the download goes");
    }
    tracker->operation = operation;
    tracker->state_token = token;
    // Ours: the engine shows no download panel of its own.
    args->put_Handled(TRUE);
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
