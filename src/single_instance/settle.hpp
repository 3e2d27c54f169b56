// How a launch settles, whatever carries its hand-off. The platform gives two
// steps, taking the running copy's place and handing this launch to the copy
// that holds it (launch_<os>.cpp); this decides the verdict from what they
// report and words the line a launch that does not simply run writes.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "single_instance/claim.hpp"
#include "single_instance/launch.hpp"

namespace orv::single_instance {

// What became of one hand-off sent to the running copy.
enum class SendOutcome {
    Delivered,   // the running copy has handled it
    NoListener,  // nothing takes hand-offs: the running copy is starting or ending
    TimedOut,    // no answer before the deadline
    Dropped,     // the running copy (or what stood in its place) did not take it
};

struct Settlement {
    LaunchVerdict verdict = LaunchVerdict::Unsettled;
    Claim claim;          // for First: what the running copy holds
    std::string problem;  // for Unsettled and NotTaken: one line for standard error
};

struct LaunchSteps {
    // Takes the running copy's place: its claim, or nothing while another
    // copy holds it; an error when that cannot be found out.
    std::function<Result<std::optional<Claim>>()> claim;
    // Hands this launch to the copy that holds the place, waiting at most
    // `left`; an error when the other end cannot be trusted with it.
    std::function<Result<SendOutcome>(std::chrono::milliseconds left)> hand_off;
};

// Claims the place, or else hands over, with `timeout` bounding every wait.
// When nothing takes hand-offs, the place is tried once more: the copy that
// held it may have ended meanwhile, and then this launch takes its place
// rather than running beside the next first copy. Still nothing: Ordinary.
Settlement settle(const LaunchSteps& steps, std::chrono::milliseconds timeout);

// The settlement of a launch that could not find out whether another copy
// runs, for the reason `why`.
Settlement unsettled(std::string_view why);

// What this process does after `settlement`: writes its problem line, if it
// has one, to standard error, and gives the status to end with, or else the
// claim to run holding.
LaunchOutcome outcome_of(Settlement settlement);

}  // namespace orv::single_instance
