// The WebView2 binding against the fake runtime, reached as the loader DLL
// beside this test program (WebView2Loader.dll). The fake records each call by
// the slot it arrived at, so every expectation below also checks that the
// binding called the slot the interface tables give.
#include "base/windows_win32.hpp"

#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/executable_folder.hpp"
#include "base/paths.hpp"
#include "base/wide_win32.hpp"
#include "lib/downloads.hpp"
#include "shell/page_bridge.hpp"
#include "shell/win32/backend_win32.hpp"
#include "shell/win32/engine_environment_win32.hpp"
#include "shell/win32/engine_runtime_win32.hpp"
#include "shell/win32/engine_view_win32.hpp"
#include "tests/shell/start_page.hpp"
#include "tests/url_testing.hpp"
#include "tests/win32/fake_runtime_win32.hpp"
#include "tests/win32/view_fixture_win32.hpp"

namespace orv::shell::win32 {
namespace {

using testing_support::must_parse;
using namespace win32::testing;

FakeRuntime& fake() { return fake_beside(); }

std::string local_app_data() {
    PWSTR path = nullptr;
    EXPECT_TRUE(SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path)));
    std::string out = from_wide(path ? path : L"");
    ::CoTaskMemFree(path);
    return out;
}

class EngineViewTest : public ViewTest {};

// Attacks the runtime check: it asks the loader (with no browser folder) and
// believes its answer either way.
TEST_F(EngineViewTest, RuntimeCheckAsksTheLoader) {
    EXPECT_TRUE(engine_runtime_available());
    EXPECT_TRUE(fake().logged("Loader.GetAvailableCoreWebView2BrowserVersionString folder=(null)"));
    fake().set_runtime(nullptr);
    EXPECT_FALSE(engine_runtime_available()) << "no runtime from the loader and none installed";
}

// Attacks the order of the search: a loader that finds no runtime is not the
// end of it; an installed runtime found by discovery is used (through its own
// entry point, not the loader's).
TEST_F(EngineViewTest, LoaderWithoutRuntimeFallsBackToDiscovery) {
    fake().set_runtime(nullptr);
    const auto folder = lay_out_runtime("fallback\\Application\\120.0.2210.91");
    register_runtime(folder);
    FakeRuntime installed;
    ASSERT_TRUE(installed.load((folder / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll").wstring()));
    installed.clear_log();

    auto runtime = EngineRuntime::find();
    remove_registration();
    ASSERT_TRUE(runtime) << runtime.error().message;
    EXPECT_EQ(runtime->source(), EngineRuntime::Source::Installed);
    EXPECT_EQ(runtime->version(), L"120.0.2210.91");
    EXPECT_TRUE(fake().logged("Loader.GetAvailableCoreWebView2BrowserVersionString folder=(null)"));
}

// Attacks the no-runtime path of creation: the loader present but without a
// runtime, and nothing installed: the fixed message, and no environment asked for.
TEST_F(EngineViewTest, NoRuntimeFailsWithTheMessage) {
    fake().set_runtime(nullptr);
    make_app();
    const auto made = create(config());
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().message, "Could not find the webview runtime, make sure it is installed");
    EXPECT_TRUE(fake().logged_starting("Loader.CreateCoreWebView2EnvironmentWithOptions").empty());
    EXPECT_EQ(app->impl().engine, nullptr);
}

// Attacks the environment's values: no browser folder, the profile folder
// under LocalAppData named by the identifier (and made), the argument line,
// the language and the target version, each read back from our options
// object through its own slots.
TEST_F(EngineViewTest, EnvironmentFolderArgumentsLanguageAndTargetVersion) {
    const std::string folder = local_app_data() + "\\" + kIdentifier;
    std::error_code ignored;
    std::filesystem::remove_all(path_from_utf8(folder), ignored);
    create_ok();

    EXPECT_TRUE(fake().logged("Loader.CreateCoreWebView2EnvironmentWithOptions browser=(null) data=" + folder));
    EXPECT_TRUE(std::filesystem::is_directory(path_from_utf8(folder))) << folder;
    EXPECT_TRUE(fake().logged(
        "Options.AdditionalBrowserArguments --disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
        "--autoplay-policy=no-user-gesture-required"));
    EXPECT_TRUE(fake().logged("Options.TargetCompatibleBrowserVersion 145.0.3800.47"));
    EXPECT_TRUE(fake().logged("Options.AllowSingleSignOnUsingOSPrimaryAccount 0"));

    // The test runs with LC_ALL=pt_PT.UTF-8, which Wine takes as the user's
    // interface language.
    const auto language = fake().logged_starting("Options.Language ");
    ASSERT_EQ(language.size(), 1u);
    EXPECT_EQ(language[0], "Options.Language pt-PT");
    EXPECT_EQ(from_wide(user_interface_language()), "pt-PT");
}

// Attacks the sharing of the environment: a second view on the same
// application makes no second environment.
TEST_F(EngineViewTest, OneEnvironmentPerRun) {
    create_ok();
    TestWindow second(300, 200);
    auto c = config();
    c.parent = second.get();
    std::optional<Result<std::unique_ptr<EngineView>>> outcome;
    create_engine_view(app->impl(), std::move(c), [&](Result<std::unique_ptr<EngineView>> made) {
        outcome = std::move(made);
    });
    ASSERT_TRUE(pump_until([&] { return outcome.has_value(); }));
    ASSERT_TRUE(*outcome);
    EXPECT_EQ(fake().logged_starting("Loader.CreateCoreWebView2EnvironmentWithOptions").size(), 1u);
    EXPECT_EQ(fake().logged_starting("Environment.CreateCoreWebView2ControllerWithOptions").size(), 2u);
    EXPECT_TRUE(fake().logged("Controller.put_Bounds 0 0 300 200"));
}

// Attacks the controller's creation: with options where offered (private
// mode off, no profile name), on the parent window.
TEST_F(EngineViewTest, ControllerWithOptionsWhereOffered) {
    create_ok();
    EXPECT_TRUE(fake().logged("Environment.CreateCoreWebView2ControllerOptions"));
    EXPECT_TRUE(fake().logged("ControllerOptions.put_IsInPrivateModeEnabled 0"));
    EXPECT_TRUE(fake().logged("Environment.CreateCoreWebView2ControllerWithOptions parent=window private=0"));
    EXPECT_TRUE(fake().logged_starting("ControllerOptions.put_ProfileName").empty());
    EXPECT_TRUE(fake().logged_starting("Environment.CreateCoreWebView2Controller ").empty());
}

TEST_F(EngineViewTest, ControllerWithoutOptionsOnAnOlderRuntime) {
    fake().offer_controller_options(0);
    create_ok();
    EXPECT_TRUE(fake().logged("Environment.CreateCoreWebView2Controller parent=window"));
    EXPECT_TRUE(fake().logged_starting("Environment.CreateCoreWebView2ControllerOptions").empty());
}

// Attacks each setting (slot and value), the settings that must be left at
// the engine's defaults, and every slot of every object: nothing the binding
// called is outside what the fake implements.
TEST_F(EngineViewTest, SettingsAndNothingElse) {
    create_ok();
    const char* applied[] = {
        "Settings.put_IsStatusBarEnabled 0",          "Settings.put_AreDefaultContextMenusEnabled 1",
        "Settings.put_AreDevToolsEnabled 0",          "Settings.put_IsScriptEnabled 1",
        "Settings.put_IsWebMessageEnabled 1",         "Settings.put_IsSwipeNavigationEnabled 0",
        "Settings.put_IsNonClientRegionSupportEnabled 1", "Settings.put_AreDefaultScriptDialogsEnabled 0",
    };
    for (const char* line : applied) EXPECT_TRUE(fake().logged(line)) << line;
    const char* untouched[] = {
        "Settings.put_AreBrowserAcceleratorKeysEnabled", "Settings.put_UserAgent", "Settings.put_IsZoomControlEnabled",
        "Settings.put_IsPinchZoomEnabled", "Settings.put_IsGeneralAutofillEnabled",
        "Settings.put_IsBuiltInErrorPageEnabled",
    };
    for (const char* prefix : untouched) EXPECT_TRUE(fake().logged_starting(prefix).empty()) << prefix;
    for (const std::string& line : fake().log()) {
        EXPECT_EQ(line.find("unexpected"), std::string::npos) << line;
    }
}

// Attacks the view's set-up: it fills the parent's client area, shows, takes
// the background colour (alpha first), and loads the address only after the
// page scripts are in.
TEST_F(EngineViewTest, BoundsBackgroundScriptsThenNavigation) {
    create_ok();
    EXPECT_TRUE(fake().logged("Controller.put_Bounds 0 0 640 480"));
    EXPECT_TRUE(fake().logged("Controller.put_IsVisible 1"));
    EXPECT_TRUE(fake().logged("Controller.put_DefaultBackgroundColor A=255 R=237 G=233 B=230"));
    const auto log = fake().log();
    const auto navigate = std::find(log.begin(), log.end(), std::string("WebView.Navigate ") + kAppUrl);
    ASSERT_NE(navigate, log.end());
    const auto last_script = std::find(log.rbegin(), log.rend(), "WebView.AddScriptToExecuteOnDocumentCreated");
    ASSERT_NE(last_script, log.rend());
    EXPECT_LT(std::distance(log.begin(), last_script.base()), std::distance(log.begin(), navigate) + 1);

    view->fit_to_parent();
    view->set_visible(false);
    view->focus();
    EXPECT_TRUE(fake().logged("Controller.put_IsVisible 0"));
    EXPECT_TRUE(fake().logged("Controller.MoveFocus 0"));
}

// Attacks the navigation rule's wiring: a foreign host is handed to the hook
// and cancelled; the application's host is handed to it and kept; text that
// is not a URL is cancelled without the hook.
TEST_F(EngineViewTest, NavigationsGoThroughTheHook) {
    create_ok();
    const struct {
        const wchar_t* uri;
        int cancelled;
        const char* hook_saw;  // null: the hook was not asked
    } cases[] = {
        {L"https://evil.example/x?y=1", 1, "https://evil.example/x?y=1"},
        {L"mailto:help@orvan.example", 1, "mailto:help@orvan.example"},
        {L"https://app.orvan.test/settings", 0, "https://app.orvan.test/settings"},
        {L"https://APP.orvan.test:444/", 0, "https://app.orvan.test:444/"},
        {L"about:blank", 0, "about:blank"},
        {L"https://app.orvan.test.evil.example/", 1, "https://app.orvan.test.evil.example/"},
        {L"http://[::1", 1, nullptr},
    };
    for (const auto& c : cases) {
        navigations.clear();
        int cancelled = -1;
        ASSERT_EQ(fake().fire_navigation(c.uri, &cancelled), S_OK);
        EXPECT_EQ(cancelled, c.cancelled) << from_wide(c.uri);
        if (c.hook_saw) {
            EXPECT_EQ(navigations, std::vector<std::string>{c.hook_saw}) << from_wide(c.uri);
        } else {
            EXPECT_TRUE(navigations.empty()) << from_wide(c.uri);
        }
    }
}

// Attacks a navigation hook that fails: the engine lets through a navigation
// its handler leaves uncancelled, whatever the handler returns, so a throw
// must cancel it (as the GTK side ignores the policy decision).
TEST_F(EngineViewTest, ANavigationHookThatThrowsCancels) {
    make_app();
    EngineViewConfig c = config();
    c.on_navigation = [](const url::Url&) -> bool { throw std::runtime_error("the rule failed"); };
    ASSERT_TRUE(create(std::move(c)));
    int cancelled = -1;
    EXPECT_EQ(fake().fire_navigation(L"https://evil.example/", &cancelled), E_UNEXPECTED);
    EXPECT_EQ(cancelled, 1);
}

// Attacks new-window requests a script makes (window.open, not the user's
// doing): handled, with no window given, and never put to the navigation hook.
// (Those from the user's click: navigation_win32_test.)
TEST_F(EngineViewTest, NewWindowRequestsAreHandledWithNone) {
    create_ok();
    navigations.clear();
    int handled = -1;
    int given = -1;
    ASSERT_EQ(fake().fire_new_window(L"https://elsewhere.example/", 0, &handled, &given), S_OK);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(given, 0);
    EXPECT_TRUE(navigations.empty());
}

struct DownloadRun {
    int cancelled = -1;
    int handled = -1;
    std::wstring result;
};

DownloadRun start_download(const wchar_t* uri, const wchar_t* proposed, const wchar_t* disposition = L"") {
    DownloadRun run;
    std::wstring result(1024, L'\0');
    EXPECT_EQ(fake().fire_download(uri, proposed, disposition, &run.cancelled, &run.handled, result.data(),
                                   static_cast<int>(result.size())),
              S_OK);
    run.result = result.c_str();
    return run;
}

// Attacks a download hook that fails: the download is cancelled, not left
// to the engine's own placing.
TEST_F(EngineViewTest, ADownloadHookThatThrowsCancels) {
    on_download = [](DownloadEvent&) -> bool { throw std::runtime_error("the rule failed"); };
    create_ok();
    int cancelled = -1;
    int handled = -1;
    std::wstring result(1024, L'\0');
    EXPECT_EQ(fake().fire_download(L"https://app.orvan.test/report.pdf", L"C:\\Downloads\\report.pdf", L"", &cancelled,
                                   &handled, result.data(), static_cast<int>(result.size())),
              E_UNEXPECTED);
    EXPECT_EQ(cancelled, 1);
}

// Attacks the download wiring: the hook hears the URL and the engine's
// proposed path, its destination is what the engine is given, the download
// is marked handled, and its end comes back as a finished event.
TEST_F(EngineViewTest, DownloadDestinationComesFromTheHook) {
    std::vector<DownloadEvent> events;
    on_download = [&](DownloadEvent& event) {
        events.push_back(event);
        if (auto* requested = std::get_if<DownloadRequested>(&event)) requested->destination = "C:\\chosen\\report.pdf";
        return true;
    };
    // The destination is made before the engine is given it.
    std::error_code ignored;
    std::filesystem::create_directories("C:\\chosen");
    std::filesystem::remove("C:\\chosen\\report.pdf", ignored);
    create_ok();

    const auto run = start_download(L"https://app.orvan.test/files/report.pdf", L"C:\\engine\\Downloads\\report.pdf");
    EXPECT_EQ(run.cancelled, 0);
    EXPECT_EQ(run.handled, 1);
    EXPECT_EQ(run.result, L"C:\\chosen\\report.pdf");
    ASSERT_EQ(events.size(), 1u);
    const auto& requested = std::get<DownloadRequested>(events[0]);
    EXPECT_EQ(requested.url.href(), "https://app.orvan.test/files/report.pdf");
    EXPECT_EQ(requested.destination, "C:\\engine\\Downloads\\report.pdf");
    EXPECT_TRUE(requested.name_made_up) << "the name is the URL's own";

    ASSERT_EQ(fake().finish_download(2, 0), S_OK);
    ASSERT_EQ(events.size(), 2u);
    const auto& finished = std::get<DownloadFinished>(events[1]);
    EXPECT_TRUE(finished.success);
    EXPECT_EQ(finished.path, std::optional<std::string>("C:\\chosen\\report.pdf"));
    EXPECT_EQ(finished.url.href(), "https://app.orvan.test/files/report.pdf");
}

// Attacks the other outcomes: a hook that says no cancels with no finished
// event after it; an interrupted download reports the engine's reason; a URL
// that does not parse is cancelled without asking the hook; a server's
// file name is not taken as made up.
TEST_F(EngineViewTest, DownloadRefusedInterruptedAndUnparsed) {
    std::vector<DownloadEvent> events;
    bool allow = false;
    on_download = [&](DownloadEvent& event) {
        events.push_back(event);
        return allow;
    };
    create_ok();

    auto run = start_download(L"https://app.orvan.test/a.bin", L"C:\\d\\a.bin");
    EXPECT_EQ(run.cancelled, 1);
    EXPECT_EQ(run.handled, 0);
    EXPECT_TRUE(fake().logged_starting("DownloadStartingEventArgs.put_ResultFilePath").empty());
    EXPECT_EQ(fake().finish_download(1, 26), E_UNEXPECTED) << "a refused download is let go";
    EXPECT_EQ(events.size(), 1u) << "no finished event for a refused download";

    allow = true;
    events.clear();
    std::error_code ignored;
    std::filesystem::create_directories("C:\\d");
    std::filesystem::remove("C:\\d\\given.bin", ignored);
    run = start_download(L"https://app.orvan.test/b.bin", L"C:\\d\\given.bin", L"attachment; filename=given.bin");
    EXPECT_EQ(run.cancelled, 0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FALSE(std::get<DownloadRequested>(events[0]).name_made_up);
    ASSERT_EQ(fake().finish_download(1, 12), S_OK);
    ASSERT_EQ(events.size(), 2u);
    const auto& finished = std::get<DownloadFinished>(events[1]);
    EXPECT_FALSE(finished.success);
    EXPECT_EQ(finished.error, "network failed");

    events.clear();
    run = start_download(L"http://[::1", L"C:\\d\\c.bin");
    EXPECT_EQ(run.cancelled, 1);
    EXPECT_TRUE(events.empty());
}

// Attacks the join with the program's own download rule (the same one as on
// Linux): into the Downloads folder under the proposed name, and never over
// an existing file.
TEST_F(EngineViewTest, DownloadsThroughTheProgramsRule) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "orv-engine-downloads";
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "report.pdf") << "already here";
    auto rule = std::make_shared<lib::DownloadRule>(path_to_utf8(folder));
    on_download = [rule](DownloadEvent& event) {
        return std::visit([&](auto& e) { return (*rule)(e); }, event);
    };
    create_ok();
    const auto run = start_download(L"https://app.orvan.test/x/report.pdf", L"C:\\engine\\report.pdf");
    EXPECT_EQ(run.cancelled, 0);
    EXPECT_EQ(std::filesystem::path(run.result), folder / "report (1).pdf");
    ASSERT_EQ(fake().finish_download(2, 0), S_OK);
}

// Attacks the local origin: the filter covers the shell's host, and a
// request there is answered with the responder's status, headers (the view's
// start origin allowed) and the start page's bytes; a request elsewhere is
// left to the network.
TEST_F(EngineViewTest, LocalOriginAnsweredFromTheAssets) {
    create_ok();
    EXPECT_TRUE(fake().logged("WebView.AddWebResourceRequestedFilter http://orvan.localhost/* 0"));
    const struct {
        const wchar_t* uri;
        HRESULT answered;
        int status;
        const wchar_t* reason;
        const wchar_t* headers;
    } cases[] = {
        {L"http://orvan.localhost/", S_OK, 200, L"OK",
         L"Access-Control-Allow-Origin: https://app.orvan.test\nContent-Type: text/html"},
        {L"http://orvan.localhost/index.html?x=1#y", S_OK, 200, L"OK",
         L"Access-Control-Allow-Origin: https://app.orvan.test\nContent-Type: text/html"},
        {L"http://orvan.localhost/logo.svg", S_OK, 200, L"OK",
         L"Access-Control-Allow-Origin: https://app.orvan.test\nContent-Type: image/svg+xml"},
        {L"https://app.orvan.test/index.html", S_FALSE, 0, L"", L""},
        {L"http://orvan.localhost.evil.example/", S_FALSE, 0, L"", L""},
    };
    for (const auto& c : cases) {
        int status = 0;
        wchar_t reason[64] = {};
        wchar_t headers[512] = {};
        unsigned char body[4096] = {};
        int size = 0;
        ASSERT_EQ(fake().fire_resource(c.uri, &status, reason, 64, headers, 512, body, sizeof body, &size), c.answered)
            << from_wide(c.uri);
        if (c.answered != S_OK) continue;
        EXPECT_EQ(status, c.status) << from_wide(c.uri);
        EXPECT_STREQ(reason, c.reason) << from_wide(c.uri);
        EXPECT_STREQ(headers, c.headers) << from_wide(c.uri);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(body), static_cast<std::size_t>(size)),
                  shell::testing::kStartPage)
            << from_wide(c.uri);
    }
}

std::wstring request(int id, const std::string& command, const std::optional<std::string>& key) {
    std::string text = "{\"id\":" + std::to_string(id) + ",\"cmd\":\"" + command + "\",\"args\":{}";
    if (key) text += ",\"key\":\"" + *key + "\"";
    text += "}";
    return to_wide(text);
}

// Attacks the page bridge: the page script carries this run's key and every
// service's page script follows it, wrapped for the top document; a request
// with the key is answered as the access check decides (refused by the
// tables, not found, or run); one without the key, with a wrong key, from a
// document the window does not keep, or not a text at all, gets no answer;
// and no answer reaches a page of another origin than the sender's.
TEST_F(EngineViewTest, BridgeWithAndWithoutTheKey) {
    Service echo;
    echo.name = "echo";
    echo.commands["say"] = [](Application&, std::string_view args) -> Result<std::string> {
        return "{\"heard\":" + std::string(args) + "}";
    };
    echo.page_scripts = {"window.echoLoaded = true;"};
    PermissionTables tables;
    Grant grant;
    grant.context = ExecutionContext::remote_matching(*UrlPattern::parse("https://app.orvan.test/*"));
    grant.windows = {"main"};
    grant.webviews = {"main"};
    tables.allowed["plugin:echo|say"] = {grant};
    std::vector<Service> services;
    services.push_back(std::move(echo));
    make_app(std::move(services), std::move(tables));
    ASSERT_TRUE(create(config()));
    const std::string key = app->impl().bridge_key;
    ASSERT_EQ(key.size(), 32u);

    ASSERT_EQ(fake().script_count(), 2);
    const std::string bridge = from_wide(fake().script_text(0));
    EXPECT_NE(bridge.find("\"" + key + "\""), std::string::npos);
    EXPECT_NE(bridge.find("__ORVAN_BRIDGE__"), std::string::npos);
    EXPECT_EQ(from_wide(fake().script_text(1)), "if (window === window.top) {\nwindow.echoLoaded = true;\n}\n");

    const std::wstring app_page = L"https://app.orvan.test/dashboard";
    fake().set_source(app_page.c_str());
    const struct {
        const wchar_t* source;
        std::wstring message;
        int as_json;
        const wchar_t* reply;  // null: no answer at all
    } cases[] = {
        {app_page.c_str(), request(1, "plugin:opener|open_url", key), 0,
         LR"({"id":1,"error":"Command plugin:opener|open_url not allowed by ACL"})"},
        {app_page.c_str(), request(2, "plugin:echo|say", key), 0, LR"({"id":2,"ok":{"heard":{}}})"},
        {app_page.c_str(), request(3, "plugin:echo|say", std::nullopt), 0, nullptr},
        {app_page.c_str(), request(4, "plugin:echo|say", std::string(32, '0')), 0, nullptr},
        {app_page.c_str(), request(5, "plugin:echo|say", key.substr(0, 31)), 0, nullptr},
        {app_page.c_str(), request(6, "plugin:echo|say", key), 1, nullptr},
        {L"https://evil.example/", request(7, "plugin:echo|say", key), 0, nullptr},
        {app_page.c_str(), L"not json", 0, nullptr},
        {app_page.c_str(), request(8, "app_command", key), 0,
         LR"({"id":8,"error":"Command app_command not allowed by ACL"})"},
    };
    for (const auto& c : cases) {
        fake().clear_log();
        ASSERT_EQ(fake().fire_message(c.source, c.message.c_str(), c.as_json), S_OK);
        const auto posted = fake().logged_starting("WebView.PostWebMessageAsJson");
        if (!c.reply) {
            EXPECT_TRUE(posted.empty()) << from_wide(c.message);
            continue;
        }
        ASSERT_EQ(posted.size(), 1u) << from_wide(c.message);
        EXPECT_EQ(fake().posted_json(), c.reply) << from_wide(c.message);
    }

    // The view has moved to another origin: the sender's reply is not posted.
    fake().clear_log();
    fake().set_source(L"https://accounts.google.com/signin");
    ASSERT_EQ(fake().fire_message(app_page.c_str(), request(9, "plugin:echo|say", key).c_str(), 0), S_OK);
    EXPECT_TRUE(fake().logged_starting("WebView.PostWebMessageAsJson").empty());
}

// Attacks the local origin's standing with the bridge: in a window that keeps
// it, a local page's application command is not found rather than refused by
// the tables.
TEST_F(EngineViewTest, BridgeFromTheLocalOrigin) {
    make_app();
    ASSERT_TRUE(create(config()));
    const std::string key = app->impl().bridge_key;
    fake().set_source(L"http://orvan.localhost/index.html");
    ASSERT_EQ(fake().fire_message(L"http://orvan.localhost/index.html", request(1, "app_command", key).c_str(), 0),
              S_OK);
    EXPECT_EQ(fake().posted_json(), LR"({"id":1,"error":"Command app_command not found"})");
}

// Attacks the engine's refusals: they fail the creation with the engine's
// error code, and leave nothing of the view behind.
TEST_F(EngineViewTest, EngineRefusalsFailTheCreation) {
    fake().fail_environment(E_ACCESSDENIED);
    make_app();
    auto made = create(config());
    ASSERT_FALSE(made);
    EXPECT_NE(made.error().message.find("0x80070005"), std::string::npos) << made.error().message;

    fake().fail_environment(S_OK);
    fake().fail_controller(E_FAIL);
    make_app();
    made = create(config());
    ASSERT_FALSE(made);
    EXPECT_NE(made.error().message.find("0x80004005"), std::string::npos) << made.error().message;
}

// Attacks ownership: closing the view removes every handler it added and
// closes the controller, and once the application is gone every object of
// the engine has been released.
TEST_F(EngineViewTest, ClosingReleasesEverything) {
    create_ok();
    fake().clear_log();
    view->close();
    for (const char* line : {"WebView.remove_NavigationStarting", "WebView.remove_NewWindowRequested",
                             "WebView.remove_WebResourceRequested", "WebView.remove_WebMessageReceived",
                             "WebView.remove_DownloadStarting", "WebView.remove_ScriptDialogOpening",
                             "WebView.remove_BasicAuthenticationRequested", "WebView.remove_PermissionRequested",
                             "WebView.remove_ProcessFailed", "WebView.remove_ContextMenuRequested",
                             "Controller.Close"}) {
        EXPECT_TRUE(fake().logged(line)) << line;
    }
    view.reset();
    app.reset();
    pump_pending();
    EXPECT_EQ(fake().live_objects(), 0);
    EXPECT_EQ(fake().has_view(), 0);
}

}  // namespace
}  // namespace orv::shell::win32
