// Finding the WebView2 runtime: through Microsoft's loader DLL beside the
// executable when it is there, otherwise by looking for it ourselves the way
// the loader does (shell/runtime_search.hpp holds the rules; this side reads
// the registry, the user's packages, the files and the variables), so that a machine with the
// runtime but without the loader DLL still works.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/unique_handle.hpp"
#include "base/windows_win32.hpp"
#include "shell/runtime_search.hpp"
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
// 120.0.2210.91) must be at least this for the interfaces we rely on. An older
// runtime is found (the loader would start it) but refused when the
// environment is made, with a message that says why.
inline constexpr unsigned kMinimumRuntimeBuild = 1150;

// The machine's facts as the search reads them (registry, packages, files,
// variables, policies).
std::unique_ptr<RuntimeFacts> machine_runtime_facts();

// A channel's registry key, under HKLM then HKCU, in the 32-bit view.
std::wstring runtime_client_state_key(RuntimeChannel channel);

// Where the administrator's overrides are, under HKLM and HKCU.
inline constexpr const wchar_t* kRuntimePolicyKey = L"SOFTWARE\\Policies\\Microsoft\\Edge\\WebView2";

// What the loader reports when no runtime is found.
inline constexpr const char* kNoRuntimeMessage = "Could not find the webview runtime, make sure it is installed";

// One found runtime; keeps its DLL loaded for as long as it lives, so it must
// outlive every engine object made through it.
class EngineRuntime {
public:
    enum class Source {
        Loader,        // WebView2Loader.dll beside the executable
        Installed,     // an installed runtime found in the registry, of any channel
        FixedVersion,  // WEBVIEW2_BROWSER_EXECUTABLE_FOLDER or its policy
    };

    // Looks in this order: the loader DLL in `loader_folder` (when it answers
    // that a runtime is available), then the installed runtime. Fails with
    // kNoRuntimeMessage when neither finds one.
    static Result<EngineRuntime> find(const std::wstring& loader_folder);
    // The same, with the executable's own folder.
    static Result<EngineRuntime> find();

    Source source() const noexcept { return source_; }
    // The runtime's version as the loader reports it ("120.0.2210.91", "121.0.2277.86 canary").
    const std::wstring& version() const noexcept { return version_; }
    // The DLL the engine is reached through.
    const std::wstring& module_path() const noexcept { return module_path_; }

    // Starts creating an environment; the handler hears the outcome. Without
    // the loader, the loader's user data folder overrides are applied here.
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

// Whether the runtime of this version (as version() gives it) has the
// interfaces the program uses; an error that says so when it has not.
Result<> runtime_recent_enough(std::wstring_view version);

}  // namespace orv::shell::win32
