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

inline constexpr const char* kViewIdentifier = "com.orvan.viewtest";
inline constexpr const char* kViewAppUrl = "https://app.orvan.test/dashboard";
inline constexpr const char* kViewAppHost = "app.orvan.test";

inline HMODULE fake_module() {
    const std::wstring path = path_from_utf8(executable_folder()).wstring() + L"\\WebView2Loader.dll";
    return ::LoadLibraryW(path.c_str());
}

inline FakeRuntime& view_fake() {
    static FakeRuntime runtime = [] {
        FakeRuntime r;
        EXPECT_TRUE(r.load(path_from_utf8(executable_folder()).wstring() + L"\\WebView2Loader.dll"))
            << "the fake loader is not beside the test program";
        return r;
    }();
    return runtime;
}

inline FakeRefusals& refusals() {
    static FakeRefusals exports = [] {
        FakeRefusals r;
        EXPECT_TRUE(r.load(fake_module())) << "the fake lacks an export of the refusals";
        return r;
    }();
    return exports;
}

class ViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

    void SetUp() override {
        ASSERT_NE(window.get(), nullptr);
        remove_registration();
        ASSERT_NE(view_fake().module, nullptr);
        view_fake().clear_log();
        view_fake().set_runtime(L"120.0.2210.91");
        view_fake().offer_controller_options(1);
        view_fake().fail_environment(S_OK);
        view_fake().fail_controller(S_OK);
        refusals().refuse_handler_at(-1);
    }

    void TearDown() override {
        refusals().refuse_handler_at(-1);
        view.reset();
        app.reset();
        pump_pending();
    }

    void make_app() {
        AppContext context;
        context.identifier = kViewIdentifier;
        context.name = "Orvanel";
        context.assets = embedded_assets();
        Builder builder;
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
        c.url = kViewAppUrl;
        c.navigation_scope.schemes = {"about"};
        c.navigation_scope.hosts = {kViewAppHost};
        c.on_navigation = [this](const url::Url& target) {
            navigations.push_back(target.href());
            return target.hostname() == kViewAppHost || target.scheme() == "about";
        };
        c.on_download = [this](DownloadEvent& event) { return on_download(event); };
        return c;
    }

    Result<> create(EngineViewConfig c) {
        std::optional<Result<std::unique_ptr<EngineView>>> outcome;
        create_engine_view(app->impl(), std::move(c),
                           [&](Result<std::unique_ptr<EngineView>> made) { outcome = std::move(made); });
        if (!pump_until([&] { return outcome.has_value(); })) return fail("the view never became ready");
        if (!*outcome) return fail(outcome->error().message);
        view = std::move(**outcome);
        return {};
    }

    void create_ok() {
        make_app();
        const auto made = create(config());
        ASSERT_TRUE(made) << made.error().message;
    }

    std::function<bool(DownloadEvent&)> on_download = [](DownloadEvent&) { return true; };
    std::vector<std::string> navigations;
    TestWindow window{640, 480};
    std::unique_ptr<Application> app;
    std::unique_ptr<EngineView> view;
};

}  // namespace orv::shell::win32::testing
