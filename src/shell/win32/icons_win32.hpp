// The main window's icons, from the executable's application icon (the icon
// group 32512, made from icons/ when the program is built):
//
//   auto icons = win32::load_window_icons(instance, ::GetDpiForWindow(hwnd));
//   if (icons) {
//       ::SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icons->big_icon.get()));
//       ::SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icons->small_icon.get()));
//   }
//
// WM_SETICON does not copy the icons: whoever sets them keeps the
// WindowIcons alive while the window shows them (and loads them again, for
// the new DPI, on WM_DPICHANGED). A failure leaves the window with the
// system's default icon; nothing is reported to the user.
#pragma once

#include "base/error.hpp"
#include "base/gdi_handle_win32.hpp"
#include "base/windows_win32.hpp"

namespace orv::shell::win32 {

// The resource id of a program's application icon group: the one the shell
// shows for the executable, by the system's convention (the value of
// IDI_APPLICATION). The build puts the program's icon there.
inline constexpr WORD kApplicationIcon = 32512;

struct IconSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const IconSize&, const IconSize&) = default;
};

// The sizes the system gives a window's big icon (SM_CXICON: the task
// switcher) and small icon (SM_CXSMICON: title bar and taskbar) at `dpi`
// (0 counts as 96). A metric below 1 counts as 32 for the big icon and 16 for
// the small one, at 96 dpi.
IconSize big_icon_size(UINT dpi);
IconSize small_icon_size(UINT dpi);

// (Not "small": the RPC headers that COM code includes define it as a macro.)
struct WindowIcons {
    IconHandle big_icon;    // WM_SETICON ICON_BIG
    IconHandle small_icon;  // WM_SETICON ICON_SMALL
};

// Loads the icon group 32512 of `instance` (the executable's module handle)
// at both sizes for `dpi`, each with LoadImageW in default colour mode: the
// group's image nearest the size, scaled when none fits exactly; a 32-bit
// image keeps its alpha. Fails, saying why, when either cannot be loaded (the
// module has no such icon).
Result<WindowIcons> load_window_icons(HINSTANCE instance, UINT dpi);

}  // namespace orv::shell::win32
