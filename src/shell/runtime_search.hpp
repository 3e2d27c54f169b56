// Which installed or fixed-version WebView2 runtime to start, and with which
// user data folder, decided the way Microsoft's loader decides it (measured
// layout by layout), from facts the backend reads: registry values, files,
// environment variables and policies. No system call here: the Win32 side
// reads the facts, this side only weighs them.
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

enum class RegistryHive { Machine, User };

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
std::optional<RuntimeChoice> choose_runtime(const RuntimeFacts& facts);

// The user data folder the runtime is given: WEBVIEW2_USER_DATA_FOLDER or the
// UserDataFolder policy when set, else the program's own (`own`, may be empty).
std::wstring chosen_user_data_folder(const RuntimeFacts& facts, const std::wstring& own);

// The numbers of a version text ("120.0.2210.91" -> 120, 0, 2210, 91); empty
// when any part is not a number.
std::vector<unsigned> version_numbers(std::wstring_view version);

}  // namespace orv::shell
