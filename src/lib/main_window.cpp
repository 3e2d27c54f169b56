#include "lib/main_window.hpp"

#include <memory>
#include <utility>
#include <variant>

#include "desktop/known_folders.hpp"
#include "desktop/opener.hpp"
#include "lib/downloads.hpp"
#include "lib/navigation.hpp"
#include "shell/bridge_names.hpp"

namespace orv::lib {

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
    main.on_download = [rule = std::make_shared<DownloadRule>(desktop::downloads_folder())](
                           shell::DownloadEvent& event) {
        return std::visit([&](auto& e) { return (*rule)(e); }, event);
    };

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
