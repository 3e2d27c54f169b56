// The first thing a launch does: find out whether another copy runs.
#pragma once

#include <optional>
#include <string_view>

#include "single_instance/transport.hpp"

namespace orv::single_instance {

// What this launch holds when it goes on to run: the instance lock and the
// listening hand-off socket for the first copy; nothing for an ordinary copy
// (another copy holds the lock but does not listen, or there is no private
// folder to meet in).
struct Claim {
    std::optional<InstanceLock> lock;
    std::optional<HandoffServer> server;
};

// Claims the running copy's place, or hands this launch (working directory and
// arguments) to the copy that holds it and ends the process with status 0.
// Done before anything else is loaded, so that a second launch costs little:
// connections that arrive before the first copy's event loop runs wait in the
// socket's backlog.
Claim claim_or_hand_off(std::string_view app_id);

}  // namespace orv::single_instance
