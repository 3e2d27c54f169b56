// The platform-neutral half of the page bridge: which commands the registered
// services offer, and how a request the access check let through reaches its
// service. The toolkit backends carry the messages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "shell/access_check.hpp"
#include "shell/service.hpp"

namespace orv::shell {

// The services' commands, for the access check, with the bridge's own channel
// service added.
CommandDirectory command_directory(const std::vector<Service>& services);

// Runs a command that the access check let through. A reply is JSON text; an
// error carries the text that the page's call is rejected with.
Result<std::string> run_page_command(Application& app, const std::vector<Service>& services,
                                     const Decision& decision, std::string_view args_json);

}  // namespace orv::shell
