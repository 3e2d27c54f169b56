// Owned user-interface objects of Win32 and the memory some calls hand back
// (base/unique_handle.hpp). A window and a window class belong to the thread
// that made them: only that thread can destroy or unregister them, so their
// owners live and die on it.
#pragma once

#include "base/windows_win32.hpp"

#include "base/unique_handle.hpp"

namespace orv {

struct WindowTraits {
    using Native = HWND;
    static Native none() noexcept { return nullptr; }
    static bool valid(HWND window) noexcept { return window != nullptr; }
    static int close(HWND window) noexcept {
        return ::DestroyWindow(window) ? 0 : static_cast<int>(::GetLastError());
    }
};

using WindowHandle = UniqueHandle<WindowTraits>;

// A class is unregistered by its atom and the module it was registered for.
struct RegisteredClass {
    ATOM atom = 0;
    HINSTANCE module = nullptr;
};

struct WindowClassTraits {
    using Native = RegisteredClass;
    static Native none() noexcept { return {}; }
    static bool valid(const RegisteredClass& c) noexcept { return c.atom != 0; }
    static int close(const RegisteredClass& c) noexcept {
        // MAKEINTATOM: the atom travels in the low word of the name pointer.
        const auto name = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(c.atom));
        return ::UnregisterClassW(name, c.module) ? 0 : static_cast<int>(::GetLastError());
    }
};

using WindowClassHandle = UniqueHandle<WindowClassTraits>;

// Memory that a call allocated with LocalAlloc for its caller to free
// (CommandLineToArgvW's array, FormatMessageW's text).
template <class T>
struct LocalMemoryTraits {
    using Native = T*;
    static Native none() noexcept { return nullptr; }
    static bool valid(T* memory) noexcept { return memory != nullptr; }
    static int close(T* memory) noexcept {
        return ::LocalFree(memory) == nullptr ? 0 : static_cast<int>(::GetLastError());
    }
};

template <class T>
using LocalMemory = UniqueHandle<LocalMemoryTraits<T>>;

}  // namespace orv
