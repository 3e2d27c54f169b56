// The single-instance tests that make windows run on a desktop of their own.
//
// Wine makes a desktop's windows through the X display its desktop process
// was started with. The Wine prefix's default desktop may have been started
// without one (the other tests need none), so these tests make a desktop of
// their own while DISPLAY names a display (tests/with_display.sh gives one),
// and every thread of the test that makes or looks for windows, and every
// process it starts, uses it. FindWindowW sees only its own desktop's windows,
// so the tests also never meet windows of anything else.
#pragma once

#include "base/windows_win32.hpp"

#include <string>

namespace orv::single_instance::testing {

// This test program's desktop, made on first use. Wine gives process ids
// again once they are free, so the name also carries the time it was made: a
// desktop left by an earlier test program (its desktop process gone with the
// display it was started on) is never taken for this one.
inline const std::wstring& test_desktop_name() {
    static const std::wstring name =
        L"orv-si-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(::GetTickCount64());
    return name;
}

// Moves the calling thread to the test desktop; false when that fails (the
// thread already has windows, or the desktop cannot be made). The desktop's
// handle is kept for the life of the program. Its desktop window is made here
// too (Wine starts the desktop's process for it), so that windows made on it
// later, by this process or another, find it ready.
inline bool use_test_desktop() {
    static const HDESK desktop =
        ::CreateDesktopW(test_desktop_name().c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    return desktop != nullptr && ::SetThreadDesktop(desktop) && ::GetDesktopWindow() != nullptr;
}

}  // namespace orv::single_instance::testing
