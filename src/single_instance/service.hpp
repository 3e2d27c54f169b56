// The `single-instance` service: only one copy of the program runs per user.
// The first copy holds the instance (its Claim) and takes hand-offs; a later
// launch sends its working directory and arguments to it, and main() ends it
// with status 0 (claim_or_hand_off, at the very start of the process).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "shell/app.hpp"
#include "shell/service.hpp"
#include "single_instance/handover.hpp"
#include "single_instance/payload.hpp"

namespace orv::single_instance {

inline constexpr std::string_view kServiceName = "single-instance";

// Called on the main thread of the running copy for each hand-off.
using HandoffCallback =
    std::function<void(shell::Application& app, std::vector<std::string> arguments, std::string working_directory)>;

// What the running copy does with one hand-off, on its main thread, on every
// system: the launch's startup ids go on the display before the callback
// presents the window, so that the desktop lets it come forward (on Wayland
// the compositor honours the launcher's token, not one the running copy asks
// for itself); then the launch's startup is complete, so that the desktop's
// "starting..." feedback ends, whether or not there was a window to present.
inline void deliver_hand_off(shell::Application& app, HandOff hand_off, const HandoffCallback& callback) {
    app.use_startup_ids(hand_off.startup);
    if (callback) callback(app, std::move(hand_off.arguments), std::move(hand_off.working_directory));
    app.complete_startup(hand_off.startup);
}

// The service of a launch that handed over `handover` (hand_over()): it takes
// everything in it at once (`handover` holds nothing after), and releases it
// at the application's exit, or when the service goes unused. The first copy
// serves hand-offs until then; an ordinary copy does nothing.
shell::Service make_service(OrvHandover& handover, HandoffCallback callback);

}  // namespace orv::single_instance
