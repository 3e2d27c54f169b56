/*
 * Finds a WebView2 runtime and creates environments through it. EngineRuntime::find() first tries
 * the loader DLL in the given folder; when that yields no version, choose_runtime() picks a
 * candidate from what MachineFacts reads of environment variables, policies, the registry and
 * installed packages, and the engine's DLL is loaded directly. The lookups answer a failure with
 * an empty value, and find() turns a search without result into an error. The EngineRuntime
 * returned holds the loaded DLL with one of two entry points, and create_environment() calls the
 * one it has.
 */
#include "shell/win32/engine_runtime_win32.hpp"

#include <objbase.h>
#include <winver.h>

#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "base/executable_folder.hpp"
#include "base/paths.hpp"
#include "shell/win32/com_ptr_win32.hpp"

namespace orv::shell::win32 {

namespace {

constexpr const wchar_t* kLoaderName = L"WebView2Loader.dll";

// Asks for the size, then for the text. The first call counts the terminator and the second does
// not: for "abc" size is 4 and n is 3. A variable set to nothing gives 1 and then 0, and so counts
// as absent; n >= size means the value grew between the calls, and it is then given up.
std::optional<std::wstring> environment_variable(const wchar_t* name) {
    const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    const DWORD n = ::GetEnvironmentVariableW(name, value.data(), size);
    if (n == 0 || n >= size) return std::nullopt;
    value.resize(n);
    return value;
}

// Trailing separators go first, so that exactly one stands between the parts: "C:\app\" and
// "C:\app" both give "C:\app\name", and "C:\" gives "C:\name".
std::wstring join(std::wstring folder, std::wstring_view name) {
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    folder += L'\\';
    folder.append(name);
    return folder;
}

// A path that cannot be queried, for whatever reason, counts as no file, as a folder does.
bool is_file(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A DLL by full path only: never from the search path, where anyone's copy
// of the name could be picked up. Its own dependencies come from its folder.
Module load_by_path(const std::wstring& path) {
    // The flag is meant for absolute paths; with a relative one its behaviour is undefined.
    return Module(::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

template <class Fn>
Fn export_of(const Module& module, const char* name) {
    // Null when the DLL has no such export, which callers must test. Going through void* keeps
    // compilers from warning about a cast between unlike function types.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module.get(), name)));
}

// The version the loader reports for the runtime it would use; nothing when
// it reports none.
std::optional<std::wstring> loader_version(wv2::GetAvailableBrowserVersionStringFn get_version) {
    CoString version;
    // Null for the folder makes the loader search by itself, as create_environment() does when it
    // passes null, so the version belongs to the same kind of search.
    const HRESULT hr = get_version(nullptr, version.put());
    if (FAILED(hr) || version.empty()) return std::nullopt;
    return std::wstring(version.view());
}

// A string or DWORD value of an open key, as text; nothing when absent or of another type.
std::optional<std::wstring> read_value(HKEY root, const std::wstring& path, REGSAM view, const std::wstring& name) {
    // `view` picks the 32-bit or 64-bit registry view, and 0 leaves the process's own. The first
    // query gets type and size, the second the data; when the second fails, for one because the
    // value grew meanwhile, the result stays empty.
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return std::nullopt;
    std::optional<std::wstring> out;
    DWORD type = 0;
    DWORD bytes = 0;
    if (::RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS) {
        if (type == REG_DWORD && bytes == sizeof(DWORD)) {
            DWORD number = 0;
            DWORD size = sizeof number;
            if (::RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&number), &size) ==
                ERROR_SUCCESS) {
                // Numbers become decimal text, 1 as "1", so that callers handle one form whichever
                // type the value was stored in.
                out = std::to_wstring(number);
            }
        } else if ((type == REG_SZ || type == REG_EXPAND_SZ) && bytes >= sizeof(wchar_t)) {
            // Registry text may lack its terminator or have an odd byte count, so one character
            // more is set aside: 10 bytes give room for 6 characters.
            std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
            DWORD size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
            if (::RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) ==
                ERROR_SUCCESS) {
                // size now holds the bytes really read. Terminators stored with the text are cut
                // off next, so that they do not become part of a path or a comparison. Text of
                // type REG_EXPAND_SZ is returned as stored, its variables not expanded.
                value.resize(size / sizeof(wchar_t));
                while (!value.empty() && value.back() == L'\0') value.pop_back();
                out = std::move(value);
            }
        }
    }
    ::RegCloseKey(key);
    return out;
}

HKEY root_of(RegistryHive hive) { return hive == RegistryHive::Machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

// The ProductVersion text of a DLL's version resource, in its first language.
std::optional<std::wstring> product_version_of(const std::wstring& path) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return std::nullopt;
    std::vector<BYTE> data(size);
    if (!::GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return std::nullopt;
    // The pointers that VerQueryValueW sets point into `data`: they are not freed, and they must
    // not outlive it.
    WORD* languages = nullptr;
    UINT length = 0;
    // The table holds pairs of language and code page, and its length is in bytes; with less than
    // one whole pair there is nothing to build the name from.
    if (!::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&languages),
                          &length) ||
        !languages || length < 2 * sizeof(WORD)) {
        return std::nullopt;
    }
    wchar_t name[64];
    // Both numbers are padded to four hex digits, as the block's name is written: 0x0409 and
    // 0x04B0 give "\StringFileInfo\040904b0\ProductVersion".
    std::swprintf(name, 64, L"\\StringFileInfo\\%04x%04x\\ProductVersion", languages[0], languages[1]);
    wchar_t* text = nullptr;
    if (!::VerQueryValueW(data.data(), name, reinterpret_cast<void**>(&text), &length) || !text || length == 0) {
        return std::nullopt;
    }
    // For text the length is in characters, not bytes, and can include the terminator, which is
    // then cut off.
    std::wstring version(text, length);
    while (!version.empty() && version.back() == L'\0') version.pop_back();
    return version;
}

// kernel32's package queries (appmodel), declared here from Microsoft's
// reference and looked up at run time: systems before Windows 8.1, and Wine,
// may not have them.
//   https://learn.microsoft.com/windows/win32/api/appmodel/nf-appmodel-getpackagesbypackagefamily
//   https://learn.microsoft.com/windows/win32/api/appmodel/nf-appmodel-getpackagepathbyfullname
using GetPackagesByPackageFamilyFn = LONG(WINAPI*)(PCWSTR family, UINT32* count, PWSTR* full_names,
                                                   UINT32* buffer_length, WCHAR* buffer);
using GetPackagePathByFullNameFn = LONG(WINAPI*)(PCWSTR full_name, UINT32* path_length, PWSTR path);
// "The process has no package identity"; also what a query without any package may answer.
constexpr LONG kAppModelNoPackage = 15700;  // APPMODEL_ERROR_NO_PACKAGE
// How often a query is asked again when what it lists grew between its two calls.
constexpr int kPackageQueryAttempts = 3;

template <class Fn>
Fn kernel32_export(const char* name) {
    // kernel32 is loaded in every process, so the handle is only looked up; it takes no reference
    // and must not be freed.
    const HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
    if (!kernel32) return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(kernel32, name)));
}

// The full names of a family's packages registered for the user; empty when
// there are none, when the query is missing or when it fails.
std::vector<std::wstring> package_full_names(const std::wstring& family) {
    // Looked up once per process; an export that is missing stays null, and each later call
    // returns empty at once.
    static const auto get_packages = kernel32_export<GetPackagesByPackageFamilyFn>("GetPackagesByPackageFamily");
    if (!get_packages) return {};
    for (int attempt = 0; attempt < kPackageQueryAttempts; ++attempt) {
        UINT32 count = 0;
        UINT32 length = 0;
        LONG status = get_packages(family.c_str(), &count, nullptr, &length, nullptr);
        // No package: success with a count of 0, or the "no package" error.
        if (status == kAppModelNoPackage || (status == ERROR_SUCCESS && count == 0)) return {};
        // Any other answer than the sizes to make room for is a failure: nothing found.
        if (status != ERROR_INSUFFICIENT_BUFFER || count == 0 || length == 0) return {};
        // The second call fills `buffer` with the texts and `names` with pointers into it, so both
        // must stay as they are until the names have been copied out.
        std::vector<PWSTR> names(count, nullptr);
        std::wstring buffer(length, L'\0');
        status = get_packages(family.c_str(), &count, names.data(), &length, buffer.data());
        if (status == ERROR_INSUFFICIENT_BUFFER) continue;  // a package came meanwhile: ask again
        // A count beyond the room made would send the loop past the end of `names`.
        if (status != ERROR_SUCCESS || count > names.size()) return {};
        std::vector<std::wstring> out;
        const wchar_t* const begin = buffer.data();
        const wchar_t* const end = begin + buffer.size();
        for (UINT32 i = 0; i < count; ++i) {
            // Each name points into our buffer; one that does not is not trusted.
            const std::less<const wchar_t*> before;
            // std::less orders pointers even when they belong to different objects, where a plain
            // < promises nothing. `end` itself is outside: there is no character to read there.
            if (!names[i] || before(names[i], begin) || !before(names[i], end)) continue;
            // The length is bounded by what is left of the buffer, so a name without terminator
            // ends with the buffer instead of running past it.
            out.emplace_back(names[i], ::wcsnlen(names[i], static_cast<std::size_t>(end - names[i])));
        }
        return out;
    }
    // The list grew on each attempt; giving up as if there were no package keeps the search from
    // looping on.
    return {};
}

// The folder a package is installed in; empty when it cannot be told.
std::wstring package_folder(const std::wstring& full_name) {
    static const auto get_path = kernel32_export<GetPackagePathByFullNameFn>("GetPackagePathByFullName");
    if (!get_path) return {};
    for (int attempt = 0; attempt < kPackageQueryAttempts; ++attempt) {
        UINT32 length = 0;
        // Asked without a buffer, the query should fail with the length it needs; any other answer
        // gives no folder.
        if (get_path(full_name.c_str(), &length, nullptr) != ERROR_INSUFFICIENT_BUFFER || length == 0) return {};
        std::wstring path(length, L'\0');
        const LONG status = get_path(full_name.c_str(), &length, path.data());
        if (status == ERROR_INSUFFICIENT_BUFFER) continue;
        if (status != ERROR_SUCCESS) return {};
        // The length the system gives includes the terminator, which must not stay inside the path
        // when a file name is joined to it.
        path.resize(::wcsnlen(path.c_str(), path.size()));
        return path;
    }
    return {};
}

// The machine as the runtime search sees it.
class MachineFacts final : public RuntimeFacts {
public:
    std::optional<std::wstring> variable(std::wstring_view name) const override {
        // A string_view need not end in a null, which the system call relies on, so the name is
        // copied first.
        return environment_variable(std::wstring(name).c_str());
    }
    std::optional<std::wstring> policy(RegistryHive hive, std::wstring_view policy,
                                       std::wstring_view value_name) const override {
        // Policies are read in the process's own registry view, unlike the registered folder
        // below.
        return read_value(root_of(hive), std::wstring(kRuntimePolicyKey) + L"\\" + std::wstring(policy), 0,
                          std::wstring(value_name));
    }
    std::optional<std::wstring> registered_folder(RegistryHive hive, RuntimeChannel channel) const override {
        // The 32-bit view is named outright, so that a 64-bit program looks in the same place as a
        // 32-bit one instead of in its own view.
        return read_value(root_of(hive), runtime_client_state_key(channel), KEY_WOW64_32KEY, L"EBWebView");
    }
    std::vector<RuntimePackage> runtime_packages(RuntimeChannel channel) const override {
        std::vector<RuntimePackage> packages;
        for (std::wstring& name : package_full_names(runtime_package_family(channel))) {
            std::wstring folder = package_folder(name);
            // A package whose folder cannot be told is left out, so each entry handed on has a
            // path to look in.
            if (!folder.empty()) packages.push_back({std::move(name), std::move(folder)});
        }
        return packages;
    }
    // The namespace is needed: a plain is_file would find this member and call itself without end.
    // The same holds for orv:: in executable_folder() below.
    bool is_file(const std::wstring& path) const override { return win32::is_file(path); }
    std::optional<std::wstring> product_version(const std::wstring& path) const override {
        return product_version_of(path);
    }
    std::wstring executable_folder() const override { return path_from_utf8(orv::executable_folder()).wstring(); }
    std::wstring executable_name() const override {
        // The path may be longer than MAX_PATH, so the buffer doubles until it fits: 260, 520,
        // 1040.
        std::wstring path(MAX_PATH, L'\0');
        while (true) {
            const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
            if (n == 0) return {};
            // A path that was cut short returns the full buffer size, so only a smaller count
            // proves that all of it is there.
            if (n < path.size()) {
                path.resize(n);
                break;
            }
            path.resize(path.size() * 2);
        }
        const std::size_t cut = path.find_last_of(L"\\/");
        return cut == std::wstring::npos ? path : path.substr(cut + 1);
    }
};

}  // namespace

std::unique_ptr<RuntimeFacts> machine_runtime_facts() { return std::make_unique<MachineFacts>(); }

std::wstring runtime_client_state_key(RuntimeChannel channel) {
    std::wstring key = L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\";
    key += runtime_channel_guid(channel);
    return key;
}

Result<> runtime_recent_enough(std::wstring_view version) {
    // A channel name after the number is cut off: "145.0.3800.47 beta" leaves "145.0.3800.47".
    // Without a space, find gives npos and the whole text is kept.
    const std::wstring_view number = version.substr(0, version.find(L' '));
    const std::vector<unsigned> numbers = version_numbers(number);
    // The build is the third number, 3800 in "145.0.3800.47", and it alone decides. A version with
    // fewer than three numbers is refused as too old.
    if (numbers.size() >= 3 && numbers[2] >= kMinimumRuntimeBuild) return {};
    std::string text;
    // The version comes from outside the program, so whatever is not printable ASCII is shown as
    // '?' in the message.
    for (const wchar_t c : number) text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    return fail("the WebView2 runtime " + text + " is too old for this program (it needs a runtime of build " +
                std::to_string(kMinimumRuntimeBuild) + " or later); update the WebView2 runtime");
}

// An empty folder skips the loader and goes straight to the program's own search.
Result<EngineRuntime> EngineRuntime::find(const std::wstring& loader_folder) {
    if (!loader_folder.empty()) {
        const std::wstring path = join(loader_folder, kLoaderName);
        // The module lives in this if: when an export or the version is missing, it is let go
        // before the own search begins.
        if (Module loader = load_by_path(path)) {
            const auto create =
                export_of<wv2::CreateEnvironmentWithOptionsFn>(loader, "CreateCoreWebView2EnvironmentWithOptions");
            const auto get_version =
                export_of<wv2::GetAvailableBrowserVersionStringFn>(loader, "GetAvailableCoreWebView2BrowserVersionString");
            if (create && get_version) {
                // A loader can load well and still find no runtime; asking for the version now
                // shows that early, while the own search can still step in.
                if (auto version = loader_version(get_version)) {
                    EngineRuntime runtime;
                    runtime.source_ = Source::Loader;
                    // The entry point stored below is an address inside this DLL, so the runtime
                    // must keep the module for as long as it may be called.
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
    if (const auto candidate = choose_runtime(MachineFacts())) {
        if (Module engine = load_by_path(candidate->dll)) {
            const auto create = export_of<wv2::CreateWebViewEnvironmentWithOptionsInternalFn>(
                engine, "CreateWebViewEnvironmentWithOptionsInternal");
            if (create) {
                EngineRuntime runtime;
                runtime.source_ = candidate->runtime_type == 1 ? Source::FixedVersion : Source::Installed;
                runtime.module_ = std::move(engine);
                runtime.module_path_ = candidate->dll;
                runtime.version_ = candidate->version;
                runtime.create_internal_ = create;
                // Kept because the engine's entry point wants it back as an argument in
                // create_environment().
                runtime.runtime_type_ = candidate->runtime_type;
                return runtime;
            }
        }
    }
    return fail(kNoRuntimeMessage);
}

Result<EngineRuntime> EngineRuntime::find() {
    // The loader is looked for beside the program's executable, whatever the current directory is.
    return find(path_from_utf8(executable_folder()).wstring());
}

HRESULT EngineRuntime::create_environment(const wchar_t* user_data_folder,
                                          wv2::ICoreWebView2EnvironmentOptions* options,
                                          wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const {
    // The loader's entry point goes first and gets the folder as it came. The null before it, the
    // place for a fixed runtime folder, leaves the choice of runtime to the loader.
    if (create_with_loader_) return create_with_loader_(nullptr, user_data_folder, options, handler);
    // A runtime that find() did not fill has neither entry point, and calling through null would
    // crash.
    if (!create_internal_) return E_UNEXPECTED;
    // The profile folder's overrides, which the loader would have applied itself.
    const std::wstring folder = chosen_user_data_folder(MachineFacts(), user_data_folder ? user_data_folder : L"");
    // An empty folder is passed on as null, which lets the engine take its default. The c_str()
    // pointer is valid during this call, as `folder` lives to the end of the function.
    return create_internal_(true, runtime_type_, folder.empty() ? nullptr : folder.c_str(), options, handler);
}

}  // namespace orv::shell::win32
