// When the engine's processes die under a window: what Microsoft's reference
// asks of the program for each kind of failure
// (https://learn.microsoft.com/dotnet/api/microsoft.web.webview2.core.corewebview2processfailedkind):
//
//   - the main frame's render process exited, or stopped answering: the
//     engine shows an error page (or keeps raising the event every few
//     seconds); the page the window kept last is loaded again;
//   - the browser process exited: the view is closed for good; the
//     environment and the view are made again, with every rule of the
//     window (navigation, bridge key, scripts, downloads, local origin), and
//     load the page the window kept last;
//   - a frame's own render process, a utility, sandbox helper, GPU or plug-in
//     process: the engine recovers by itself, or only frames are lost;
//     nothing to do.
//
// A recovery waits kRecoveryDelay; at most RecoveryBudget::kPerMinute happen
// in a minute, after which the program's recovery page is shown instead,
// with a Reload button.
#include "base/windows_win32.hpp"

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "base/wide_win32.hpp"
#include "shell/recovery.hpp"
#include "shell/win32/backend_win32.hpp"

namespace orv::shell::win32 {

namespace {

using namespace wv2;

enum class Remedy { None, Reload, Remake };

Remedy remedy_for(ProcessFailedKind kind) {
    switch (kind) {
    case kRenderProcessExited:
    case kRenderProcessUnresponsive:
        return Remedy::Reload;
    case kBrowserProcessExited:
        return Remedy::Remake;
    default:
        return Remedy::None;
    }
}

}  // namespace

// A view's recoveries: the budget, and the one waiting for its delay (a
// thread timer, killed with it).
struct ProcessRecovery {
    std::weak_ptr<ViewState> view;
    RecoveryBudget budget;
    UINT_PTR timer = 0;
    Remedy waiting = Remedy::None;

    ProcessRecovery() = default;
    ProcessRecovery(const ProcessRecovery&) = delete;
    ProcessRecovery& operator=(const ProcessRecovery&) = delete;
    ~ProcessRecovery() { cancel(); }

    void cancel() noexcept;
};

namespace {

// The recoveries waiting, by timer (thread timers carry no data of their own).
std::map<UINT_PTR, std::weak_ptr<ProcessRecovery>>& waiting_timers() {
    static std::map<UINT_PTR, std::weak_ptr<ProcessRecovery>> timers;
    return timers;
}

// The page the window kept last, or the address it was opened with.
std::string kept_address(const ViewState& state) {
    return state.last_kept.empty() ? state.config.url : state.last_kept;
}

// Loads the kept page again, or, once the budget is spent (`give_up`), the
// recovery page that offers it.
void recover(const std::shared_ptr<ViewState>& state, Remedy remedy, bool give_up) {
    const std::string address = kept_address(*state);
    std::weak_ptr<ViewState> weak = state;
    auto load = [address, give_up, weak](ICoreWebView2* view) -> HRESULT {
        if (!give_up) return view->Navigate(to_wide(address).c_str());
        if (const auto s = weak.lock()) s->own_page_pending = true;
        return view->NavigateToString(to_wide(recovery_page_html(address)).c_str());
    };
    if (remedy == Remedy::Remake) {
        remake_view(state, load);
    } else if (state->view) {
        load(state->view.get());
    }
}

void CALLBACK on_recovery_timer(HWND, UINT, UINT_PTR id, DWORD) noexcept {
    ::KillTimer(nullptr, id);
    auto& timers = waiting_timers();
    const auto found = timers.find(id);
    if (found == timers.end()) return;
    const auto recovery = found->second.lock();
    timers.erase(found);
    if (!recovery) return;
    recovery->timer = 0;
    const auto state = recovery->view.lock();
    if (!state || state->ended) return;
    call_guarded(
        "view recovery", [&] { recover(state, std::exchange(recovery->waiting, Remedy::None), false); },
        []() noexcept {});
}

void on_process_failed(ViewState& state, ICoreWebView2ProcessFailedEventArgs* args) {
    ProcessFailedKind kind = kUnknownProcessExited;
    if (FAILED(args->get_ProcessFailedKind(&kind))) return;
    const Remedy remedy = remedy_for(kind);
    ProcessRecovery& recovery = *state.recovery;
    // One recovery at a time: a page that stops answering is reported every
    // few seconds until it answers again; a dead browser closes the view.
    if (remedy == Remedy::None || recovery.timer != 0) return;
    const auto self = recovery.view.lock();
    if (!self) return;
    if (!recovery.budget.take(std::chrono::steady_clock::now())) return recover(self, remedy, true);
    recovery.timer = ::SetTimer(nullptr, 0, static_cast<UINT>(kRecoveryDelay.count()), &on_recovery_timer);
    if (recovery.timer == 0) return recover(self, remedy, false);
    recovery.waiting = remedy;
    waiting_timers()[recovery.timer] = state.recovery;
}

}  // namespace

void ProcessRecovery::cancel() noexcept {
    if (timer == 0) return;
    ::KillTimer(nullptr, timer);
    waiting_timers().erase(timer);
    timer = 0;
}

void watch_processes(const std::shared_ptr<ViewState>& state) {
    ViewState& s = *state;
    if (!s.recovery) {
        s.recovery = std::make_shared<ProcessRecovery>();
        s.recovery->view = state;
    }
    EventToken token;
    if (SUCCEEDED(s.view->add_ProcessFailed(
            view_handler<ICoreWebView2ProcessFailedEventHandler>(state, &on_process_failed).get(), &token))) {
        s.process_token = token;
    }
}

}  // namespace orv::shell::win32
