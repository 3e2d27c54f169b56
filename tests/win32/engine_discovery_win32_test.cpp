// The WebView2 binding on a machine without the loader DLL: this program's
// folder has none, so the runtime is found (or not) by our own discovery.
// Each test lays out runtime folders made of the fake runtime DLL and points
// the prefix's registry entries, policies or variables at them.
#include <gtest/gtest.h>

#include <objbase.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/executable_folder.hpp"
#include "base/paths.hpp"
#include "base/wide_win32.hpp"
#include "shell/win32/backend_win32.hpp"
#include "shell/win32/engine_environment_win32.hpp"
#include "shell/win32/engine_runtime_win32.hpp"
#include "shell/win32/engine_view_win32.hpp"
#include "tests/win32/fake_runtime_win32.hpp"

namespace orv::shell::win32 {
namespace {

using namespace win32::testing;
namespace fs = std::filesystem;

constexpr const char* kIdentifier = "com.orvan.discoverytest";
constexpr const wchar_t* kVariables[] = {L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"WEBVIEW2_USER_DATA_FOLDER",
                                         L"WEBVIEW2_RELEASE_CHANNELS", L"WEBVIEW2_CHANNEL_SEARCH_KIND",
                                         L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE"};
constexpr const char* kCreateCall = "Runtime.CreateWebViewEnvironmentWithOptionsInternal";

std::wstring engine_dll(const fs::path& folder) {
    return (folder / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll").wstring();
}

class DiscoveryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

    void SetUp() override {
        ASSERT_NE(window.get(), nullptr) << "the test window could not be made: error " << window.error();
        ASSERT_FALSE(fs::exists(path_from_utf8(executable_folder()) / "WebView2Loader.dll"))
            << "this test must run without the loader beside it";
        remove_registration();
        clear_variables();
    }
    void TearDown() override {
        view.reset();
        app.reset();
        pump_pending();
        remove_registration();
        clear_variables();
    }
    static void clear_variables() {
        for (const wchar_t* name : kVariables) ::SetEnvironmentVariableW(name, nullptr);
    }

    void make_app() {
        AppContext context;
        context.identifier = kIdentifier;
        context.assets = embedded_assets();
        auto built = Builder{}.build(std::move(context));
        ASSERT_TRUE(built) << built.error().message;
        app = std::move(*built);
    }

    // Creates a view; the error when it failed. `at_once` tells whether the
    // answer came before create_engine_view returned.
    Result<> create(bool* at_once = nullptr, const std::function<void()>& before_answers = {}) {
        std::optional<Result<std::unique_ptr<EngineView>>> outcome;
        EngineViewConfig config;
        config.parent = window.get();
        config.window_label = "main";
        config.url = "https://app.orvan.test/dashboard";
        create_engine_view(app->impl(), std::move(config),
                           [&](Result<std::unique_ptr<EngineView>> made) { outcome = std::move(made); });
        if (at_once) *at_once = outcome.has_value();
        if (before_answers) before_answers();
        if (!pump_until([&] { return outcome.has_value(); })) return fail("the view never became ready");
        if (!*outcome) return fail(outcome->error().message);
        view = std::move(**outcome);
        return {};
    }

    TestWindow window{400, 300};
    std::unique_ptr<Application> app;
    std::unique_ptr<EngineView> view;
};

// Attacks the missing-runtime path: no loader, nothing installed: the check
// says so, and creation fails at once with the fixed message.
TEST_F(DiscoveryTest, NoRuntimeAnywhere) {
    EXPECT_FALSE(engine_runtime_available());
    make_app();
    bool at_once = false;
    const auto made = create(&at_once);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().message, "Could not find the webview runtime, make sure it is installed");
    EXPECT_TRUE(at_once);
}

// Attacks the registry discovery: the Evergreen runtime's entry (32-bit view)
// names the versioned folder; its engine DLL's own entry point makes the
// environment for an installed runtime (type 0, checking for a running
// instance) with our profile folder and options.
TEST_F(DiscoveryTest, InstalledRuntimeFoundThroughTheRegistry) {
    const fs::path folder = lay_out_runtime("Application\\120.0.2210.91");
    register_runtime(folder);
    FakeRuntime fake;
    ASSERT_TRUE(fake.load((folder / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll").wstring()));
    fake.clear_log();

    EXPECT_TRUE(engine_runtime_available());
    auto runtime = EngineRuntime::find();
    ASSERT_TRUE(runtime) << runtime.error().message;
    EXPECT_EQ(runtime->source(), EngineRuntime::Source::Installed);
    EXPECT_EQ(runtime->version(), L"120.0.2210.91");

    make_app();
    const auto made = create();
    ASSERT_TRUE(made) << made.error().message;
    const auto calls = fake.logged_starting("Runtime.CreateWebViewEnvironmentWithOptionsInternal");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].rfind("Runtime.CreateWebViewEnvironmentWithOptionsInternal check=1 type=0 data=", 0), 0u)
        << calls[0];
    EXPECT_NE(calls[0].find(std::string("\\") + kIdentifier), std::string::npos) << calls[0];
    EXPECT_TRUE(fake.logged("Options.TargetCompatibleBrowserVersion 145.0.3800.47"));
    EXPECT_TRUE(fake.logged("WebView.Navigate https://app.orvan.test/dashboard"));
    EXPECT_TRUE(fake.logged_starting("Loader.").empty());
}

// Attacks what discovery refuses: an entry whose folder has no engine DLL, a
// folder not named as a version, and runtimes older than the loader starts.
TEST_F(DiscoveryTest, RegisteredButUnusable) {
    const struct {
        const char* folder;
        bool with_dll;
    } cases[] = {
        {"Application\\120.0.2210.91-nodll", false},
        {"Application\\beta", true},
        {"Application\\86.0.615.99", true},
        {"Application\\80.0.361.0", true},
    };
    for (const auto& c : cases) {
        register_runtime(lay_out_runtime(c.folder, c.with_dll));
        EXPECT_FALSE(engine_runtime_available()) << c.folder;
        remove_registration();
    }
}

// Attacks the Win32 side of the search, one measured layout a row: every
// channel's key in both hives, the variables and the policies (text and
// DWORD, for this program's name and for "*"), a relative fixed folder.
TEST_F(DiscoveryTest, LayoutsAsTheLoaderFoundThem) {
    const fs::path stable = lay_out_runtime("Stable\\120.0.2210.91");
    const fs::path stable_user = lay_out_runtime("StableUser\\122.0.2365.52");
    const fs::path canary = lay_out_runtime("Canary\\121.0.2277.86");
    const fs::path oldest = lay_out_runtime("Oldest\\86.0.616.0");
    const fs::path gone = fs::temp_directory_path() / "orv-runtimes" / "Gone" / "123.0.2420.65";
    const std::wstring exe = fs::path(path_from_utf8(executable_folder())).wstring();
    const std::wstring exe_name = L"engine_discovery_win32_test.exe";
    auto stable_and_canary = [&] {
        register_runtime(stable, HKEY_LOCAL_MACHINE);
        register_runtime(canary, HKEY_CURRENT_USER, RuntimeChannel::Canary);
    };
    auto variable = [](const wchar_t* name, const wchar_t* value) { ::SetEnvironmentVariableW(name, value); };
    const struct {
        const char* layout;
        std::function<void()> set_up;
        std::wstring version;  // empty: no runtime
        std::wstring dll;
        EngineRuntime::Source source = EngineRuntime::Source::Installed;
    } rows[] = {
        {"Beta only", [&] { register_runtime(canary, HKEY_LOCAL_MACHINE, RuntimeChannel::Beta); },
         L"121.0.2277.86 beta", engine_dll(canary)},
        {"Dev only", [&] { register_runtime(canary, HKEY_CURRENT_USER, RuntimeChannel::Dev); }, L"121.0.2277.86 dev",
         engine_dll(canary)},
        {"Canary only", [&] { register_runtime(canary, HKEY_LOCAL_MACHINE, RuntimeChannel::Canary); },
         L"121.0.2277.86 canary", engine_dll(canary)},
        {"Stable + Canary", stable_and_canary, L"120.0.2210.91", engine_dll(stable)},
        {"search kind 1",
         [&] {
             stable_and_canary();
             variable(L"WEBVIEW2_CHANNEL_SEARCH_KIND", L"1");
         },
         L"121.0.2277.86 canary", engine_dll(canary)},
        {"preference 1",
         [&] {
             stable_and_canary();
             variable(L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"1");
         },
         L"121.0.2277.86 canary", engine_dll(canary)},
        {"channels 3",
         [&] {
             stable_and_canary();
             variable(L"WEBVIEW2_RELEASE_CHANNELS", L"3");
         },
         L"121.0.2277.86 canary", engine_dll(canary)},
        {"policy ChannelSearchKind (DWORD) for this program",
         [&] {
             stable_and_canary();
             set_policy(HKEY_LOCAL_MACHINE, L"ChannelSearchKind", exe_name, L"", 1);
         },
         L"121.0.2277.86 canary", engine_dll(canary)},
        {"policy ReleaseChannelPreference (DWORD) in HKCU for *",
         [&] {
             stable_and_canary();
             set_policy(HKEY_CURRENT_USER, L"ReleaseChannelPreference", L"*", L"", 1);
         },
         L"121.0.2277.86 canary", engine_dll(canary)},
        {"policy ReleaseChannels 3",
         [&] {
             stable_and_canary();
             set_policy(HKEY_LOCAL_MACHINE, L"ReleaseChannels", L"*", L"3");
         },
         L"121.0.2277.86 canary", engine_dll(canary)},
        {"Stable only with channels 3",
         [&] {
             register_runtime(stable, HKEY_LOCAL_MACHINE);
             variable(L"WEBVIEW2_RELEASE_CHANNELS", L"3");
         },
         L"", L""},
        {"Stable in both hives: HKLM's though HKCU's is newer",
         [&] {
             register_runtime(stable, HKEY_LOCAL_MACHINE);
             register_runtime(stable_user, HKEY_CURRENT_USER);
         },
         L"120.0.2210.91", engine_dll(stable)},
        {"HKLM entry whose folder is gone, good HKCU entry",
         [&] {
             register_runtime(gone, HKEY_LOCAL_MACHINE);
             register_runtime(stable_user, HKEY_CURRENT_USER);
         },
         L"122.0.2365.52", engine_dll(stable_user)},
        {"Stable 86.0.616.0", [&] { register_runtime(oldest, HKEY_LOCAL_MACHINE); }, L"86.0.616.0",
         engine_dll(oldest)},
        {"policy BrowserExecutableFolder for this program",
         [&] {
             stable_and_canary();
             set_policy(HKEY_LOCAL_MACHINE, L"BrowserExecutableFolder", exe_name, stable_user.wstring());
         },
         L"121.0.2277.86", engine_dll(stable_user), EngineRuntime::Source::FixedVersion},
        {"policy BrowserExecutableFolder in HKCU for *",
         [&] { set_policy(HKEY_CURRENT_USER, L"BrowserExecutableFolder", L"*", canary.wstring()); },
         L"121.0.2277.86", engine_dll(canary), EngineRuntime::Source::FixedVersion},
        {"policy folder that does not exist",
         [&] {
             stable_and_canary();
             set_policy(HKEY_LOCAL_MACHINE, L"BrowserExecutableFolder", L"*", gone.wstring());
         },
         L"", L""},
        {"fixed folder, relative: the exe's, not the current folder's",
         [&] {
             variable(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"orv-relative-runtime");
             fs::current_path(stable.parent_path());
         },
         L"121.0.2277.86", exe + L"\\orv-relative-runtime\\EBWebView\\x64\\EmbeddedBrowserWebView.dll",
         EngineRuntime::Source::FixedVersion},
    };
    // One runtime folder beside the program and one in the current folder, both
    // named as the relative variable names them.
    const fs::path beside = fs::path(exe) / "orv-relative-runtime";
    fs::create_directories(beside / "EBWebView" / "x64");
    fs::copy_file(path_from_utf8(ORV_FAKE_RUNTIME_DLL), beside / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll",
                  fs::copy_options::overwrite_existing);
    lay_out_runtime("Stable\\orv-relative-runtime");
    const fs::path was = fs::current_path();
    for (const auto& row : rows) {
        row.set_up();
        auto runtime = EngineRuntime::find();
        EXPECT_EQ(engine_runtime_available(), !row.version.empty()) << row.layout;
        EXPECT_EQ(static_cast<bool>(runtime), !row.version.empty()) << row.layout;
        if (runtime) {
            EXPECT_EQ(from_wide(runtime->version()), from_wide(row.version)) << row.layout;
            EXPECT_EQ(from_wide(runtime->module_path()), from_wide(row.dll)) << row.layout;
            EXPECT_EQ(runtime->source(), row.source) << row.layout;
        }
        fs::current_path(was);
        remove_registration();
        clear_variables();
    }
    std::error_code ignored;
    fs::remove_all(beside, ignored);
}

// Attacks the package reader on a system that has no runtime package: Wine has
// no GetPackagesByPackageFamily / GetPackagePathByFullName, and Windows answers
// "no package" for a family the user has none of. The real reader must answer
// an empty list for every channel (not fail, not invent a folder), so that the
// layouts above, which all run through it, find what they found before.
TEST_F(DiscoveryTest, NoRuntimePackageChangesNothing) {
    const HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
    ASSERT_NE(kernel32, nullptr);
    const bool queries = ::GetProcAddress(kernel32, "GetPackagesByPackageFamily") != nullptr &&
                         ::GetProcAddress(kernel32, "GetPackagePathByFullName") != nullptr;
    std::printf("package queries %s\n", queries ? "present: the system answers for itself" : "absent");
    const auto facts = machine_runtime_facts();
    for (const RuntimeChannel channel : kAllRuntimeChannels) {
        EXPECT_TRUE(facts->runtime_packages(channel).empty()) << from_wide(runtime_package_family(channel));
    }
    // With the reader in the search: nothing found on an empty machine, a registered runtime as before.
    EXPECT_FALSE(choose_runtime(*facts).has_value());
    const fs::path folder = lay_out_runtime("Packages\\120.0.2210.91");
    register_runtime(folder, HKEY_CURRENT_USER, RuntimeChannel::Dev);
    const auto chosen = choose_runtime(*facts);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(from_wide(chosen->dll), from_wide(engine_dll(folder)));
    EXPECT_EQ(from_wide(chosen->version), "120.0.2210.91 dev");
}

// Attacks the UserDataFolder policy: read from the registry and given to the
// runtime in place of our own profile folder.
TEST_F(DiscoveryTest, UserDataFolderPolicyReplacesOurs) {
    const fs::path folder = lay_out_runtime("Policy\\120.0.2210.91");
    register_runtime(folder, HKEY_LOCAL_MACHINE);
    const std::wstring data = (fs::temp_directory_path() / "orv-policy-data").wstring();
    set_policy(HKEY_CURRENT_USER, L"UserDataFolder", L"*", data);
    FakeRuntime fake;
    ASSERT_TRUE(fake.load(engine_dll(folder)));
    fake.clear_log();
    make_app();
    const auto made = create();
    ASSERT_TRUE(made) << made.error().message;
    EXPECT_TRUE(fake.logged(std::string(kCreateCall) + " check=1 type=0 data=" + from_wide(data)));
}

// Attacks the runtimes the loader starts but the program cannot run on: found
// (no missing-runtime dialog), then refused with a message that says why.
TEST_F(DiscoveryTest, OlderThanTheProgramNeedsIsSaidSo) {
    register_runtime(lay_out_runtime("Application\\109.0.1100.0"));
    EXPECT_TRUE(engine_runtime_available());
    make_app();
    const auto made = create();
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().message.find("Could not find"), std::string::npos) << made.error().message;
    EXPECT_NE(made.error().message.find("109.0.1100.0 is too old"), std::string::npos) << made.error().message;
}

// Attacks the retry: one failure (returned at once or reported to the
// handler) is retried with the runtime found again; a second reaches us.
TEST_F(DiscoveryTest, ACreationFailureIsRetriedOnce) {
    const struct {
        int failures;
        HRESULT error;
        bool reported;
        bool succeeds;
    } rows[] = {
        {1, E_FAIL, false, true},
        {1, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), true, true},
        {2, E_ACCESSDENIED, false, false},
        {2, static_cast<HRESULT>(0x8007139F), true, false},
    };
    // Folders of their own: a test's fake stays loaded, so its folder cannot be laid out again.
    const fs::path folder = lay_out_runtime("Retry\\120.0.2210.91");
    FakeRuntime fake;
    ASSERT_TRUE(fake.load(engine_dll(folder)));
    for (const auto& row : rows) {
        register_runtime(folder);
        fake.clear_log();
        fake.fail_environment_times(row.failures, row.error, row.reported ? 1 : 0);
        make_app();
        const auto made = create();
        EXPECT_EQ(static_cast<bool>(made), row.succeeds) << row.failures << " " << hresult_text(row.error);
        if (!made) {
            EXPECT_NE(made.error().message.find(hresult_text(row.error)), std::string::npos) << made.error().message;
        }
        EXPECT_EQ(fake.logged_starting(kCreateCall).size(), 2u) << row.failures << " " << hresult_text(row.error);
        view.reset();
        app.reset();
        pump_pending();
        fake.fail_environment_times(0, S_OK, 0);
    }
}

// Attacks the search being done again for the retry: the runtime updated
// during start-up (a newer version folder registered) is the one retried.
TEST_F(DiscoveryTest, TheRetryUsesARuntimeUpdatedMeanwhile) {
    const fs::path old_folder = lay_out_runtime("Updated\\120.0.2210.91");
    const fs::path new_folder = lay_out_runtime("Updated\\122.0.2365.52");
    FakeRuntime old_fake;
    FakeRuntime new_fake;
    ASSERT_TRUE(old_fake.load(engine_dll(old_folder)));
    ASSERT_TRUE(new_fake.load(engine_dll(new_folder)));
    old_fake.clear_log();
    new_fake.clear_log();
    register_runtime(old_folder);
    old_fake.fail_environment_times(1, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), 1);
    make_app();
    const auto made = create(nullptr, [&] { register_runtime(new_folder); });
    ASSERT_TRUE(made) << made.error().message;
    EXPECT_EQ(old_fake.logged_starting(kCreateCall).size(), 1u);
    EXPECT_EQ(new_fake.logged_starting(kCreateCall).size(), 1u);
    EXPECT_TRUE(new_fake.logged("WebView.Navigate https://app.orvan.test/dashboard"));
    old_fake.fail_environment_times(0, S_OK, 0);
}

// Attacks the fixed-version runtime named by WEBVIEW2_BROWSER_EXECUTABLE_FOLDER:
// its version from the DLL's version resource, runtime type 1, and the
// loader's user data folder override applied.
TEST_F(DiscoveryTest, FixedVersionRuntimeAndDataFolderOverride) {
    const fs::path folder = lay_out_runtime("fixed");
    ::SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", folder.wstring().c_str());
    const fs::path data = fs::temp_directory_path() / "orv-override-data";
    ::SetEnvironmentVariableW(L"WEBVIEW2_USER_DATA_FOLDER", data.wstring().c_str());
    FakeRuntime fake;
    ASSERT_TRUE(fake.load((folder / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll").wstring()));
    fake.clear_log();

    auto runtime = EngineRuntime::find();
    ASSERT_TRUE(runtime) << runtime.error().message;
    EXPECT_EQ(runtime->source(), EngineRuntime::Source::FixedVersion);
    EXPECT_EQ(runtime->version(), L"121.0.2277.86");

    make_app();
    const auto made = create();
    ASSERT_TRUE(made) << made.error().message;
    EXPECT_TRUE(fake.logged("Runtime.CreateWebViewEnvironmentWithOptionsInternal check=1 type=1 data=" +
                            from_wide(data.wstring())));
}

}  // namespace
}  // namespace orv::shell::win32
