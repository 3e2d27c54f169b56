// What a machine without the web engine's runtime gets: a task dialog that
// says so and links to Microsoft's download page, then the error that fails
// the web view's creation. The Win32 backend takes this path when the
// start-up check found no runtime:
//
//   if (!engine_runtime_available()) return ready(unexpected(win32::report_missing_runtime()));
//
// and the setup hook's failure ends start-up (shell/setup_failure.hpp).
//
// The dialog is TaskDialogIndirect of the version 6 common controls, which
// the executable's side-by-side manifest selects. It is looked up at run time:
// a process without that manifest gets version 5, which on Windows has no
// task dialog at all (and under Wine has one of its own), so it is refused
// with a clear error instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/windows_win32.hpp"

namespace orv::shell::win32 {

// The error that fails the web view's creation.
inline constexpr std::string_view kMissingRuntimeError =
    "Could not find the webview runtime, make sure it is installed";

inline constexpr std::wstring_view kMissingRuntimeTitle = L"Error";
// Microsoft's download page of the WebView2 runtime: the dialog's link, as
// its target and as its text.
inline constexpr std::wstring_view kRuntimeDownloadPage =
    L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/#download-section";

// The dialog's content, in the task dialog's link markup.
std::wstring missing_runtime_dialog_content();

struct CommonControlsVersion {
    DWORD major = 0;
    DWORD minor = 0;
    DWORD build = 0;
    friend bool operator==(const CommonControlsVersion&, const CommonControlsVersion&) = default;
};

// The version of the common controls that this process gets when it loads
// comctl32.dll: 6 in a process whose executable carries the side-by-side
// manifest, 5 otherwise. The DLL's own DllGetVersion says so on Windows;
// Wine's version 6 is its one comctl32 served from the side-by-side store,
// which still reports 5.81, so a DLL loaded from the Common Controls
// assembly's folder there counts with that assembly's version.
Result<CommonControlsVersion> loaded_common_controls_version();

// The assembly version in the path of a comctl32.dll loaded from the
// side-by-side store, whose folder is named
// <arch>_microsoft.windows.common-controls_<key token>_<version>_<language>_<hash>;
// absent for any other path.
std::optional<CommonControlsVersion> side_by_side_common_controls_version(std::wstring_view module_path);

// Shows the missing-runtime dialog (no owner, title "Error", the error icon,
// the content above, one OK button, links on, closable with Escape and the
// close box; a click on the link opens it with ShellExecuteW and leaves the
// dialog open) and returns once the user has closed it. Fails without
// showing anything when the common controls loaded are not version 6 or have
// no TaskDialogIndirect, and when the dialog itself fails.
Result<> show_missing_runtime_dialog();

// The missing-runtime path of creating a web view: the dialog, whose own
// failure is ignored, then the error kMissingRuntimeError.
Error report_missing_runtime();

}  // namespace orv::shell::win32
