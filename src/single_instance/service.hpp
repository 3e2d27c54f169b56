// The `single-instance` service: only one copy of the program runs per user.
// The first copy holds the instance lock and takes hand-offs; a later launch
// sends its working directory and arguments to it and ends with status 0.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/service.hpp"

namespace orv::single_instance {

inline constexpr std::string_view kServiceName = "single-instance";

// Called on the main thread of the running copy for each hand-off.
using HandoffCallback =
    std::function<void(shell::Application& app, std::vector<std::string> arguments, std::string working_directory)>;

shell::Service make_service(std::string app_id, HandoffCallback callback);

}  // namespace orv::single_instance
