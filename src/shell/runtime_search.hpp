// Which installed or fixed-version WebView2 runtime to start, and with which
// user data folder, decided the way Microsoft's loader decides it (measured
// layout by layout), from facts the backend reads: registry values, packaged
// runtimes, files, environment variables and policies. No system call here:
// the Win32 side reads the facts, this side only weighs them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::shell {

// The release channels, numbered as WEBVIEW2_RELEASE_CHANNELS numbers them.
enum class RuntimeChannel { Stable = 0, Beta = 1, Dev = 2, Canary = 3, Internal = 4 };
inline constexpr RuntimeChannel kAllRuntimeChannels[] = {RuntimeChannel::Stable, RuntimeChannel::Beta,
                                                          RuntimeChannel::Dev, RuntimeChannel::Canary,
                                                          RuntimeChannel::Internal};

// The channel's key under Software\Microsoft\EdgeUpdate\ClientState ("{F3017226-...}").
std::wstring_view runtime_channel_guid(RuntimeChannel channel);
// "beta", "dev", ...; empty for Stable.
std::wstring_view runtime_channel_label(RuntimeChannel channel);

// The package family of the channel's packaged (MSIX) runtime
// ("Microsoft.WebView2Runtime.Stable_8wekyb3d8bbwe").
std::wstring runtime_package_family(RuntimeChannel channel);

enum class RegistryHive { Machine, User };

// One package of a runtime's family, registered for the user: its full name
// ("Name_Version_Architecture_ResourceId_PublisherId") and the folder it is installed in.
struct RuntimePackage {
    std::wstring full_name;
    std::wstring folder;
};

// What the search asks about the machine.
class RuntimeFacts {
public:
    virtual ~RuntimeFacts() = default;
    // An environment variable; nothing when unset.
    virtual std::optional<std::wstring> variable(std::wstring_view name) const = 0;
    // Value `value_name` of Software\Policies\Microsoft\Edge\WebView2\<policy> in `hive`, as text
    // (a DWORD in decimal); nothing when absent.
    virtual std::optional<std::wstring> policy(RegistryHive hive, std::wstring_view policy,
                                               std::wstring_view value_name) const = 0;
    // The channel's EBWebView value in `hive` (32-bit view); nothing when absent.
    virtual std::optional<std::wstring> registered_folder(RegistryHive hive, RuntimeChannel channel) const = 0;
    // The packages of the channel's family (runtime_package_family) registered for the user, of
    // any architecture; empty when there are none or the system cannot tell.
    virtual std::vector<RuntimePackage> runtime_packages(RuntimeChannel channel) const = 0;
    virtual bool is_file(const std::wstring& path) const = 0;
    // The ProductVersion text of a DLL's version resource.
    virtual std::optional<std::wstring> product_version(const std::wstring& path) const = 0;
    // The running executable's folder and file name ("C:\Apps", "orvanel.exe").
    virtual std::wstring executable_folder() const = 0;
    virtual std::wstring executable_name() const = 0;
};

// The runtime to start.
struct RuntimeChoice {
    std::wstring dll;      // its EmbeddedBrowserWebView.dll
    std::wstring version;  // "121.0.2277.86", with " canary" (the channel) after it off the Stable channel
    int runtime_type = 0;  // 0 installed, 1 fixed-version
    bool operator==(const RuntimeChoice&) const = default;
};

// The engine DLL within a runtime's version folder.
inline constexpr const wchar_t* kRuntimeEngineDll = L"EBWebView\\x64\\EmbeddedBrowserWebView.dll";

// The oldest runtime the loader starts.
inline constexpr unsigned kOldestRuntime[] = {86, 0, 616, 0};

// The runtime the loader would start; nothing when it would find none.
//
// A fixed-version folder (variable or policy) is that runtime or none. Else
// each channel is searched in turn (their order and choice as the overrides
// say): its HKLM entry, its HKCU entry, then its packaged runtimes. The loader
// also searches packages, but where it places them could not be measured, so
// the place is chosen here: last within their channel. The loader's measured
// preference is the machine-wide installation over the user's own, even when
// older, and a package is registered for one user only, so it stands with the
// HKCU entry and after it; it never overtakes a channel searched earlier, since
// the channel order is what the administrator's overrides set. Of a family's
// packages only x64 ones count (this is a 64-bit program); the newest of those
// (its version read from the full name) at or above the version floor whose
// folder holds the engine DLL (EBWebView\x64\EmbeddedBrowserWebView.dll) is
// taken, and one without the DLL is skipped. As for a registry entry, the
// version carries the channel off Stable, and the runtime type is 0.
std::optional<RuntimeChoice> choose_runtime(const RuntimeFacts& facts);

// The user data folder the runtime is given: WEBVIEW2_USER_DATA_FOLDER or the
// UserDataFolder policy when set, else the program's own (`own`, may be empty).
std::wstring chosen_user_data_folder(const RuntimeFacts& facts, const std::wstring& own);

// The numbers of a version text ("120.0.2210.91" -> 120, 0, 2210, 91); empty
// when any part is not a number.
std::vector<unsigned> version_numbers(std::wstring_view version);

}  // namespace orv::shell
