// The WebView2 binding on a machine without the loader DLL: this program's
// folder has none, so the runtime is found (or not) by our own discovery.
// Each test lays out a runtime folder made of the fake runtime DLL and points
// the prefix's registry entry (or WEBVIEW2_BROWSER_EXECUTABLE_FOLDER) at it.
#include <gtest/gtest.h>

#include <objbase.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/executable_folder.hpp"
#include "base/paths.hpp"
#include "base/wide_win32.hpp"
#include "shell/win32/backend_win32.hpp"
#include "shell/win32/engine_runtime_win32.hpp"
#include "shell/win32/engine_view_win32.hpp"
#include "tests/win32/fake_runtime_win32.hpp"

namespace orv::shell::win32 {
namespace {

using namespace win32::testing;
namespace fs = std::filesystem;

constexpr const char* kIdentifier = "com.orvan.discoverytest";

class DiscoveryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

    void SetUp() override {
        ASSERT_NE(window.get(), nullptr);
        ASSERT_FALSE(fs::exists(path_from_utf8(executable_folder()) / "WebView2Loader.dll"))
            << "this test must run without the loader beside it";
        remove_registration();
        ::SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", nullptr);
        ::SetEnvironmentVariableW(L"WEBVIEW2_USER_DATA_FOLDER", nullptr);
    }
    void TearDown() override {
        view.reset();
        app.reset();
        pump_pending();
        remove_registration();
        ::SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", nullptr);
        ::SetEnvironmentVariableW(L"WEBVIEW2_USER_DATA_FOLDER", nullptr);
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
    Result<> create(bool* at_once = nullptr) {
        std::optional<Result<std::unique_ptr<EngineView>>> outcome;
        EngineViewConfig config;
        config.parent = window.get();
        config.window_label = "main";
        config.url = "https://app.orvan.test/dashboard";
        create_engine_view(app->impl(), std::move(config),
                           [&](Result<std::unique_ptr<EngineView>> made) { outcome = std::move(made); });
        if (at_once) *at_once = outcome.has_value();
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

// Attacks what discovery refuses: a runtime older than the interfaces we use,
// an entry whose folder has no engine DLL, and a version that is not one.
TEST_F(DiscoveryTest, RegisteredButUnusable) {
    const struct {
        const char* folder;
        bool with_dll;
    } cases[] = {
        {"Application\\120.0.1000.0", true},
        {"Application\\120.0.2210.91-nodll", false},
        {"Application\\beta", true},
    };
    for (const auto& c : cases) {
        register_runtime(lay_out_runtime(c.folder, c.with_dll));
        EXPECT_FALSE(engine_runtime_available()) << c.folder;
        remove_registration();
    }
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

TEST(VersionNumbers, ReadsDottedNumbersOnly) {
    EXPECT_EQ(version_numbers(L"120.0.2210.91"), (std::vector<unsigned>{120, 0, 2210, 91}));
    EXPECT_EQ(version_numbers(L"7"), (std::vector<unsigned>{7}));
    EXPECT_TRUE(version_numbers(L"").empty());
    EXPECT_TRUE(version_numbers(L"120..1").empty());
    EXPECT_TRUE(version_numbers(L"120.0.beta").empty());
    EXPECT_TRUE(version_numbers(L"120.0.2210.91 ").empty());
    EXPECT_TRUE(version_numbers(L"1234567890.1").empty());
}

}  // namespace
}  // namespace orv::shell::win32
