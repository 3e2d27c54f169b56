#include "lib/main_window.hpp"

#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "desktop/known_folders.hpp"
#include "desktop/opener.hpp"
#include "desktop/opener_service.hpp"
#include "lib/downloads.hpp"
#include "lib/navigation.hpp"
#include "shell/bridge_names.hpp"

namespace orv::lib {

namespace {

// The last component of a full path on either platform.
std::string file_name(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void show_in_main_window(shell::Application& app, shell::Notice notice) {
    if (shell::Window* window = app.window(kMainWindowLabel)) window->show_notice(std::move(notice));
}

// The notice for a download that ended: what it was saved as, with the file's
// Open and Show in folder, or why it was not.
shell::Notice download_notice(const DownloadOutcome& outcome) {
    if (!outcome.saved) return shell::save_failed_notice(outcome.name, outcome.reason);
    return shell::saved_notice(
        outcome.name, [path = outcome.path] { (void)desktop::desktop_opener().open_file(path); },
        [path = outcome.path] { (void)desktop::desktop_opener().show_in_folder(path); },
        outcome.elsewhere ? std::string_view(*outcome.elsewhere) : std::string_view("Downloads"));
}

}  // namespace

Result<> open_main_window(shell::Application& app, const StartAddresses& addresses) {
    shell::WindowDescription main;
    main.label = std::string(kMainWindowLabel);
    main.url = addresses.start_address.href();
    main.title = std::string(kMainWindowTitle);
    main.inner_size = {1280, 840};
    main.min_inner_size = shell::LogicalSize{400, 600};
    main.background = shell::Color{0xED, 0xE9, 0xE6, 0xFF};
    NavigationRule rule(addresses.app_origin, std::string(shell::kLocalScheme),
                        [] { return &desktop::desktop_opener(); });
    main.navigation_scope = rule.scope();
    main.on_navigation = std::move(rule);
    // The rule is called for both ends of every download and keeps what it
    // handed out in between, so all calls must reach the same one.
    // Each download that ends, or cannot start, is told in the window.
    auto notify = [&app](const DownloadOutcome& outcome) { show_in_main_window(app, download_notice(outcome)); };
    auto download_rule = std::make_shared<DownloadRule>(desktop::downloads_folder(), DownloadRule::ExistsProbe{},
                                                        DownloadRule::Report{}, std::move(notify));
    main.on_download = [rule = std::move(download_rule)](shell::DownloadEvent& event) {
        return std::visit([&](auto& e) { return (*rule)(e); }, event);
    };

    // A hand-off the desktop refused is told in the window, from its own thread.
    desktop::on_open_failure([&app](const desktop::QueuedOpener::Failure& failure) {
        app.post([&app, failure] {
            show_in_main_window(app, failure.what == desktop::QueuedOpener::Failure::What::Address
                                         ? shell::link_failed_notice()
                                         : shell::open_failed_notice(file_name(failure.target), failure.reason));
        });
    });

    auto window = app.create_window(std::move(main));
    if (!window) return fail(std::move(window.error().message));
    return {};
}

void bring_main_window_forward(shell::Application& app, std::vector<std::string>, std::string) {
    shell::Window* window = app.window(kMainWindowLabel);
    if (window == nullptr) return;
    // Un-minimise first: focusing does nothing to a minimised window. The
    // window system restores it later, so its minimised state cannot be read
    // back here; the focus is asked for in every case. A hidden window stays
    // hidden.
    (void)window->unminimize();
    const auto visible = window->is_visible();
    if (visible && *visible) (void)window->present();
}

}  // namespace orv::lib
