/*
 * Picks the engine DLL to load and the user data folder to go with it, weighing what RuntimeFacts
 * reports. choose_runtime tries the fixed-version override first; without one it walks the
 * channels in the order channels_to_search gives and stops at the first that yields a runtime,
 * asking registered_runtime before packaged_runtime. Both of these parse version text with
 * version_numbers, so that versions compare as numbers and malformed ones drop out. Nothing is
 * kept between calls.
 */
#include "shell/runtime_search.hpp"

#include <algorithm>

namespace orv::shell {

namespace {

// An override: the environment variable when set, else the policy, in HKLM
// then HKCU, for this executable's name then for every program ("*").
std::optional<std::wstring> override_value(const RuntimeFacts& facts, std::wstring_view variable,
                                           std::wstring_view policy) {
    // A variable that is set but empty counts as unset, so the policy still gets its say.
    if (auto value = facts.variable(variable); value && !value->empty()) return value;
    const std::wstring exe = facts.executable_name();
    for (const RegistryHive hive : {RegistryHive::Machine, RegistryHive::User}) {
        // The hive is the outer loop, so a "*" value in HKLM wins over a value for this very
        // executable in HKCU.
        for (const std::wstring_view name : {std::wstring_view(exe), std::wstring_view(L"*")}) {
            if (name.empty()) continue;
            if (auto value = facts.policy(hive, policy, name); value && !value->empty()) return value;
        }
    }
    return std::nullopt;
}

// Returns a view into the caller's text, which must outlive it; " 1\t" gives "1".
std::wstring_view trimmed(std::wstring_view text) {
    while (!text.empty() && (text.front() == L' ' || text.front() == L'\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == L' ' || text.back() == L'\t')) text.remove_suffix(1);
    return text;
}

bool is_one(const std::optional<std::wstring>& value) { return value && trimmed(*value) == L"1"; }

// Trailing separators go first, so that exactly one stands between folder and name: "C:\rt\" and
// "C:\rt" give the same path.
std::wstring join(std::wstring folder, std::wstring_view name) {
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    folder += L'\\';
    folder.append(name);
    return folder;
}

// "C:\x", "\\server\x" and "\x" name their own place; anything else is
// taken from the executable's folder.
bool is_relative(std::wstring_view path) {
    // The drive test looks only at the second character, so "C:x" is also left as it stands.
    if (path.size() >= 2 && path[1] == L':') return false;
    return path.empty() || (path.front() != L'\\' && path.front() != L'/');
}

// Trailing separators are dropped before the cut, or "C:\rt\120.0.2210.91\" would give an empty
// name instead of "120.0.2210.91". Text without a separator comes back whole.
std::wstring last_component(std::wstring folder) {
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    const std::size_t cut = folder.find_last_of(L"\\/");
    return cut == std::wstring::npos ? folder : folder.substr(cut + 1);
}

bool old_enough_to_refuse(const std::vector<unsigned>& numbers) {
    return std::lexicographical_compare(numbers.begin(), numbers.end(), std::begin(kOldestRuntime),
                                        std::end(kOldestRuntime));
}

// The channels to search, in order: those WEBVIEW2_RELEASE_CHANNELS (or its
// policy) lists, else all; least stable first when the search kind or the
// channel preference asks for it.
std::vector<RuntimeChannel> channels_to_search(const RuntimeFacts& facts) {
    std::vector<RuntimeChannel> channels;
    if (const auto listed = override_value(facts, L"WEBVIEW2_RELEASE_CHANNELS", L"ReleaseChannels")) {
        std::wstring_view rest = *listed;
        while (true) {
            // Without a further comma, find gives npos, which min turns into the end of the text;
            // the last item is then read like the others and ends the loop.
            const std::size_t comma = std::min(rest.find(L','), rest.size());
            const std::wstring_view item = trimmed(rest.substr(0, comma));
            // Only a lone digit from 0 to 4 gets through, which keeps the cast within the
            // enumerators. Items such as "5", "10", "beta" or an empty one are skipped without
            // spoiling the rest of the list.
            if (item.size() == 1 && item[0] >= L'0' && item[0] <= L'4') {
                const auto channel = static_cast<RuntimeChannel>(item[0] - L'0');
                if (std::find(channels.begin(), channels.end(), channel) == channels.end()) {
                    channels.push_back(channel);
                }
            }
            if (comma == rest.size()) break;
            rest.remove_prefix(comma + 1);
        }
    }
    // A list with no usable item, such as "7,x", ends up here too and searches every channel, as
    // if it were unset.
    if (channels.empty()) channels.assign(std::begin(kAllRuntimeChannels), std::end(kAllRuntimeChannels));
    // The search order follows stability, whatever order the list gave.
    std::sort(channels.begin(), channels.end());
    // Reversing relies on the sort just above: "0,3,1" becomes 0, 1, 3 and then 3, 1, 0, so Canary
    // is tried first.
    if (is_one(override_value(facts, L"WEBVIEW2_CHANNEL_SEARCH_KIND", L"ChannelSearchKind")) ||
        is_one(override_value(facts, L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"ReleaseChannelPreference"))) {
        std::reverse(channels.begin(), channels.end());
    }
    return channels;
}

// Microsoft's publisher id, the part of every family name its signing name gives.
constexpr std::wstring_view kRuntimePublisherId = L"8wekyb3d8bbwe";
constexpr std::wstring_view kRuntimePackagePrefix = L"Microsoft.WebView2Runtime.";

std::wstring_view channel_name(RuntimeChannel channel) {
    switch (channel) {
        case RuntimeChannel::Stable: return L"Stable";
        case RuntimeChannel::Beta: return L"Beta";
        case RuntimeChannel::Dev: return L"Dev";
        case RuntimeChannel::Canary: return L"Canary";
        case RuntimeChannel::Internal: return L"Internal";
    }
    return {};
}

// Package names and ids compare without regard to ASCII case.
bool same_name(std::wstring_view a, std::wstring_view b) {
    auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](wchar_t x, wchar_t y) {
               return lower(x) == lower(y);
           });
}

// A runtime package's version, when its full name is of the channel's family
// and an x64 package; nothing otherwise. The full name is
// Name_Version_Architecture_ResourceId_PublisherId (the resource id may be empty).
std::optional<std::wstring> x64_package_version(std::wstring_view full_name, RuntimeChannel channel) {
    std::vector<std::wstring_view> parts;
    while (true) {
        const std::size_t cut = std::min(full_name.find(L'_'), full_name.size());
        parts.push_back(full_name.substr(0, cut));
        if (cut == full_name.size()) break;
        full_name.remove_prefix(cut + 1);
    }
    // Empty parts are kept by the split, so
    // "Microsoft.WebView2Runtime.Stable_120.0.2210.91_x64__8wekyb3d8bbwe" still has five, the
    // fourth being empty.
    if (parts.size() != 5) return std::nullopt;
    const std::wstring name = std::wstring(kRuntimePackagePrefix) + std::wstring(channel_name(channel));
    if (!same_name(parts[0], name) || !same_name(parts[4], kRuntimePublisherId)) return std::nullopt;
    if (!same_name(parts[2], L"x64")) return std::nullopt;
    return std::wstring(parts[1]);
}

// The channel's registered runtime: its HKLM entry, else its HKCU entry.
std::optional<RuntimeChoice> registered_runtime(const RuntimeFacts& facts, RuntimeChannel channel) {
    for (const RegistryHive hive : {RegistryHive::Machine, RegistryHive::User}) {
        const auto folder = facts.registered_folder(hive, channel);
        if (!folder || folder->empty()) continue;
        std::wstring version = last_component(*folder);
        const std::vector<unsigned> numbers = version_numbers(version);
        // An entry that is malformed or too old is passed over, not final: a bad HKLM entry still
        // lets the HKCU one be tried.
        if (numbers.size() != 4 || old_enough_to_refuse(numbers)) continue;
        RuntimeChoice choice{join(*folder, kRuntimeEngineDll), std::move(version), 0};
        if (!facts.is_file(choice.dll)) continue;
        return choice;
    }
    return std::nullopt;
}

// The channel's packaged runtime to start, as choose_runtime describes it.
std::optional<RuntimeChoice> packaged_runtime(const RuntimeFacts& facts, RuntimeChannel channel) {
    std::optional<RuntimeChoice> best;
    std::vector<unsigned> best_numbers;
    for (const RuntimePackage& package : facts.runtime_packages(channel)) {
        if (package.folder.empty()) continue;
        auto version = x64_package_version(package.full_name, channel);
        if (!version) continue;
        const std::vector<unsigned> numbers = version_numbers(*version);
        if (numbers.size() != 4 || old_enough_to_refuse(numbers)) continue;
        // Vectors compare element by element, so 120.0.2210.100 beats 120.0.2210.91, which a text
        // comparison would order the other way. Of two equal versions the first listed stays.
        if (best && numbers <= best_numbers) continue;
        RuntimeChoice choice{join(package.folder, kRuntimeEngineDll), std::move(*version), 0};
        // Checked before best is replaced, so a newer package without its DLL cannot displace an
        // older complete one.
        if (!facts.is_file(choice.dll)) continue;
        best = std::move(choice);
        best_numbers = numbers;
    }
    return best;
}

}  // namespace

// Joins the same prefix, channel name and publisher id that x64_package_version checks in a full
// name; the two must stay in step.
std::wstring runtime_package_family(RuntimeChannel channel) {
    std::wstring family(kRuntimePackagePrefix);
    family += channel_name(channel);
    family += L'_';
    family += kRuntimePublisherId;
    return family;
}

std::wstring_view runtime_channel_guid(RuntimeChannel channel) {
    switch (channel) {
        case RuntimeChannel::Stable: return L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
        case RuntimeChannel::Beta: return L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}";
        case RuntimeChannel::Dev: return L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}";
        case RuntimeChannel::Canary: return L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}";
        case RuntimeChannel::Internal: return L"{BE59E8FD-089A-411B-A3B0-051D9E417818}";
    }
    return {};
}

std::wstring_view runtime_channel_label(RuntimeChannel channel) {
    switch (channel) {
        case RuntimeChannel::Stable: return L"";
        case RuntimeChannel::Beta: return L"beta";
        case RuntimeChannel::Dev: return L"dev";
        case RuntimeChannel::Canary: return L"canary";
        case RuntimeChannel::Internal: return L"internal";
    }
    return {};
}

std::optional<RuntimeChoice> choose_runtime(const RuntimeFacts& facts) {
    if (auto fixed = override_value(facts, L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"BrowserExecutableFolder")) {
        // A fixed-version runtime: that one or none, never an installed one instead.
        const std::wstring folder = is_relative(*fixed) ? join(facts.executable_folder(), *fixed) : *fixed;
        // The version starts empty because it is read from the DLL itself, not from the folder's
        // name, which need not be a version here.
        RuntimeChoice choice{join(folder, kRuntimeEngineDll), {}, 1};
        if (!facts.is_file(choice.dll)) return std::nullopt;
        auto version = facts.product_version(choice.dll);
        // The DLL alone is not enough: without version text there is no choice, and the installed
        // runtimes are still not consulted.
        if (!version || version->empty()) return std::nullopt;
        choice.version = std::move(*version);
        return choice;
    }
    // The first channel with a usable runtime ends the search, even when a later channel holds a
    // newer version.
    for (const RuntimeChannel channel : channels_to_search(facts)) {
        std::optional<RuntimeChoice> choice = registered_runtime(facts, channel);
        if (!choice) choice = packaged_runtime(facts, channel);
        if (!choice) continue;
        // Added only once the choice is made, since version_numbers rejects text such as
        // "121.0.2277.86 beta".
        if (channel != RuntimeChannel::Stable) {
            choice->version += L' ';
            choice->version += runtime_channel_label(channel);
        }
        return choice;
    }
    return std::nullopt;
}

// The override is returned as written; unlike the fixed-version folder, a relative one is not
// joined to the executable's folder here.
std::wstring chosen_user_data_folder(const RuntimeFacts& facts, const std::wstring& own) {
    if (auto folder = override_value(facts, L"WEBVIEW2_USER_DATA_FOLDER", L"UserDataFolder")) return *folder;
    return own;
}

std::vector<unsigned> version_numbers(std::wstring_view version) {
    std::vector<unsigned> numbers;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = std::min(version.find(L'.', start), version.size());
        const std::wstring_view part = version.substr(start, end - start);
        // Nine digits give at most 999999999, which fits a 32-bit unsigned, so the sum below
        // cannot overflow. An empty part, from empty text or from a leading, doubled or trailing
        // dot, rejects the whole text.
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

}  // namespace orv::shell
