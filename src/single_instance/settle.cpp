/*
 * Decides whether a launch runs on or ends. settle() asks for the claim and, while another copy
 * holds it, tries the hand-off; each path out of it yields a Settlement built by settled().
 * outcome_of() then consumes that Settlement: it prints the problem line, and end_status() decides
 * whether the claim travels on with the process.
 */
#include "single_instance/settle.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace orv::single_instance {

namespace {

Settlement settled(LaunchVerdict verdict, std::string problem = {}) {
    Settlement settlement;
    settlement.verdict = verdict;
    settlement.problem = std::move(problem);
    return settlement;
}

}  // namespace

Settlement unsettled(std::string_view why) {
    return settled(LaunchVerdict::Unsettled, "Orvanel runs without looking for another copy: " + std::string(why));
}

Settlement settle(const LaunchSteps& steps, std::chrono::milliseconds timeout) {
    // Fixed once, before the loop, so both rounds share one allowance: with 5000 ms, a first round
    // that used 1200 ms leaves the second at most 3800 ms.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (int round = 0; round < 2; ++round) {
        auto claimed = steps.claim();
        if (!claimed) return unsettled(claimed.error().message);
        if (*claimed) {
            Settlement first = settled(LaunchVerdict::First);
            first.claim = std::move(**claimed);
            return first;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // claim() may itself outlast the deadline, which makes `left` negative; the step then gets
        // 0.
        auto sent = steps.hand_off(std::max(left, std::chrono::milliseconds{0}));
        if (!sent) return unsettled(sent.error().message);
        switch (*sent) {
            case SendOutcome::Delivered:
                return settled(LaunchVerdict::HandedOver);
            case SendOutcome::TimedOut:
                return settled(LaunchVerdict::NotTaken, "Orvanel is already running but did not answer within " +
                                                            std::to_string(timeout.count() / 1000) + " s");
            case SendOutcome::Dropped:
                return settled(LaunchVerdict::NotTaken, "Orvanel is already running but did not take this launch");
            case SendOutcome::NoListener:
                // Leaves only the switch, so this is the one outcome that reaches another round.
                break;
        }
    }
    return settled(LaunchVerdict::Ordinary);
}

std::optional<int> end_status(LaunchVerdict verdict) {
    switch (verdict) {
        case LaunchVerdict::HandedOver:
            return 0;
        case LaunchVerdict::NotTaken:
            return 1;
        case LaunchVerdict::First:
        case LaunchVerdict::Ordinary:
        case LaunchVerdict::Unsettled:
            break;
    }
    return std::nullopt;
}

LaunchOutcome outcome_of(Settlement settlement) {
    if (!settlement.problem.empty()) std::fprintf(stderr, "%s\n", settlement.problem.c_str());
    LaunchOutcome outcome;
    outcome.verdict = settlement.verdict;
    outcome.end_status = end_status(settlement.verdict);
    // Moved only when the process runs on; otherwise the claim stays in `settlement` and is
    // destroyed with it.
    if (!outcome.end_status) outcome.claim = std::move(settlement.claim);
    return outcome;
}

}  // namespace orv::single_instance
