// The first thing a launch does: find out whether another copy runs.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "single_instance/transport.hpp"

namespace orv::single_instance {

// What this launch holds when it goes on to run: the instance lock and the
// listening hand-off socket for the first copy; nothing for a copy that runs
// on its own.
struct Claim {
    std::optional<InstanceLock> lock;
    std::optional<HandoffServer> server;
};

enum class LaunchVerdict {
    First,       // holds the lock (and normally the socket): runs and takes hand-offs
    Ordinary,    // another copy holds the lock but nothing listens (it is starting
                 // or ending): runs on its own
    Unsettled,   // whether another copy runs could not be found out safely: runs
                 // on its own, and says why
    HandedOver,  // the running copy took this launch: ends with status 0
    NotTaken,    // the running copy did not take it in time: ends, starting nothing
};

struct Launch {
    LaunchVerdict verdict = LaunchVerdict::Unsettled;
    Claim claim;          // for First
    std::string problem;  // for Unsettled and NotTaken: one line for standard error
    std::string folder;   // the runtime folder settled in, when one was usable
};

// Claims the running copy's place in the user's runtime folder, or hands
// `payload` (build_payload()) to the copy that holds it. `timeout` bounds the
// whole hand-off, connecting included. Ends nothing: the caller acts on the
// verdict.
Launch settle_launch(std::string_view app_id, std::string_view payload,
                     std::chrono::milliseconds timeout = kHandoffTimeout);

// The status a launch with `verdict` ends the process with before it runs
// anything: 0 once handed over, 1 when the running copy did not take it;
// nothing for a launch that goes on to run.
std::optional<int> end_status(LaunchVerdict verdict);

// What the process does after its launch is settled: end at once with
// `end_status` when it has one, else run holding `claim`.
struct LaunchOutcome {
    std::optional<int> end_status;
    Claim claim;
};

// settle_launch() for this process's working directory and arguments, then
// acted on: writes the problem of a launch that did not run, or of an
// Unsettled one, to standard error; the caller (main) ends the process with
// the outcome's status, if it has one. A launch that runs and settled in the
// private fallback folder makes that its runtime folder (XDG_RUNTIME_DIR) for
// what it loads later: the engine would otherwise create the unusable folder,
// or put its sockets where others can write, and a later launch would then
// look for this copy in the wrong place. Done before anything else is loaded,
// so that a second launch costs little: connections that arrive before the
// first copy's event loop runs wait in the socket's backlog.
LaunchOutcome claim_or_hand_off(std::string_view app_id);

}  // namespace orv::single_instance
