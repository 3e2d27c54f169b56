// How a launch settles on Windows: the instance mutex and the hand-off window
// (transport_win32.hpp).
#pragma once

#include <chrono>
#include <string_view>

#include "single_instance/launch.hpp"
#include "single_instance/settle.hpp"
#include "single_instance/transport_win32.hpp"

namespace orv::single_instance {

// Claims the running copy's place, or hands `payload` (build_payload()) to the
// copy that holds it, waiting at most `timeout` for it. Ends nothing: the
// caller acts on the verdict (claim_or_hand_off() for this process).
//
// A first copy makes its hand-off window here, on the calling thread (the
// main thread, whose message loop is the program's), at once: a launch that
// comes while the copy is still starting then finds the window and waits for
// that loop, as on Linux it waits in the socket's backlog, instead of finding
// the place held and no window and running as a copy of its own. When the
// window cannot be made the copy still runs, holding the place, and later
// launches run on their own.
Settlement settle_launch(std::string_view app_id, std::string_view payload,
                         std::chrono::milliseconds timeout = kHandoffTimeout);

}  // namespace orv::single_instance
