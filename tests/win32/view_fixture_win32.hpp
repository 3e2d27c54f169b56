// One test's application, window and web view on the fake runtime, reached as
// the loader DLL beside the test program (WebView2Loader.dll), for the tests
// of one topic of the view each.
#pragma once

#include "base/windows_win32.hpp"

#include <gtest/gtest.h>
#include <objbase.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/executable_folder.hpp"
#include "base/paths.hpp"
#include "shell/win32/backend_win32.hpp"
#include "shell/win32/engine_view_win32.hpp"
#include "tests/win32/fake_runtime_win32.hpp"

namespace orv::shell::win32::testing {

inline constexpr const char* kIdentifier = "com.orvan.enginetest";
inline constexpr const char* kAppUrl = "https://app.orvan.test/dashboard";
inline constexpr const char* kAppHost = "app.orvan.test";

inline FakeRefusals& refusals() {
    static FakeRefusals exports = [] {
        FakeRefusals r;
        EXPECT_TRUE(r.load(fake_beside().module)) << "the fake lacks an export of the refusals";
        return r;
    }();
    return exports;
}

class ViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

    void SetUp() override {
        ASSERT_NE(window.get(), nullptr) << "the test window could not be made: error " << window.error();
        remove_registration();
        ASSERT_NE(fake_beside().module, nullptr);
        reset_fake_beside();
        refusals().refuse_handler_at(-1);
    }

    void TearDown() override {
        refusals().refuse_handler_at(-1);
        view.reset();
        app.reset();
        pump_pending();
    }

    void make_app(std::vector<Service> services = {}, PermissionTables tables = {}) {
        AppContext context;
        context.identifier = kIdentifier;
        context.name = "Orvanel";
        context.tables = std::move(tables);
        context.assets = embedded_assets();
        Builder builder;
        for (Service& service : services) builder.add_service(std::move(service));
        auto built = std::move(builder).build(std::move(context));
        ASSERT_TRUE(built) << built.error().message;
        app = std::move(*built);
    }

    // The application's host and "about" kept; the hook hears everything else
    // and lets nothing else happen in the window.
    EngineViewConfig config() {
        EngineViewConfig c;
        c.parent = window.get();
        c.window_label = "main";
        c.url = kAppUrl;
        c.background = Color{237, 233, 230, 255};
        c.navigation_scope.schemes = {"about"};
        c.navigation_scope.local_schemes = {"orvan"};
        c.navigation_scope.hosts = {kAppHost};
        c.on_navigation = [this](const url::Url& target) {
            navigations.push_back(target.href());
            return target.hostname() == kAppHost || target.scheme() == "about";
        };
        c.on_download = [this](DownloadEvent& event) { return on_download(event); };
        return c;
    }

    // Creates a view and waits for it; the error when it failed.
    Result<> create(EngineViewConfig c) {
        std::optional<Result<std::unique_ptr<EngineView>>> outcome;
        create_engine_view(app->impl(), std::move(c),
                           [&](Result<std::unique_ptr<EngineView>> made) { outcome = std::move(made); });
        if (!pump_until([&] { return outcome.has_value(); })) return fail("the view never became ready");
        if (!*outcome) return fail(outcome->error().message);
        view = std::move(**outcome);
        return {};
    }

    // Makes the application and a view from `c`; fails the test when either fails.
    void create_ok(EngineViewConfig c) {
        make_app();
        const auto made = create(std::move(c));
        ASSERT_TRUE(made) << made.error().message;
    }
    void create_ok() { create_ok(config()); }

    std::function<bool(DownloadEvent&)> on_download = [](DownloadEvent&) { return true; };
    std::vector<std::string> navigations;
    TestWindow window{640, 480};
    std::unique_ptr<Application> app;
    std::unique_ptr<EngineView> view;
};

}  // namespace orv::shell::win32::testing
