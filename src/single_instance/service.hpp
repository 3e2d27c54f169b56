// The `single-instance` service: only one copy of the program runs per user.
// The first copy holds the instance (its Claim) and takes hand-offs; a later
// launch sends its working directory and arguments to it, and main() ends it
// with status 0 (claim_or_hand_off, at the very start of the process).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/service.hpp"
#include "single_instance/handover.hpp"

namespace orv::single_instance {

inline constexpr std::string_view kServiceName = "single-instance";

// Called on the main thread of the running copy for each hand-off.
using HandoffCallback =
    std::function<void(shell::Application& app, std::vector<std::string> arguments, std::string working_directory)>;

// The service of a launch that handed over `handover` (hand_over()): it takes
// everything in it at once (`handover` holds nothing after), and releases it
// at the application's exit, or when the service goes unused. The first copy
// serves hand-offs until then; an ordinary copy does nothing.
shell::Service make_service(OrvHandover& handover, HandoffCallback callback);

}  // namespace orv::single_instance
