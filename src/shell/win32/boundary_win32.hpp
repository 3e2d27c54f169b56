// The Win32 backend's entries from the system: window procedures, each run
// through a trampoline that stops an exception at the system's frames
// (shell/boundary.hpp). The engine's COM handlers have theirs in
// com_ptr_win32.hpp (Handler::Invoke answers E_UNEXPECTED).
//
//   cls.lpfnWndProc = &guarded_window_procedure<&procedure>;
#pragma once

#include "base/windows_win32.hpp"
#include "shell/boundary.hpp"

namespace orv::shell::win32 {

// `Procedure` as the system calls it. When it throws, the message gets the
// default handling, which refuses what the program would have had to agree
// to (a WM_COPYDATA answers FALSE).
template <LRESULT (*Procedure)(HWND, UINT, WPARAM, LPARAM)>
LRESULT CALLBACK guarded_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    return call_guarded(
        entry_name<Procedure>(), [&] { return Procedure(window, message, wparam, lparam); },
        [&]() noexcept { return ::DefWindowProcW(window, message, wparam, lparam); });
}

}  // namespace orv::shell::win32
