// How a launch settles on POSIX: the instance lock and the hand-off socket in
// the user's runtime folder (transport_posix.hpp).
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "single_instance/launch.hpp"
#include "single_instance/settle.hpp"
#include "single_instance/transport_posix.hpp"

namespace orv::single_instance {

struct Launch : Settlement {
    std::string folder;  // the runtime folder settled in, when one was usable
};

// Claims the running copy's place in the user's runtime folder, or hands
// `payload` (build_payload()) to the copy that holds it. `timeout` bounds the
// whole hand-off, connecting included. Ends nothing: the caller acts on the
// verdict. claim_or_hand_off() acts on it for this process; a launch that runs
// and settled in the private fallback folder makes that its runtime folder
// (XDG_RUNTIME_DIR) for what it loads later: the engine would otherwise create
// the unusable folder, or put its sockets where others can write, and a later
// launch would then look for this copy in the wrong place. Connections that
// arrive before the first copy's event loop runs wait in the socket's backlog.
Launch settle_launch(std::string_view app_id, std::string_view payload,
                     std::chrono::milliseconds timeout = kHandoffTimeout);

}  // namespace orv::single_instance
