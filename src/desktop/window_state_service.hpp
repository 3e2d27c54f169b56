// The `window-state` service on the window shell: loads the state file when the
// application is built, restores and follows every window, and saves the file
// when the application exits.
#pragma once

#include <string>
#include <string_view>

#include "desktop/window_state.hpp"
#include "shell/service.hpp"

namespace orv::desktop {

inline constexpr std::string_view kWindowStateServiceName = "window-state";

// What the program configures on this platform: the file's name, every flag,
// and the pixels the platform's file counts (window_state_{gtk,win32}.cpp).
WindowStateConfig platform_window_state_config();

shell::Service make_window_state_service(std::string app_id, WindowStateConfig config = platform_window_state_config());

}  // namespace orv::desktop
