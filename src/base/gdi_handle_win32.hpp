// Owned GDI and USER objects: icons (DestroyIcon), bitmaps and other GDI
// objects (DeleteObject), and the screen's device context (ReleaseDC). Null
// holds none.
#pragma once

#include "base/windows_win32.hpp"

#include "base/unique_handle.hpp"

namespace orv {

struct IconHandleTraits {
    using Native = HICON;
    static Native none() noexcept { return nullptr; }
    static bool valid(HICON icon) noexcept { return icon != nullptr; }
    static int close(HICON icon) noexcept { return ::DestroyIcon(icon) ? 0 : static_cast<int>(::GetLastError()); }
};
using IconHandle = UniqueHandle<IconHandleTraits>;

// DeleteObject sets no error code: a failure is reported as
// ERROR_INVALID_HANDLE.
template <class Object>
struct GdiObjectTraits {
    using Native = Object;
    static Native none() noexcept { return nullptr; }
    static bool valid(Object object) noexcept { return object != nullptr; }
    static int close(Object object) noexcept { return ::DeleteObject(object) ? 0 : ERROR_INVALID_HANDLE; }
};
using BitmapHandle = UniqueHandle<GdiObjectTraits<HBITMAP>>;

// The device context of the whole screen, from GetDC(nullptr). ReleaseDC sets
// no error code either.
struct ScreenDcTraits {
    using Native = HDC;
    static Native none() noexcept { return nullptr; }
    static bool valid(HDC dc) noexcept { return dc != nullptr; }
    static int close(HDC dc) noexcept { return ::ReleaseDC(nullptr, dc) == 1 ? 0 : ERROR_INVALID_HANDLE; }
};
using ScreenDc = UniqueHandle<ScreenDcTraits>;

}  // namespace orv
