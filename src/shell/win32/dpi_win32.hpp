// Per-monitor DPI on Win32. Sizes the program gives in logical pixels are
// scaled by the DPI of the monitor the window is on (96 is 100 %). The calls
// are looked up at run time, so that a system without them runs at 96 DPI
// instead of failing to start.
#pragma once

#include "base/windows_win32.hpp"

namespace orv::shell::win32 {

// Asks for per-monitor (v2) awareness, or the older per-monitor awareness;
// done once, first thing in wWinMain: a window keeps the awareness of its
// thread at its making. The manifest declares none.
void become_per_monitor_dpi_aware();

// The DPI of `window` or `monitor`; 96 where the system cannot tell.
UINT window_dpi(HWND window);
UINT monitor_dpi(HMONITOR monitor);

// `logical` pixels at `dpi`, rounded to whole physical pixels, at least 1.
int scale_to_dpi(double logical, UINT dpi);

// The outer size of a window whose client area is `client` physical pixels,
// with `style`/`ex_style` at `dpi`.
SIZE outer_size_for_client(SIZE client, DWORD style, DWORD ex_style, UINT dpi);

}  // namespace orv::shell::win32
