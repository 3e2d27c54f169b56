// The first thing a launch does: find out whether another copy runs.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "single_instance/claim.hpp"

namespace orv::single_instance {

// How long a second launch waits for the running copy to take its hand-off.
inline constexpr std::chrono::seconds kHandoffTimeout{20};

enum class LaunchVerdict {
    First,       // holds the instance (and normally takes hand-offs): runs
    Ordinary,    // another copy holds the instance but takes no hand-off (it is
                 // starting or ending): runs on its own
    Unsettled,   // whether another copy runs could not be found out safely: runs
                 // on its own, and says why
    HandedOver,  // the running copy took this launch: ends with status 0
    NotTaken,    // the running copy did not take it in time: ends, starting nothing
};

// The status a launch with `verdict` ends the process with before it runs
// anything: 0 once handed over, 1 when the running copy did not take it;
// nothing for a launch that goes on to run.
std::optional<int> end_status(LaunchVerdict verdict);

// What the process does after its launch is settled: end at once with
// `end_status` when it has one, else run holding `claim`.
struct LaunchOutcome {
    LaunchVerdict verdict = LaunchVerdict::Unsettled;
    std::optional<int> end_status;
    Claim claim;
};

// Settles this process's launch (launch_<os>.cpp) with its working directory
// and arguments as the hand-off, and writes the problem of a launch that does
// not run, or of an Unsettled one, to standard error; the caller (main) ends
// the process with the outcome's status, if it has one. Done before anything
// else is loaded, so that a second launch costs little. `timeout` bounds the
// wait for the running copy.
LaunchOutcome claim_or_hand_off(std::string_view app_id, std::chrono::milliseconds timeout = kHandoffTimeout);

// This launch's hand-off: its working directory and arguments as a payload
// (build_payload()), with the startup ids it was given (DESKTOP_STARTUP_ID,
// XDG_ACTIVATION_TOKEN) as fields, cut to kMaxPayloadSize
// (build_launch_payload()). The same on every system: where nobody sets them
// (Windows) there are no fields.
std::string launch_payload();

// This process's working directory (empty when it cannot be read or is not
// valid UTF-8, or UTF-16 on Windows) and its command line split into
// arguments. Defined by the platform's transport (transport_<os>.cpp).
std::string current_directory();
std::vector<std::string> current_arguments();

}  // namespace orv::single_instance
