// The runtime search against machine layouts given as data: each row is one
// layout Microsoft's loader was measured on, and what the loader started.
#include "shell/runtime_search.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

namespace orv::shell {
namespace {

constexpr RegistryHive HKLM = RegistryHive::Machine;
constexpr RegistryHive HKCU = RegistryHive::User;

// One registration. The last part of the folder is where an installed runtime's version comes
// from, so the folder name matters as much as the path.
struct Entry {
    RegistryHive hive;
    RuntimeChannel channel;
    std::wstring folder;
};
// The name is either a program's file name or *, and the value is kept as text even where the
// registry would hold a number.
struct Policy {
    RegistryHive hive;
    std::wstring policy;
    std::wstring name;
    std::wstring value;
};

// A machine: registered runtimes, the DLLs on disk (with their product
// versions), variables and policies. The program runs as C:\Apps\orvanel.exe.
struct Layout {
    std::vector<Entry> entries = {};
    // Paths are compared exactly, letter case included, so the search has to build the same
    // spelling as dll() below.
    std::map<std::wstring, std::wstring> dlls = {};  // path -> ProductVersion
    std::map<std::wstring, std::wstring> variables = {};
    std::vector<Policy> policies = {};
};

// Answers the search's questions from a Layout alone, so no row depends on the machine running the
// test. It holds no rules of its own: order, fall-backs and version checks are left to the code
// under test.
class LayoutFacts final : public RuntimeFacts {
public:
    // Only a reference is kept, so the layout must outlive this object. A temporary layout is fine
    // as long as the facts are used within the same full expression, as the user data folder test
    // does.
    explicit LayoutFacts(const Layout& layout) : layout_(layout) {}
    std::optional<std::wstring> variable(std::wstring_view name) const override {
        const auto it = layout_.variables.find(std::wstring(name));
        if (it == layout_.variables.end()) return std::nullopt;
        return it->second;
    }
    // Matches the name literally and gives * no special meaning. A policy set for * is therefore
    // found only when the search asks for * itself, and one for other.exe stays unseen by
    // orvanel.exe.
    std::optional<std::wstring> policy(RegistryHive hive, std::wstring_view policy,
                                       std::wstring_view name) const override {
        for (const Policy& p : layout_.policies) {
            if (p.hive == hive && p.policy == policy && p.name == name) return p.value;
        }
        return std::nullopt;
    }
    std::optional<std::wstring> registered_folder(RegistryHive hive, RuntimeChannel channel) const override {
        // The first entry for a hive and channel wins, so a second one for the same pair would
        // have no effect on a row.
        for (const Entry& e : layout_.entries) {
            if (e.hive == hive && e.channel == channel) return e.folder;
        }
        return std::nullopt;
    }
    // A registered folder counts as gone when its DLL is not in the map; that is how a row
    // describes a stale registration.
    bool is_file(const std::wstring& path) const override { return layout_.dlls.contains(path); }
    std::optional<std::wstring> product_version(const std::wstring& path) const override {
        const auto it = layout_.dlls.find(path);
        if (it == layout_.dlls.end()) return std::nullopt;
        return it->second;
    }
    // This is the base for a relative fixed folder: runtime becomes C:\Apps\runtime.
    std::wstring executable_folder() const override { return L"C:\\Apps"; }
    std::wstring executable_name() const override { return L"orvanel.exe"; }

private:
    const Layout& layout_;
};

// Stable is older than both kStableNewer (122) and kCanary (121). A search that simply took the
// highest version would therefore fail the rows that offer two runtimes and expect this one.
const std::wstring kStable = L"C:\\Edge\\Application\\120.0.2210.91";
const std::wstring kStableNewer = L"C:\\Users\\u\\Edge\\Application\\122.0.2365.52";
const std::wstring kCanary = L"C:\\Canary\\Application\\121.0.2277.86";
// The name holds no version, so the version expected for a fixed runtime can come only from its
// DLL.
const std::wstring kFixed = L"D:\\Fixed";

// Layouts and expected results both get their DLL path here, so the search must arrive at exactly
// this path, the x64 part included.
std::wstring dll(const std::wstring& folder) { return folder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"; }
std::map<std::wstring, std::wstring> dlls(std::initializer_list<std::wstring> folders) {
    std::map<std::wstring, std::wstring> out;
    // Every DLL gets the same product version, which matches none of the folder names. The
    // expected version thus shows its source: an installed kStable must report 120.0.2210.91 from
    // its folder, a fixed kFixed 109.0.1100.0 from its DLL.
    for (const auto& f : folders) out[dll(f)] = L"109.0.1100.0";
    return out;
}
// The version carries the channel as a suffix for all but Stable. The suffix follows the
// registration and not the folder: kCanary registered as Beta is expected as "121.0.2277.86 beta".
RuntimeChoice installed(const std::wstring& folder, const std::wstring& version) { return {dll(folder), version, 0}; }
// Differs from installed() in the last member, so a row also fails if the right DLL is chosen by
// the wrong route.
RuntimeChoice fixed(const std::wstring& folder, const std::wstring& version) { return {dll(folder), version, 1}; }

// The base for most override rows. Left alone it yields Stable, so a result of Canary proves that
// the override took effect.
const Layout kStableAndCanary{
    {{HKLM, RuntimeChannel::Stable, kStable}, {HKLM, RuntimeChannel::Canary, kCanary}}, dlls({kStable, kCanary})};

// Takes the layout by value and returns the changed copy, so shared layouts such as
// kStableAndCanary stay the same for the next row.
Layout with_variable(Layout layout, std::wstring name, std::wstring value) {
    layout.variables[std::move(name)] = std::move(value);
    return layout;
}
Layout with_policy(Layout layout, Policy policy) {
    layout.policies.push_back(std::move(policy));
    return layout;
}

// Attacks every choice the search makes: channels and their order, hives,
// skipped folders, the version floor, the overrides and their sources.
TEST(RuntimeSearch, ChoosesWhatTheLoaderChose) {
    const struct {
        const char* name;
        Layout layout;
        // An empty value means that no runtime may be chosen. That includes a fixed folder without
        // the DLL, even while Stable and Canary are installed.
        std::optional<RuntimeChoice> expected;
    } rows[] = {
        {"nothing installed", {}, std::nullopt},
        {"Stable at HKLM", {{{HKLM, RuntimeChannel::Stable, kStable}}, dlls({kStable})},
         installed(kStable, L"120.0.2210.91")},
        {"Stable at HKCU only", {{{HKCU, RuntimeChannel::Stable, kStable}}, dlls({kStable})},
         installed(kStable, L"120.0.2210.91")},
        {"Beta only", {{{HKLM, RuntimeChannel::Beta, kCanary}}, dlls({kCanary})},
         installed(kCanary, L"121.0.2277.86 beta")},
        {"Dev only", {{{HKCU, RuntimeChannel::Dev, kCanary}}, dlls({kCanary})},
         installed(kCanary, L"121.0.2277.86 dev")},
        {"Canary only", {{{HKCU, RuntimeChannel::Canary, kCanary}}, dlls({kCanary})},
         installed(kCanary, L"121.0.2277.86 canary")},
        {"Internal only", {{{HKLM, RuntimeChannel::Internal, kCanary}}, dlls({kCanary})},
         installed(kCanary, L"121.0.2277.86 internal")},
        {"Stable + Canary", kStableAndCanary, installed(kStable, L"120.0.2210.91")},
        {"search kind 1", with_variable(kStableAndCanary, L"WEBVIEW2_CHANNEL_SEARCH_KIND", L"1"),
         installed(kCanary, L"121.0.2277.86 canary")},
        {"search kind 0", with_variable(kStableAndCanary, L"WEBVIEW2_CHANNEL_SEARCH_KIND", L"0"),
         installed(kStable, L"120.0.2210.91")},
        {"preference 1", with_variable(kStableAndCanary, L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"1"),
         installed(kCanary, L"121.0.2277.86 canary")},
        {"channels 3", with_variable(kStableAndCanary, L"WEBVIEW2_RELEASE_CHANNELS", L"3"),
         installed(kCanary, L"121.0.2277.86 canary")},
        {"channels 3,0", with_variable(kStableAndCanary, L"WEBVIEW2_RELEASE_CHANNELS", L"3,0"),
         installed(kStable, L"120.0.2210.91")},
        {"policy search kind (DWORD, exe name)",
         with_policy(kStableAndCanary, {HKLM, L"ChannelSearchKind", L"orvanel.exe", L"1"}),
         installed(kCanary, L"121.0.2277.86 canary")},
        {"policy preference (HKCU, *)", with_policy(kStableAndCanary, {HKCU, L"ReleaseChannelPreference", L"*", L"1"}),
         installed(kCanary, L"121.0.2277.86 canary")},
        {"policy channels 3", with_policy(kStableAndCanary, {HKLM, L"ReleaseChannels", L"*", L"3"}),
         installed(kCanary, L"121.0.2277.86 canary")},
        {"policy for another program", with_policy(kStableAndCanary, {HKLM, L"ReleaseChannels", L"other.exe", L"3"}),
         installed(kStable, L"120.0.2210.91")},
        {"Stable only with channels 3",
         with_variable({{{HKLM, RuntimeChannel::Stable, kStable}}, dlls({kStable})}, L"WEBVIEW2_RELEASE_CHANNELS",
                       L"3"),
         std::nullopt},
        {"fixed folder without the DLL", with_variable(kStableAndCanary, L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", kFixed),
         std::nullopt},  // no DLL there: no runtime, and no fall-back to the installed ones
        {"fixed folder with a 109.0.1100.0 runtime",
         with_variable({{}, dlls({kFixed})}, L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", kFixed),
         fixed(kFixed, L"109.0.1100.0")},
        {"fixed folder, relative: the exe's folder",
         with_variable({{}, dlls({L"C:\\Apps\\runtime"})}, L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"runtime"),
         fixed(L"C:\\Apps\\runtime", L"109.0.1100.0")},
        {"policy folder for the exe name",
         with_policy({{}, dlls({kFixed})}, {HKLM, L"BrowserExecutableFolder", L"orvanel.exe", kFixed}),
         fixed(kFixed, L"109.0.1100.0")},
        {"policy folder for *", with_policy({{}, dlls({kFixed})}, {HKLM, L"BrowserExecutableFolder", L"*", kFixed}),
         fixed(kFixed, L"109.0.1100.0")},
        {"policy folder in HKCU",
         with_policy({{}, dlls({kFixed})}, {HKCU, L"BrowserExecutableFolder", L"orvanel.exe", kFixed}),
         fixed(kFixed, L"109.0.1100.0")},
        {"policy folder that does not exist",
         with_policy(kStableAndCanary, {HKLM, L"BrowserExecutableFolder", L"*", L"D:\\Gone"}), std::nullopt},
        {"Stable 86.0.616.0",
         {{{HKLM, RuntimeChannel::Stable, L"C:\\E\\86.0.616.0"}}, dlls({L"C:\\E\\86.0.616.0"})},
         installed(L"C:\\E\\86.0.616.0", L"86.0.616.0")},
        {"Stable 86.0.615.99",
         {{{HKLM, RuntimeChannel::Stable, L"C:\\E\\86.0.615.99"}}, dlls({L"C:\\E\\86.0.615.99"})}, std::nullopt},
        {"Stable 85.9.999.0", {{{HKLM, RuntimeChannel::Stable, L"C:\\E\\85.9.999.0"}}, dlls({L"C:\\E\\85.9.999.0"})},
         std::nullopt},
        {"Stable 80.0.361.0", {{{HKLM, RuntimeChannel::Stable, L"C:\\E\\80.0.361.0"}}, dlls({L"C:\\E\\80.0.361.0"})},
         std::nullopt},
        {"a folder not named as a version", {{{HKLM, RuntimeChannel::Stable, L"C:\\E\\beta"}}, dlls({L"C:\\E\\beta"})},
         std::nullopt},
        {"HKLM entry whose folder is gone, good HKCU entry",
         {{{HKLM, RuntimeChannel::Stable, kStable}, {HKCU, RuntimeChannel::Stable, kStableNewer}},
          dlls({kStableNewer})},
         installed(kStableNewer, L"122.0.2365.52")},
        {"Stable in both hives: HKLM's, though HKCU's is newer",
         {{{HKLM, RuntimeChannel::Stable, kStable}, {HKCU, RuntimeChannel::Stable, kStableNewer}},
          dlls({kStable, kStableNewer})},
         installed(kStable, L"120.0.2210.91")},
    };
    for (const auto& row : rows) {
        const LayoutFacts facts(row.layout);
        const auto chosen = choose_runtime(facts);
        // Presence is compared first, so a runtime found where none was expected, or the reverse,
        // is reported under the row's name. The values are compared only when both exist, since
        // reading an empty optional is undefined.
        EXPECT_EQ(chosen.has_value(), row.expected.has_value()) << row.name;
        if (chosen && row.expected) {
            EXPECT_EQ(*chosen, *row.expected) << row.name;
        }
    }
}

// Attacks the user data folder overrides: the variable, the policy, neither.
TEST(RuntimeSearch, UserDataFolderOverrides) {
    // The folder the program would use by itself. It must come back unchanged when nothing
    // overrides it, and give way entirely to a variable or policy, with nothing appended to their
    // value.
    const std::wstring own = L"C:\\Users\\u\\AppData\\Local\\com.orvan.app";
    EXPECT_EQ(chosen_user_data_folder(LayoutFacts({}), own), own);
    EXPECT_EQ(chosen_user_data_folder(LayoutFacts(with_variable({}, L"WEBVIEW2_USER_DATA_FOLDER", L"E:\\Data")), own),
              L"E:\\Data");
    EXPECT_EQ(chosen_user_data_folder(LayoutFacts(with_policy({}, {HKCU, L"UserDataFolder", L"*", L"F:\\D"})), own),
              L"F:\\D");
}

TEST(VersionNumbers, ReadsDottedNumbersOnly) {
    EXPECT_EQ(version_numbers(L"120.0.2210.91"), (std::vector<unsigned>{120, 0, 2210, 91}));
    EXPECT_EQ(version_numbers(L"7"), (std::vector<unsigned>{7}));
    EXPECT_TRUE(version_numbers(L"").empty());
    // A bad part spoils the whole text: 120.0.beta gives an empty list and not {120, 0}, so
    // callers never see half a version. Empty is also the answer for empty text, so the two cases
    // look alike.
    EXPECT_TRUE(version_numbers(L"120..1").empty());
    EXPECT_TRUE(version_numbers(L"120.0.beta").empty());
    EXPECT_TRUE(version_numbers(L"120.0.2210.91 ").empty());
    // 1234567890 would still fit a 32-bit unsigned, so the limit on a part is tighter than
    // overflow alone.
    EXPECT_TRUE(version_numbers(L"1234567890.1").empty());
}

}  // namespace
}  // namespace orv::shell
