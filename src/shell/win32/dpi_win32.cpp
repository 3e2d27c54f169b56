/*
 * Answers DPI and window size questions with system calls looked up by name at run time, each with
 * a fallback for when the lookup or the call fails. A window's own DPI gives way to its monitor's,
 * and that to USER_DEFAULT_SCREEN_DPI. The measuring functions keep their lookups in
 * function-local statics, so each lookup is made once, at first use.
 */
#include "shell/win32/dpi_win32.hpp"

#include <algorithm>
#include <cmath>

namespace orv::shell::win32 {

namespace {

template <class Function>
Function find(const wchar_t* module, const char* name) {
    HMODULE handle = ::GetModuleHandleW(module);
    // A module loaded here is never freed, so the pointers kept in statics stay valid. The search
    // is held to the system directory.
    if (handle == nullptr) handle = ::LoadLibraryExW(module, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (handle == nullptr) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(handle, name)));
}

// The awareness contexts are pseudo-handles with fixed values.
const auto kPerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
constexpr int kProcessPerMonitorDpiAware = 2;
constexpr int kMonitorEffectiveDpi = 0;

}  // namespace

void become_per_monitor_dpi_aware() {
    using SetContext = BOOL(WINAPI*)(HANDLE);
    if (auto set = find<SetContext>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
        if (set(kPerMonitorAwareV2)) return;
    }
    using SetAwareness = HRESULT(WINAPI*)(int);
    if (auto set = find<SetAwareness>(L"shcore.dll", "SetProcessDpiAwareness")) {
        (void)set(kProcessPerMonitorDpiAware);
    }
}

UINT window_dpi(HWND window) {
    using GetForWindow = UINT(WINAPI*)(HWND);
    static const auto get = find<GetForWindow>(L"user32.dll", "GetDpiForWindow");
    if (get != nullptr && window != nullptr) {
        if (const UINT dpi = get(window); dpi != 0) return dpi;
    }
    return monitor_dpi(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

UINT monitor_dpi(HMONITOR monitor) {
    using GetForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    static const auto get = find<GetForMonitor>(L"shcore.dll", "GetDpiForMonitor");
    UINT x = 0, y = 0;
    if (get != nullptr && monitor != nullptr && SUCCEEDED(get(monitor, kMonitorEffectiveDpi, &x, &y)) && x != 0) {
        return x;
    }
    return USER_DEFAULT_SCREEN_DPI;
}

int scale_to_dpi(double logical, UINT dpi) {
    // At 144 DPI, 101 logical pixels make 151.5, which lround takes to 152; a size of 0 comes out
    // as 1.
    return std::max(1, static_cast<int>(std::lround(logical * dpi / USER_DEFAULT_SCREEN_DPI)));
}

SIZE outer_size_for_client(SIZE client, DWORD style, DWORD ex_style, UINT dpi) {
    RECT rect{0, 0, client.cx, client.cy};
    using Adjust = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjust = find<Adjust>(L"user32.dll", "AdjustWindowRectExForDpi");
    if (adjust == nullptr || !adjust(&rect, style, FALSE, ex_style, dpi)) {
        ::AdjustWindowRectEx(&rect, style, FALSE, ex_style);
    }
    // The adjustment can move the left and top edges below zero, so the size is the distance
    // between the edges, not right and bottom alone.
    return {rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace orv::shell::win32
