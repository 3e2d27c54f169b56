// The runtime search against machine layouts given as data: each row is one
// layout Microsoft's loader was measured on, and what the loader started.
#include "shell/runtime_search.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

namespace orv::shell {
namespace {

// These are enum values, not Windows registry handles. Nothing here opens the registry, because
// LayoutFacts answers each question from a Layout held in memory.
constexpr RegistryHive HKLM = RegistryHive::Machine;
constexpr RegistryHive HKCU = RegistryHive::User;

// One runtime registration. The folder need not exist on the machine: a registration whose DLL is
// absent from Layout::dlls stands for one whose folder is gone. A second entry with the same hive
// and channel would never be seen, since registered_folder returns the first match.
struct Entry {
    RegistryHive hive;
    RuntimeChannel channel;
    // The last part of this path matters, because the rows expect an installed runtime's version
    // to come from it: kStable ends in 120.0.2210.91 and that is the version expected.
    std::wstring folder;
};
// One policy value. It is held as text even where a row's label says DWORD, and its name is either
// a program's file name or "*".
struct Policy {
    RegistryHive hive;
    std::wstring policy;
    std::wstring name;
    std::wstring value;
};

// A machine: registered runtimes, the DLLs on disk (with their product
// versions), variables, policies and the user's runtime packages. The program
// runs as C:\Apps\orvanel.exe.
struct Layout {
    // Rows fill these members by position, so their order is part of every table: {{},
    // dlls({kFixed})} means no registrations and one DLL on disk.
    std::vector<Entry> entries = {};
    // Paths are compared as exact text, including case and separators, so a key must be spelled
    // just as the search builds it.
    std::map<std::wstring, std::wstring> dlls = {};  // path -> ProductVersion
    std::map<std::wstring, std::wstring> variables = {};
    std::vector<Policy> policies = {};
    // The order within a channel's list is kept when the search asks for it, which lets a row put
    // the newest package anywhere in the list.
    std::map<RuntimeChannel, std::vector<RuntimePackage>> packages = {};
};

// Stands in for the machine while the search runs, so that a row's result depends on its Layout
// and on the fixed program folder and name below.
class LayoutFacts final : public RuntimeFacts {
public:
    // Keeps a reference and copies nothing, so the layout must outlive this object. A temporary
    // layout works only while both are used within one full expression, as in
    // UserDataFolderOverrides.
    explicit LayoutFacts(const Layout& layout) : layout_(layout) {}
    std::optional<std::wstring> variable(std::wstring_view name) const override {
        // The map has no lookup by string view, so the name is turned into a string first.
        const auto it = layout_.variables.find(std::wstring(name));
        // A variable that is not set gives no value, which stays distinct from one set to an empty
        // string.
        if (it == layout_.variables.end()) return std::nullopt;
        return it->second;
    }
    std::optional<std::wstring> policy(RegistryHive hive, std::wstring_view policy,
                                       std::wstring_view name) const override {
        for (const Policy& p : layout_.policies) {
            // All three parts must match exactly. "*" is an ordinary name here and not a wildcard,
            // so a policy stored under "*" is found only when the search asks for "*" itself.
            if (p.hive == hive && p.policy == policy && p.name == name) return p.value;
        }
        return std::nullopt;
    }
    std::optional<std::wstring> registered_folder(RegistryHive hive, RuntimeChannel channel) const override {
        for (const Entry& e : layout_.entries) {
            // The first match wins, whether or not its folder holds a DLL. Judging the folder is
            // left to the search.
            if (e.hive == hive && e.channel == channel) return e.folder;
        }
        return std::nullopt;
    }
    std::vector<RuntimePackage> runtime_packages(RuntimeChannel channel) const override {
        const auto it = layout_.packages.find(channel);
        if (it == layout_.packages.end()) return {};
        return it->second;
    }
    // Only the listed DLLs count as files. A folder's path gives false even when a DLL lies below
    // it.
    bool is_file(const std::wstring& path) const override { return layout_.dlls.contains(path); }
    // The version written in the DLL, as opposed to the one in its folder's name. The fixed folder
    // rows expect this one.
    std::optional<std::wstring> product_version(const std::wstring& path) const override {
        const auto it = layout_.dlls.find(path);
        if (it == layout_.dlls.end()) return std::nullopt;
        return it->second;
    }
    // There is no trailing backslash. The relative folder "runtime" is expected to become
    // C:\Apps\runtime.
    std::wstring executable_folder() const override { return L"C:\\Apps"; }
    // Policy rows meant for this program must use this same spelling; the row for other.exe relies
    // on being different from it.
    std::wstring executable_name() const override { return L"orvanel.exe"; }

private:
    const Layout& layout_;
};

// Each of the three installed folders ends in a different version, so the version in a result also
// shows which folder was chosen.
const std::wstring kStable = L"C:\\Edge\\Application\\120.0.2210.91";
const std::wstring kStableNewer = L"C:\\Users\\u\\Edge\\Application\\122.0.2365.52";
// The Beta, Dev and Internal rows use this folder too. The channel comes from the registration, so
// the path's wording has no say in the expected result.
const std::wstring kCanary = L"C:\\Canary\\Application\\121.0.2277.86";
// Its name is no version, so the version expected for it can only come from the DLL.
const std::wstring kFixed = L"D:\\Fixed";

// Builds the DLL path both for the disk and for the expected result. If the search looked under
// another subfolder, the rows that expect a runtime would fail, but those that expect none would
// still pass.
std::wstring dll(const std::wstring& folder) { return folder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"; }
std::map<std::wstring, std::wstring> dlls(std::initializer_list<std::wstring> folders) {
    std::map<std::wstring, std::wstring> out;
    // Every DLL gets the same version, which no folder or package in the tables carries. A result
    // of 109.0.1100.0 therefore shows that the version was read from the DLL, and 120.0.2210.91
    // that it came from the folder's name.
    for (const auto& f : folders) out[dll(f)] = L"109.0.1100.0";
    return out;
}
// The version is the whole expected text, including a channel suffix where there is one:
// "121.0.2277.86 beta" for Beta, but a bare number for Stable.
RuntimeChoice installed(const std::wstring& folder, const std::wstring& version) { return {dll(folder), version, 0}; }
// Differs from installed() in the last value, so the expected result also records that the runtime
// came from a fixed folder.
RuntimeChoice fixed(const std::wstring& folder, const std::wstring& version) { return {dll(folder), version, 1}; }

// Both registrations are in the same hive, so only the channel can decide between them. Stable
// wins by default, and a result of Canary shows that an override took effect. This must stay below
// the folder constants, which have to be initialised first.
const Layout kStableAndCanary{
    {{HKLM, RuntimeChannel::Stable, kStable}, {HKLM, RuntimeChannel::Canary, kCanary}}, dlls({kStable, kCanary})};

// Works on its own copy, so the shared base layouts stay unchanged and calls can be nested.
// Setting the same name again replaces the earlier value.
Layout with_variable(Layout layout, std::wstring name, std::wstring value) {
    layout.variables[std::move(name)] = std::move(value);
    return layout;
}
Layout with_policy(Layout layout, Policy policy) {
    // Appends, unlike with_variable: if the same hive, policy and name were added twice, the
    // lookup would still return the first.
    layout.policies.push_back(std::move(policy));
    return layout;
}

// A runtime package as the system lists it: "<family name>_<version>_<arch>__<publisher id>",
// installed under WindowsApps in a folder of that name.
RuntimePackage package(RuntimeChannel channel, const std::wstring& version, const std::wstring& arch = L"x64",
                       const std::wstring& publisher = L"8wekyb3d8bbwe") {
    // Takes the name from the code under test and keeps what stands before the first underscore.
    // The publisher comes from the argument instead, so a row can pair a genuine name with another
    // publisher.
    const std::wstring family = runtime_package_family(channel);
    const std::wstring name = family.substr(0, family.find(L'_'));
    // The double underscore leaves an empty fourth part.
    // Microsoft.WebView2Runtime.Stable_123.0.2420.65_x64__8wekyb3d8bbwe splits into five parts:
    // name, version, architecture, nothing, publisher.
    const std::wstring full = name + L"_" + version + L"_" + arch + L"__" + publisher;
    return {full, L"C:\\Program Files\\WindowsApps\\" + full};
}
// The layout with these packages registered, each with its engine DLL unless `with_dll` is false.
Layout with_packages(Layout layout, RuntimeChannel channel, std::vector<RuntimePackage> packages,
                     bool with_dll = true) {
    for (RuntimePackage& p : packages) {
        // Must come before the move below, which empties the folder this line reads. Without the
        // DLL the package is still listed, so the search has to notice for itself that it cannot
        // be used.
        if (with_dll) layout.dlls[dll(p.folder)] = L"109.0.1100.0";
        // Adds to the channel's list, so nested calls build up. One row nests a 125 package
        // without its DLL inside a call that adds 123 with one.
        layout.packages[channel].push_back(std::move(p));
    }
    return layout;
}
// Newer than kStable (123 against 120), so a row in which the registration still wins shows that
// place in the search outweighs version. It is built before main, so runtime_package_family must
// not depend on another source file's globals being initialised already.
const RuntimePackage kStablePackage = package(RuntimeChannel::Stable, L"123.0.2420.65");
const RuntimePackage kCanaryPackage = package(RuntimeChannel::Canary, L"124.0.2450.2");

// One layout and the runtime chosen on it (nothing: none).
struct Row {
    // Printed when a check fails, and the only thing that tells which row it was.
    const char* name;
    Layout layout;
    // No value is a firm expectation that the search gives up, even when the layout holds a
    // runtime it might have fallen back to.
    std::optional<RuntimeChoice> expected;
};
// Declared here because the tests call it above its definition.
void check_row(const Row& row);

// Attacks every choice the search makes: channels and their order, hives,
// skipped folders, the version floor, the overrides and their sources.
TEST(RuntimeSearch, ChoosesWhatTheLoaderChose) {
    const Row rows[] = {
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
    // A failing row does not stop the loop, so one run reports every row that is wrong.
    for (const auto& row : rows) check_row(row);
}

// Attacks the packaged runtimes: where they stand in the search (after both
// hives of their channel, before the next channel, under the channel
// overrides), the version floor, a package folder without the DLL, packages of
// another architecture or publisher, several versions, the fixed folder's
// precedence.
TEST(RuntimeSearch, WeighsPackagedRuntimes) {
    using enum RuntimeChannel;
    // The registration is in the user's hive, which is searched after the machine's. A package
    // that loses to it therefore comes after both hives.
    const Layout stable_at_hkcu{{{HKCU, Stable, kStable}}, dlls({kStable})};
    // Versions have to be compared as numbers: among 122, 123 and 99 the 123 package must win,
    // though as text "99" would sort last. It is listed in the middle, so taking the first or the
    // last would fail. Architecture is weighed before version, since an x86 125 loses to an x64
    // 123. A package that cannot be used is passed over, first for an older one of its channel and
    // then for the next channel.
    const Row rows[] = {
        {"packaged Stable only", with_packages({}, Stable, {kStablePackage}),
         installed(kStablePackage.folder, L"123.0.2420.65")},
        {"packaged Canary only: the channel in the version", with_packages({}, Canary, {kCanaryPackage}),
         installed(kCanaryPackage.folder, L"124.0.2450.2 canary")},
        {"packaged Beta only", with_packages({}, Beta, {package(Beta, L"121.0.2277.86")}),
         installed(package(Beta, L"121.0.2277.86").folder, L"121.0.2277.86 beta")},
        {"HKLM entry + package of its channel: the entry, though the package is newer",
         with_packages({{{HKLM, Stable, kStable}}, dlls({kStable})}, Stable, {kStablePackage}),
         installed(kStable, L"120.0.2210.91")},
        {"HKCU entry + package of its channel: the entry", with_packages(stable_at_hkcu, Stable, {kStablePackage}),
         installed(kStable, L"120.0.2210.91")},
        {"registered folder gone + package of its channel: the package",
         with_packages({{{HKLM, Stable, kStable}}, {}}, Stable, {kStablePackage}),
         installed(kStablePackage.folder, L"123.0.2420.65")},
        {"Stable entry + Canary package: Stable", with_packages(stable_at_hkcu, Canary, {kCanaryPackage}),
         installed(kStable, L"120.0.2210.91")},
        {"Canary entry + Stable package: the package, its channel first",
         with_packages({{{HKLM, Canary, kCanary}}, dlls({kCanary})}, Stable, {kStablePackage}),
         installed(kStablePackage.folder, L"123.0.2420.65")},
        {"Stable entry + Canary package, channels 3",
         with_variable(with_packages(stable_at_hkcu, Canary, {kCanaryPackage}), L"WEBVIEW2_RELEASE_CHANNELS", L"3"),
         installed(kCanaryPackage.folder, L"124.0.2450.2 canary")},
        {"Stable entry + Canary package, search kind 1",
         with_variable(with_packages(stable_at_hkcu, Canary, {kCanaryPackage}), L"WEBVIEW2_CHANNEL_SEARCH_KIND", L"1"),
         installed(kCanaryPackage.folder, L"124.0.2450.2 canary")},
        {"Stable package only, channels 3",
         with_variable(with_packages({}, Stable, {kStablePackage}), L"WEBVIEW2_RELEASE_CHANNELS", L"3"),
         std::nullopt},
        {"packaged 86.0.615.99: too old", with_packages({}, Stable, {package(Stable, L"86.0.615.99")}),
         std::nullopt},
        {"packaged 86.0.616.0: the oldest taken", with_packages({}, Stable, {package(Stable, L"86.0.616.0")}),
         installed(package(Stable, L"86.0.616.0").folder, L"86.0.616.0")},
        {"package folder without the DLL", with_packages({}, Stable, {kStablePackage}, false), std::nullopt},
        {"package without the DLL, then the next channel's entry",
         with_packages({{{HKLM, Beta, kCanary}}, dlls({kCanary})}, Stable, {kStablePackage}, false),
         installed(kCanary, L"121.0.2277.86 beta")},
        {"x86, arm64 and neutral packages: ignored",
         with_packages({}, Stable,
                       {package(Stable, L"123.0.2420.65", L"x86"), package(Stable, L"123.0.2420.65", L"arm64"),
                        package(Stable, L"123.0.2420.65", L"neutral")}),
         std::nullopt},
        {"a newer x86 package beside an x64 one: the x64",
         with_packages({}, Stable, {package(Stable, L"125.0.2535.51", L"x86"), kStablePackage}),
         installed(kStablePackage.folder, L"123.0.2420.65")},
        {"two x64 packages: the newer, whichever is listed first",
         with_packages({}, Stable, {package(Stable, L"122.0.2365.52"), kStablePackage, package(Stable, L"99.0.1.0")}),
         installed(kStablePackage.folder, L"123.0.2420.65")},
        {"the newer x64 package without the DLL: the older one",
         with_packages(with_packages({}, Stable, {package(Stable, L"125.0.2535.51")}, false), Stable,
                       {kStablePackage}),
         installed(kStablePackage.folder, L"123.0.2420.65")},
        {"another publisher's package of the name", with_packages({}, Stable, {package(Stable, L"123.0.2420.65", L"x64",
                                                                                        L"abcdefghjkmnp")}),
         std::nullopt},
        {"a full name not in five parts",
         with_packages({}, Stable, {{L"Microsoft.WebView2Runtime.Stable_123.0.2420.65_x64_8wekyb3d8bbwe",
                                     L"C:\\Program Files\\WindowsApps\\odd"}}),
         std::nullopt},
        {"a package version not of four numbers", with_packages({}, Stable, {package(Stable, L"123.0.2420")}),
         std::nullopt},
        {"fixed folder without the DLL + package: no runtime",
         with_variable(with_packages({}, Stable, {kStablePackage}), L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", kFixed),
         std::nullopt},
    };
    for (const auto& row : rows) check_row(row);
}

// package() takes its names from the function tested here, so rows built with it would not notice
// a wrong name. These literals pin the names down.
TEST(RuntimeSearch, PackageFamilies) {
    EXPECT_EQ(runtime_package_family(RuntimeChannel::Stable), L"Microsoft.WebView2Runtime.Stable_8wekyb3d8bbwe");
    EXPECT_EQ(runtime_package_family(RuntimeChannel::Beta), L"Microsoft.WebView2Runtime.Beta_8wekyb3d8bbwe");
    EXPECT_EQ(runtime_package_family(RuntimeChannel::Dev), L"Microsoft.WebView2Runtime.Dev_8wekyb3d8bbwe");
    EXPECT_EQ(runtime_package_family(RuntimeChannel::Canary), L"Microsoft.WebView2Runtime.Canary_8wekyb3d8bbwe");
    EXPECT_EQ(runtime_package_family(RuntimeChannel::Internal), L"Microsoft.WebView2Runtime.Internal_8wekyb3d8bbwe");
}

void check_row(const Row& row) {
    const LayoutFacts facts(row.layout);
    // Runs the whole search on this row's layout alone; no state passes from one row to the next.
    const auto chosen = choose_runtime(facts);
    EXPECT_EQ(chosen.has_value(), row.expected.has_value()) << row.name;
    // The check above does not stop on a mismatch, so both sides must be known to hold a value
    // before they are dereferenced.
    if (chosen && row.expected) {
        EXPECT_EQ(*chosen, *row.expected) << row.name;
    }
}

// Attacks the user data folder overrides: the variable, the policy, neither.
TEST(RuntimeSearch, UserDataFolderOverrides) {
    // The folder the caller proposes. It must come back unchanged when neither a variable nor a
    // policy names another.
    const std::wstring own = L"C:\\Users\\u\\AppData\\Local\\com.orvan.app";
    EXPECT_EQ(chosen_user_data_folder(LayoutFacts({}), own), own);
    // An override replaces the proposed path as a whole; nothing of the program's own folder is
    // appended to E:\Data.
    EXPECT_EQ(chosen_user_data_folder(LayoutFacts(with_variable({}, L"WEBVIEW2_USER_DATA_FOLDER", L"E:\\Data")), own),
              L"E:\\Data");
    // The policy is stored in the user's hive under "*", so it is found only if the search goes on
    // to that hive and that name.
    EXPECT_EQ(chosen_user_data_folder(LayoutFacts(with_policy({}, {HKCU, L"UserDataFolder", L"*", L"F:\\D"})), own),
              L"F:\\D");
}

// An empty result means "not a version". Reading is all or nothing: "120.0.beta" gives nothing at
// all, not the 120 and 0 before the bad part.
TEST(VersionNumbers, ReadsDottedNumbersOnly) {
    EXPECT_EQ(version_numbers(L"120.0.2210.91"), (std::vector<unsigned>{120, 0, 2210, 91}));
    // The reader accepts any count of parts it is given here, even one. The demand for four
    // numbers in a package's version, which refuses 123.0.2420 in the table above, is a separate
    // rule.
    EXPECT_EQ(version_numbers(L"7"), (std::vector<unsigned>{7}));
    EXPECT_TRUE(version_numbers(L"").empty());
    EXPECT_TRUE(version_numbers(L"120..1").empty());
    EXPECT_TRUE(version_numbers(L"120.0.beta").empty());
    // Even a single trailing space spoils the whole text, so callers must pass the version with
    // nothing around it.
    EXPECT_TRUE(version_numbers(L"120.0.2210.91 ").empty());
    // The first part has ten digits and is refused, although 1234567890 would still fit in a
    // 32-bit unsigned number. The limit therefore lies below the point of overflow.
    EXPECT_TRUE(version_numbers(L"1234567890.1").empty());
}

}  // namespace
}  // namespace orv::shell
