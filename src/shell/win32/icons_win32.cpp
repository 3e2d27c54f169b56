/*
 * Turns a DPI into the two pixel sizes a window's icons need and loads the application icon once
 * at each. The sizes come from the system metrics, with a fixed fallback for a metric that cannot
 * be used, and go straight to LoadImageW. The big icon is loaded before the small one and the
 * first failure ends the call, so a caller gets both icons or an error, never half a set.
 */
#include "shell/win32/icons_win32.hpp"

#include <string>
#include <system_error>

#include "base/module_handle_win32.hpp"

namespace orv::shell::win32 {

namespace {

// GetSystemMetricsForDpi comes with Windows 10 1607; before it, the metric at
// 96 dpi scaled, which is what GetSystemMetrics answers a process that is not
// DPI aware.
int metric_for_dpi(int index, UINT dpi) {
    using MetricForDpi = int(WINAPI*)(int, UINT);
    // Looked up on the first call and kept for the life of the process.
    static const auto for_dpi =
        module_export<MetricForDpi>(::GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi");
    if (for_dpi != nullptr) return for_dpi(index, dpi);
    return ::MulDiv(::GetSystemMetrics(index), static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

IconSize icon_size(int x_index, int y_index, int fallback, UINT dpi) {
    // A zero DPI would also scale the fallback to zero.
    if (dpi == 0) dpi = USER_DEFAULT_SCREEN_DPI;
    // At 144 dpi a fallback of 32 becomes 32 * 144 / 96 = 48, and 16 becomes 24.
    const int at_dpi = ::MulDiv(fallback, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
    const int width = metric_for_dpi(x_index, dpi);
    const int height = metric_for_dpi(y_index, dpi);
    return {width < 1 ? at_dpi : width, height < 1 ? at_dpi : height};
}

Result<IconHandle> load_icon(HINSTANCE instance, IconSize size, const char* which) {
    ::SetLastError(ERROR_SUCCESS);
    // The last error is cleared beforehand, so a failure that sets none is not explained by an
    // older call's error.
    IconHandle icon(static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(kApplicationIcon),
                                                    IMAGE_ICON, size.width, size.height, LR_DEFAULTCOLOR)));
    if (icon) return icon;
    // Read before the message is built, since building it may change the last error.
    const DWORD error = ::GetLastError();
    return fail(std::string("the application icon (") + which + ", " + std::to_string(size.width) + "x" +
                std::to_string(size.height) + ") could not be loaded: " +
                (error == ERROR_SUCCESS ? std::string("no reason given")
                                        : std::system_category().message(static_cast<int>(error))));
}

}  // namespace

IconSize big_icon_size(UINT dpi) { return icon_size(SM_CXICON, SM_CYICON, 32, dpi); }
IconSize small_icon_size(UINT dpi) { return icon_size(SM_CXSMICON, SM_CYSMICON, 16, dpi); }

Result<WindowIcons> load_window_icons(HINSTANCE instance, UINT dpi) {
    auto big_icon = load_icon(instance, big_icon_size(dpi), "big");
    if (!big_icon) return unexpected(big_icon.error());
    auto small_icon = load_icon(instance, small_icon_size(dpi), "small");
    if (!small_icon) return unexpected(small_icon.error());
    return WindowIcons{std::move(*big_icon), std::move(*small_icon)};
}

}  // namespace orv::shell::win32
