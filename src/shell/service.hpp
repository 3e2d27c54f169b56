// A service: a named unit registered with the application builder. It is
// initialised once while the application is built, in registration order, and
// gets the exit event, again in registration order, after the event loop ends.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace orv::shell {

class Application;
class Window;

// Runs a page command; the reply is JSON text, an error becomes the rejection
// text of the page's pending call.
using CommandHandler = std::function<Result<std::string>(Application& app, std::string_view args_json)>;

struct Service {
    std::string name;  // lower case with hyphens, e.g. "window-state"
    std::function<Result<>(Application&)> init;
    std::function<void(Application&)> on_exit;                   // optional
    std::function<void(Application&, Window&)> on_window_created;  // optional; right after creation
    std::map<std::string, CommandHandler, std::less<>> commands;  // by command name, e.g. "open_url"
    std::vector<std::string> page_scripts;  // added to every page's top document before its own scripts
};

}  // namespace orv::shell
