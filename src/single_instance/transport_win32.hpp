// The Windows transport between a second launch and the running copy: a named
// mutex that the running copy's main thread owns for the copy's whole life, and
// a hidden window of that thread that takes one WM_COPYDATA per hand-off. The
// mutex's name has no namespace prefix, so it lives in the namespace of the
// current logon session: each user's session has its own.
#pragma once

#include "base/windows_win32.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/unique_handle.hpp"
#include "base/window_handles_win32.hpp"
#include "single_instance/claim.hpp"
#include "single_instance/launch.hpp"
#include "single_instance/payload.hpp"
#include "single_instance/settle.hpp"

namespace orv::single_instance {

// The three objects' names: the application identifier followed by "-sim"
// (the mutex), "-sic" (the window class) and "-siw" (the window's title).
struct HandoffNames {
    std::wstring mutex;
    std::wstring window_class;
    std::wstring window_title;
};

HandoffNames handoff_names(std::string_view app_id);

// The instance mutex while the calling thread owns it: released, then closed.
// Only the owning thread can release it, so it is let go on the thread that
// took it (the main thread, at the application's exit).
struct OwnedMutexTraits {
    using Native = HANDLE;
    static Native none() noexcept { return nullptr; }
    static bool valid(HANDLE mutex) noexcept { return mutex != nullptr; }
    static int close(HANDLE mutex) noexcept {
        (void)::ReleaseMutex(mutex);
        return ::CloseHandle(mutex) ? 0 : static_cast<int>(::GetLastError());
    }
};

using OwnedMutex = UniqueHandle<OwnedMutexTraits>;

// Creates the mutex `name` owned by the calling thread, or takes it over when
// nobody owns it any more: its last owner ended (with or without releasing
// it) while some other launch still held it open. Nothing while another
// thread owns it; an error when it cannot be opened (another user's object of
// that name, for one). A thread that owns it already would own it once more.
Result<std::optional<OwnedMutex>> take_instance_mutex(const std::wstring& name);

// What the running copy does with each hand-off it takes.
using HandoffHandler = std::function<void(HandOff hand_off)>;

// The running copy's hidden hand-off window: a top-level window (FindWindowW
// finds no message-only window) of its own class, with the extended styles
// WS_EX_NOACTIVATE, WS_EX_LAYERED, WS_EX_TOOLWINDOW and WS_EX_TRANSPARENT, at
// (0, 0) with no size, no parent and no menu, whose style is then set to
// WS_POPUP | WS_VISIBLE. A layered window that was never given its layer is
// never drawn, and a tool window has no taskbar button: it is never seen.
//
// Its window procedure answers a WM_COPYDATA whose dwData is kHandOffTag:
// the payload is read within cbData only (payload_bytes()), handed to the
// handler, and TRUE answered; a payload without its zero byte within cbData is
// refused (FALSE) without a look past cbData. Any other dwData is answered
// TRUE and ignored. WM_CLOSE is ignored: the window lives as long as its owner
// here, not as long as anyone else likes. Everything else is the system's.
//
// Made, used and destroyed on one thread, whose message loop delivers its
// messages.
class HandoffWindow {
public:
    // Registers the class for this program's module and creates the window.
    static Result<HandoffWindow> create(const HandoffNames& names);

    HandoffWindow(HandoffWindow&&) noexcept = default;
    // Not assignable: a live window must go before its class and its record,
    // which member-wise assignment would free first.
    HandoffWindow& operator=(HandoffWindow&&) = delete;
    ~HandoffWindow() = default;

    HWND handle() const noexcept { return window_.get(); }

    // What each hand-off taken from now on is given to. Until a handler is
    // set, hand-offs are answered TRUE and dropped: the copy is still starting
    // and has nothing to bring forward yet.
    void set_handler(HandoffHandler handler);

    // The window's record, kept in its user data (GWLP_USERDATA).
    struct Record {
        HandoffHandler handler;
    };

private:
    HandoffWindow() = default;

    // Destroyed in reverse: the window, then its class, then its record.
    std::unique_ptr<Record> record_;
    WindowClassHandle class_;
    WindowHandle window_;
};

// What the first copy holds: the mutex, and the hand-off window when it could
// be made. They go in reverse order, the mutex first, as release_handover()
// lets them go once handed over: a launch made in between takes the place as
// a first copy instead of finding the mutex held and no window.
struct Claim::Parts {
    std::optional<HandoffWindow> window;
    OwnedMutex mutex;
};

// Hands `payload` to the running copy's hand-off window and waits until it has
// been handled, or `timeout` has passed, or the copy is found to hang (a copy
// that has not read its messages for some seconds is not waited for). Grants
// the copy the right to bring its window to the front first. NoListener when
// there is no such window; an error, before anything is sent, when the window
// belongs to a process of another user or session, or its owner cannot be
// told.
Result<SendOutcome> send_handoff(const HandoffNames& names, std::string_view payload,
                                 std::chrono::milliseconds timeout = kHandoffTimeout);

// `command_line` split by the usual Windows rules (CommandLineToArgvW): the
// first argument is the program name as written at its start. An argument
// that is not valid UTF-16 (a lone surrogate) gets U+FFFD in place of each
// bad unit: the running copy is handed text.
std::vector<std::string> split_command_line(const std::wstring& command_line);

// `text` as UTF-8, or nothing when it is not valid UTF-16.
std::optional<std::string> utf8_if_valid(std::wstring_view text);

}  // namespace orv::single_instance
