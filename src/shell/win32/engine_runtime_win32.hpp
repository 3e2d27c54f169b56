// Finding the WebView2 runtime: through Microsoft's loader DLL beside the
// executable when it is there, otherwise by looking for the installed runtime
// ourselves (the registry entry of the Evergreen runtime, or a fixed-version
// runtime named by WEBVIEW2_BROWSER_EXECUTABLE_FOLDER), so that a machine with
// the runtime but without the loader DLL still works.
#pragma once

#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/unique_handle.hpp"
#include "base/windows_win32.hpp"
#include "shell/win32/webview2_win32.hpp"

namespace orv::shell::win32 {

struct ModuleTraits {
    using Native = HMODULE;
    static Native none() noexcept { return nullptr; }
    static bool valid(HMODULE module) noexcept { return module != nullptr; }
    static int close(HMODULE module) noexcept { return ::FreeLibrary(module) ? 0 : static_cast<int>(::GetLastError()); }
};
using Module = UniqueHandle<ModuleTraits>;

// The runtime's build (the third number of its version, 2210 in
// 120.0.2210.91) must be at least this for the interfaces we rely on.
inline constexpr unsigned kMinimumRuntimeBuild = 1150;

// The Evergreen runtime's registry key, under HKLM then HKCU, in the 32-bit view.
inline constexpr const wchar_t* kRuntimeClientStateKey =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// What the loader reports when no runtime is found.
inline constexpr const char* kNoRuntimeMessage = "Could not find the webview runtime, make sure it is installed";

// One found runtime; keeps its DLL loaded for as long as it lives, so it must
// outlive every engine object made through it.
class EngineRuntime {
public:
    enum class Source {
        Loader,        // WebView2Loader.dll beside the executable
        Installed,     // the Evergreen runtime found in the registry
        FixedVersion,  // WEBVIEW2_BROWSER_EXECUTABLE_FOLDER
    };

    // Looks in this order: the loader DLL in `loader_folder` (when it answers
    // that a runtime is available), then the installed runtime. Fails with
    // kNoRuntimeMessage when neither finds one.
    static Result<EngineRuntime> find(const std::wstring& loader_folder);
    // The same, with the executable's own folder.
    static Result<EngineRuntime> find();

    Source source() const noexcept { return source_; }
    // The runtime's version as it reports it ("120.0.2210.91").
    const std::wstring& version() const noexcept { return version_; }
    // The DLL the engine is reached through.
    const std::wstring& module_path() const noexcept { return module_path_; }

    // Starts creating an environment; the handler hears the outcome. Without
    // the loader, the loader's WEBVIEW2_USER_DATA_FOLDER override is applied here.
    HRESULT create_environment(const wchar_t* user_data_folder, wv2::ICoreWebView2EnvironmentOptions* options,
                               wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const;

private:
    EngineRuntime() = default;

    Source source_ = Source::Loader;
    Module module_;
    std::wstring module_path_;
    std::wstring version_;
    wv2::CreateEnvironmentWithOptionsFn create_with_loader_ = nullptr;
    wv2::CreateWebViewEnvironmentWithOptionsInternalFn create_internal_ = nullptr;
    int runtime_type_ = 0;
};

// The numbers of a version text ("120.0.2210.91" -> 120, 0, 2210, 91); empty
// when any part is not a number.
std::vector<unsigned> version_numbers(std::wstring_view version);

}  // namespace orv::shell::win32
