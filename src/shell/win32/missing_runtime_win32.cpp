/*
 * Tells the user through a task dialog that the engine's runtime is missing, and gives the caller
 * the error to pass on. Showing the dialog first loads comctl32.dll and works out its version,
 * from the DLL's own answer and from the folder it was loaded from; only version 6 or later goes
 * on to the lookup of TaskDialogIndirect in that same module. The module handle is held until the
 * dialog has closed, because the function pointer is good only while the DLL stays loaded.
 */
#include "shell/win32/missing_runtime_win32.hpp"

#include <commctrl.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <cstdio>
#include <cwctype>
#include <optional>
#include <string>
#include <system_error>

#include "base/module_handle_win32.hpp"

namespace orv::shell::win32 {

namespace {

std::string system_message(DWORD code) { return std::system_category().message(static_cast<int>(code)); }

std::string hresult_text(HRESULT result) {
    // Room for "0x", eight digits and the terminator, 11 characters in all.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(result));
    return hex;
}

// The common controls as this process's activation context gives them. The
// system folder only: a comctl32.dll beside the executable is never taken
// (the side-by-side redirection is applied before any search).
Result<ModuleHandle> load_common_controls() {
    ModuleHandle module(::LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!module) return fail("comctl32.dll could not be loaded: " + system_message(::GetLastError()));
    return module;
}

Result<CommonControlsVersion> version_of(HMODULE module) {
    std::wstring path(32768, L'\0');
    // Cuts the buffer to the length written. A failure returns 0 and leaves an empty path, which
    // then counts as no side-by-side assembly.
    path.resize(::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size())));
    const auto get_version = module_export<DLLGETVERSIONPROC>(module, "DllGetVersion");
    if (get_version == nullptr) return fail("comctl32.dll does not report its version (no DllGetVersion)");
    DLLVERSIONINFO info{};
    // DllGetVersion reads the size to tell which structure it was given, so it is set before the
    // call.
    info.cbSize = sizeof info;
    if (const HRESULT result = get_version(&info); FAILED(result)) {
        return fail("comctl32.dll did not report its version: " + hresult_text(result));
    }
    const CommonControlsVersion reported{info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber};
    const auto assembly = side_by_side_common_controls_version(path);
    // The folder's version wins only with a higher major number: a DLL that reports 5.81 from a
    // 6.0 folder counts as 6.0, while one that reports 6 itself keeps its own numbers.
    return assembly && assembly->major > reported.major ? *assembly : reported;
}

std::optional<DWORD> parse_number(std::wstring_view text) {
    // Nine digits give at most 999999999, which fits a DWORD; ten could overflow it.
    if (text.empty() || text.size() > 9) return std::nullopt;
    DWORD value = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9') return std::nullopt;
        value = value * 10 + static_cast<DWORD>(c - L'0');
    }
    return value;
}

// For a clicked link, lparam points to the text of its href, which is what gets opened.
HRESULT CALLBACK on_dialog_event(HWND, UINT notification, WPARAM, LPARAM lparam, LONG_PTR) {
    if (notification == TDN_HYPERLINK_CLICKED) {
        ::ShellExecuteW(nullptr, nullptr, reinterpret_cast<LPCWSTR>(lparam), nullptr, nullptr, SW_SHOWNORMAL);
    }
    // For a button click, S_OK lets the dialog close; S_FALSE would keep it open.
    return S_OK;
}

}  // namespace

std::wstring missing_runtime_dialog_content() {
    std::wstring text = L"Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from ";
    text += L"<a href=\"";
    text += kRuntimeDownloadPage;
    text += L"\">";
    text += kRuntimeDownloadPage;
    text += L"</a>\n\nYou may have it installed on another user account, but it is not available for this one.\n";
    return text;
}

Result<CommonControlsVersion> loaded_common_controls_version() {
    auto module = load_common_controls();
    if (!module) return unexpected(module.error());
    return version_of(module->get());
}

std::optional<CommonControlsVersion> side_by_side_common_controls_version(std::wstring_view module_path) {
    std::wstring path(module_path);
    // Windows paths ignore case, and the names compared below are all in lower case.
    for (wchar_t& c : path) c = static_cast<wchar_t>(std::towlower(c));
    const std::size_t slash = path.find_last_of(L"\\/");
    // A separator at index 0 leaves no folder, and slash - 1 below would wrap round.
    if (slash == std::wstring::npos || slash == 0 || path.substr(slash + 1) != L"comctl32.dll") return std::nullopt;
    const std::size_t folder_start = path.find_last_of(L"\\/", slash - 1) + 1;  // npos + 1 == 0
    // At 0 or 1 there is no named folder above this one, and folder_start - 2 would wrap round or
    // search an empty name.
    if (folder_start < 2) return std::nullopt;
    const std::size_t parent_start = path.find_last_of(L"\\/", folder_start - 2) + 1;
    // The length leaves out the separator: in c:\windows\winsxs\f\comctl32.dll the folder starts
    // at 18 and its parent at 11, so 18 - 1 - 11 = 6 characters are compared.
    if (path.compare(parent_start, folder_start - 1 - parent_start, L"winsxs") != 0) return std::nullopt;
    const std::wstring_view folder = std::wstring_view(path).substr(folder_start, slash - folder_start);

    constexpr std::wstring_view kAssembly = L"_microsoft.windows.common-controls_";
    const std::size_t name = folder.find(kAssembly);
    if (name == std::wstring_view::npos) return std::nullopt;
    std::wstring_view rest = folder.substr(name + kAssembly.size());
    const std::size_t token_end = rest.find(L'_');  // the public key token
    if (token_end == std::wstring_view::npos) return std::nullopt;
    rest.remove_prefix(token_end + 1);
    const std::wstring_view version = rest.substr(0, rest.find(L'_'));

    DWORD parts[4] = {};
    std::wstring_view remaining = version;
    for (int i = 0; i < 4; ++i) {
        const std::size_t dot = remaining.find(L'.');
        // The first three parts must be followed by a dot and the fourth must not, so both 6.0.10
        // and 6.0.10.2.1 are refused.
        if ((i < 3) == (dot == std::wstring_view::npos)) return std::nullopt;
        const auto number = parse_number(remaining.substr(0, dot));
        if (!number) return std::nullopt;
        parts[i] = *number;
        remaining = i < 3 ? remaining.substr(dot + 1) : std::wstring_view{};
    }
    // The fourth part has to be a valid number but is not kept.
    return CommonControlsVersion{parts[0], parts[1], parts[2]};
}

Result<> show_missing_runtime_dialog() {
    auto module = load_common_controls();
    if (!module) return unexpected(module.error());
    auto version = version_of(module->get());
    if (!version) return unexpected(version.error());
    if (version->major < 6) {
        return fail("the task dialog needs version 6 of the common controls, but version " +
                    std::to_string(version->major) + "." + std::to_string(version->minor) +
                    " is loaded: the executable has no side-by-side manifest that asks for version 6");
    }
    // decltype uses only the function's type and so creates no import, which could keep the
    // program from starting where the DLL lacks the function.
    const auto task_dialog = module_export<decltype(&::TaskDialogIndirect)>(module->get(), "TaskDialogIndirect");
    if (task_dialog == nullptr) return fail("the common controls loaded have no TaskDialogIndirect");

    // The configuration holds bare pointers into content and title, so both strings must live
    // until the dialog returns.
    const std::wstring content = missing_runtime_dialog_content();
    const std::wstring title(kMissingRuntimeTitle);
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = nullptr;
    // Without the hyperlink flag the markup would appear as plain text and no click would reach
    // the callback.
    config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = title.c_str();
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszMainInstruction = nullptr;
    config.pszContent = content.c_str();
    config.pfCallback = on_dialog_event;
    // Blocks until the dialog is closed. The null arguments decline the chosen button, radio
    // button and check box, since nothing here depends on them.
    if (const HRESULT result = task_dialog(&config, nullptr, nullptr, nullptr); FAILED(result)) {
        return fail("the task dialog failed: " + hresult_text(result));
    }
    return {};
}

Error report_missing_runtime() {
    (void)show_missing_runtime_dialog();
    // The same error is returned whether or not the dialog could be shown, and only after it has
    // closed.
    return Error{std::string(kMissingRuntimeError)};
}

}  // namespace orv::shell::win32
