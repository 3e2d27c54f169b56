// The program's one window and what a later launch does to it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "lib/start_address.hpp"
#include "shell/app.hpp"

namespace orv::lib {

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kMainWindowTitle = "Orvanel";

// Opens the window `main` on the web application's dashboard, with the
// navigation and download rules attached. `addresses` come from the build's
// origin (start_addresses()).
Result<> open_main_window(shell::Application& app, const StartAddresses& addresses);

// The hand-off callback: restores the main window if it is minimised and
// brings it to the front. The arguments and working directory are not used.
void bring_main_window_forward(shell::Application& app, std::vector<std::string> arguments,
                               std::string working_directory);

}  // namespace orv::lib
