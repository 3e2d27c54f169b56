// How a launch settles on POSIX: the instance lock and the hand-off socket in
// the user's runtime folder (transport_posix.hpp).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "single_instance/claim.hpp"
#include "single_instance/launch.hpp"
#include "single_instance/receiver_posix.hpp"
#include "single_instance/settle.hpp"
#include "single_instance/transport_posix.hpp"

namespace orv::single_instance {

// What the first copy holds: the instance lock for its whole life, and the
// listening socket when it could be bound; the receiver takes the socket over
// once it runs (receive_handoffs). hand_over() passes the lock and the
// receiver on to the program's body as plain values; the lock is the last to
// go (release_handover).
struct Claim::Parts {
    std::optional<InstanceLock> lock;
    std::optional<HandoffServer> server;         // until a receiver takes it
    std::unique_ptr<HandoffReceiver> receiver;  // once it has
};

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
// launch would then look for this copy in the wrong place. The claim's socket
// is only listened on: nothing answers until receive_handoffs() has started its
// receiver, and connections wait in the socket's backlog until then.
Launch settle_launch(std::string_view app_id, std::string_view payload,
                     std::chrono::milliseconds timeout = kHandoffTimeout);

// Starts answering hand-offs on the claim's socket, on a thread of their own
// (HandoffReceiver), so that a later launch is answered whatever this process
// is busy with, loading its body included. A claim without a socket, or whose
// receiver runs already, is left as it is. When the thread cannot be started
// the socket is closed, and later launches run on their own.
void receive_handoffs(Claim& claim);

}  // namespace orv::single_instance
