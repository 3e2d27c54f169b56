#include "shell/win32/engine_runtime_win32.hpp"

#include <objbase.h>
#include <winver.h>

#include <filesystem>
#include <optional>

#include "base/executable_folder.hpp"
#include "base/paths.hpp"
#include "shell/win32/com_ptr_win32.hpp"

namespace orv::shell::win32 {

namespace {

constexpr const wchar_t* kLoaderName = L"WebView2Loader.dll";
constexpr const wchar_t* kEngineDll = L"EBWebView\\x64\\EmbeddedBrowserWebView.dll";

std::optional<std::wstring> environment_variable(const wchar_t* name) {
    const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    const DWORD n = ::GetEnvironmentVariableW(name, value.data(), size);
    if (n == 0 || n >= size) return std::nullopt;
    value.resize(n);
    return value;
}

std::wstring join(std::wstring folder, std::wstring_view name) {
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    folder += L'\\';
    folder.append(name);
    return folder;
}

bool is_file(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A DLL by full path only: never from the search path, where anyone's copy
// of the name could be picked up. Its own dependencies come from its folder.
Module load_by_path(const std::wstring& path) {
    return Module(::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

template <class Fn>
Fn export_of(const Module& module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module.get(), name)));
}

// The version the loader reports for the runtime it would use; nothing when
// it reports none.
std::optional<std::wstring> loader_version(wv2::GetAvailableBrowserVersionStringFn get_version) {
    CoString version;
    const HRESULT hr = get_version(nullptr, version.put());
    if (FAILED(hr) || version.empty()) return std::nullopt;
    return std::wstring(version.view());
}

// The registry entry of the Evergreen runtime: its versioned folder.
std::optional<std::wstring> registered_runtime_folder(HKEY root) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, kRuntimeClientStateKey, 0, KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::optional<std::wstring> folder;
    DWORD type = 0;
    DWORD bytes = 0;
    if (::RegQueryValueExW(key, L"EBWebView", nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && bytes >= sizeof(wchar_t)) {
        std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
        DWORD size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        if (::RegQueryValueExW(key, L"EBWebView", nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) ==
            ERROR_SUCCESS) {
            value.resize(size / sizeof(wchar_t));
            while (!value.empty() && value.back() == L'\0') value.pop_back();
            if (!value.empty()) folder = std::move(value);
        }
    }
    ::RegCloseKey(key);
    return folder;
}

// The last component of a folder path.
std::wstring last_component(std::wstring folder) {
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    const std::size_t cut = folder.find_last_of(L"\\/");
    return cut == std::wstring::npos ? folder : folder.substr(cut + 1);
}

bool recent_enough(std::wstring_view version) {
    const std::vector<unsigned> numbers = version_numbers(version);
    return numbers.size() >= 3 && numbers[2] >= kMinimumRuntimeBuild;
}

// The file version of a DLL ("a.b.c.d") from its version resource.
std::optional<std::wstring> file_version(const std::wstring& path) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return std::nullopt;
    std::vector<BYTE> data(size);
    if (!::GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return std::nullopt;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
        length < sizeof(VS_FIXEDFILEINFO)) {
        return std::nullopt;
    }
    return std::to_wstring(HIWORD(info->dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(info->dwFileVersionMS)) +
           L"." + std::to_wstring(HIWORD(info->dwFileVersionLS)) + L"." + std::to_wstring(LOWORD(info->dwFileVersionLS));
}

struct Candidate {
    std::wstring dll;
    std::wstring version;
    int runtime_type = 0;
    EngineRuntime::Source source = EngineRuntime::Source::Installed;
};

// Where the installed runtime is, without the loader.
std::optional<Candidate> discover_runtime() {
    if (const auto fixed = environment_variable(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"); fixed && !fixed->empty()) {
        // A fixed-version runtime named by the user: that one or none.
        Candidate candidate{join(*fixed, kEngineDll), {}, 1, EngineRuntime::Source::FixedVersion};
        if (!is_file(candidate.dll)) return std::nullopt;
        auto version = file_version(candidate.dll);
        if (!version || !recent_enough(*version)) return std::nullopt;
        candidate.version = std::move(*version);
        return candidate;
    }
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        const auto folder = registered_runtime_folder(root);
        if (!folder) continue;
        Candidate candidate{join(*folder, kEngineDll), last_component(*folder), 0, EngineRuntime::Source::Installed};
        if (recent_enough(candidate.version) && is_file(candidate.dll)) return candidate;
    }
    return std::nullopt;
}

}  // namespace

std::vector<unsigned> version_numbers(std::wstring_view version) {
    std::vector<unsigned> numbers;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = std::min(version.find(L'.', start), version.size());
        const std::wstring_view part = version.substr(start, end - start);
        if (part.empty() || part.size() > 9) return {};
        unsigned value = 0;
        for (const wchar_t c : part) {
            if (c < L'0' || c > L'9') return {};
            value = value * 10 + static_cast<unsigned>(c - L'0');
        }
        numbers.push_back(value);
        if (end == version.size()) return numbers;
        start = end + 1;
    }
}

Result<EngineRuntime> EngineRuntime::find(const std::wstring& loader_folder) {
    if (!loader_folder.empty()) {
        const std::wstring path = join(loader_folder, kLoaderName);
        if (Module loader = load_by_path(path)) {
            const auto create =
                export_of<wv2::CreateEnvironmentWithOptionsFn>(loader, "CreateCoreWebView2EnvironmentWithOptions");
            const auto get_version =
                export_of<wv2::GetAvailableBrowserVersionStringFn>(loader, "GetAvailableCoreWebView2BrowserVersionString");
            if (create && get_version) {
                if (auto version = loader_version(get_version)) {
                    EngineRuntime runtime;
                    runtime.source_ = Source::Loader;
                    runtime.module_ = std::move(loader);
                    runtime.module_path_ = path;
                    runtime.version_ = std::move(*version);
                    runtime.create_with_loader_ = create;
                    return runtime;
                }
            }
        }
    }
    // No loader, or a loader that finds no runtime: look for one ourselves.
    if (const auto candidate = discover_runtime()) {
        if (Module engine = load_by_path(candidate->dll)) {
            const auto create = export_of<wv2::CreateWebViewEnvironmentWithOptionsInternalFn>(
                engine, "CreateWebViewEnvironmentWithOptionsInternal");
            if (create) {
                EngineRuntime runtime;
                runtime.source_ = candidate->source;
                runtime.module_ = std::move(engine);
                runtime.module_path_ = candidate->dll;
                runtime.version_ = candidate->version;
                runtime.create_internal_ = create;
                runtime.runtime_type_ = candidate->runtime_type;
                return runtime;
            }
        }
    }
    return fail(kNoRuntimeMessage);
}

Result<EngineRuntime> EngineRuntime::find() {
    return find(path_from_utf8(executable_folder()).wstring());
}

HRESULT EngineRuntime::create_environment(const wchar_t* user_data_folder,
                                          wv2::ICoreWebView2EnvironmentOptions* options,
                                          wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const {
    if (create_with_loader_) return create_with_loader_(nullptr, user_data_folder, options, handler);
    if (!create_internal_) return E_UNEXPECTED;
    // The loader's documented override of the profile folder, which the
    // loader would have applied itself.
    const auto override_folder = environment_variable(L"WEBVIEW2_USER_DATA_FOLDER");
    const wchar_t* folder = override_folder && !override_folder->empty() ? override_folder->c_str() : user_data_folder;
    return create_internal_(true, runtime_type_, folder, options, handler);
}

}  // namespace orv::shell::win32
