#include "single_instance/settle.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orv::single_instance {
namespace {

using namespace std::chrono_literals;

// One answer of a platform step, as the fake steps below give it.
struct ClaimStep {
    bool error = false;
    bool claimed = false;
};
struct SendStep {
    bool error = false;
    SendOutcome outcome = SendOutcome::NoListener;
};

ClaimStep claimed() { return {false, true}; }
ClaimStep held() { return {false, false}; }
ClaimStep claim_error() { return {true, false}; }
SendStep sent(SendOutcome outcome) { return {false, outcome}; }
SendStep send_error() { return {true, SendOutcome::NoListener}; }

// Steps that answer from scripts, one entry per call, and count the calls.
struct FakeSteps {
    FakeSteps(std::vector<ClaimStep> c, std::vector<SendStep> s) : claims(std::move(c)), sends(std::move(s)) {}

    std::vector<ClaimStep> claims;
    std::vector<SendStep> sends;
    std::size_t claim_calls = 0;
    std::size_t send_calls = 0;
    std::vector<std::chrono::milliseconds> lefts;

    LaunchSteps steps() {
        LaunchSteps s;
        s.claim = [this]() -> Result<std::optional<Claim>> {
            const ClaimStep step = claims.at(claim_calls++);
            if (step.error) return fail("the lock is broken");
            if (!step.claimed) return std::optional<Claim>{};
            return std::optional<Claim>(Claim());
        };
        s.hand_off = [this](std::chrono::milliseconds left) -> Result<SendOutcome> {
            lefts.push_back(left);
            const SendStep step = sends.at(send_calls++);
            if (step.error) return fail("the other end belongs to another user");
            return step.outcome;
        };
        return s;
    }
};

// The verdict and the line for each thing the platform's steps can report.
// Attacks: a wrong verdict for an outcome (a launch that runs when it should
// end, or ends with the wrong status), a missing or wrong reason, a launch
// that hands over to nothing without trying for the place once more, or one
// that tries more than once more.
TEST(SettleLaunch, EachReportOfThePlatformGivesItsVerdictAndLine) {
    struct Case {
        const char* what;
        std::vector<ClaimStep> claims;
        std::vector<SendStep> sends;
        LaunchVerdict verdict;
        std::string problem;  // the line's start; empty: no line at all
    };
    const std::string unsettled = "Orvanel runs without looking for another copy: ";
    const std::vector<Case> cases = {
        {"the place is free", {claimed()}, {}, LaunchVerdict::First, ""},
        {"the running copy takes it", {held()}, {sent(SendOutcome::Delivered)}, LaunchVerdict::HandedOver, ""},
        {"no answer in time",
         {held()},
         {sent(SendOutcome::TimedOut)},
         LaunchVerdict::NotTaken,
         "Orvanel is already running but did not answer within 3 s"},
        {"refused",
         {held()},
         {sent(SendOutcome::Dropped)},
         LaunchVerdict::NotTaken,
         "Orvanel is already running but did not take this launch"},
        {"nothing takes hand-offs, twice",
         {held(), held()},
         {sent(SendOutcome::NoListener), sent(SendOutcome::NoListener)},
         LaunchVerdict::Ordinary,
         ""},
        {"the holder ended meanwhile", {held(), claimed()}, {sent(SendOutcome::NoListener)}, LaunchVerdict::First, ""},
        {"nothing takes hand-offs, then the holder answers",
         {held(), held()},
         {sent(SendOutcome::NoListener), sent(SendOutcome::Delivered)},
         LaunchVerdict::HandedOver,
         ""},
        {"the place cannot be looked at", {claim_error()}, {}, LaunchVerdict::Unsettled, unsettled + "the lock is broken"},
        {"the other end is not trusted",
         {held()},
         {send_error()},
         LaunchVerdict::Unsettled,
         unsettled + "the other end belongs to another user"},
        {"the second look at the place fails",
         {held(), claim_error()},
         {sent(SendOutcome::NoListener)},
         LaunchVerdict::Unsettled,
         unsettled + "the lock is broken"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSteps fake{c.claims, c.sends};
        const Settlement settled = settle(fake.steps(), 3s);
        EXPECT_EQ(settled.verdict, c.verdict);
        EXPECT_EQ(settled.problem, c.problem);
        EXPECT_EQ(fake.claim_calls, c.claims.size()) << "every scripted step, and no more, was taken";
        EXPECT_EQ(fake.send_calls, c.sends.size());
    }
}

// Attacks: a send given more than the launch's whole bound, or a negative
// wait once it is used up.
TEST(SettleLaunch, EverySendWaitsWithinWhatIsLeftOfTheBound) {
    for (const auto timeout : {0ms, 1ms, 250ms, std::chrono::milliseconds(kHandoffTimeout)}) {
        FakeSteps fake{{held(), held()}, {sent(SendOutcome::NoListener), sent(SendOutcome::NoListener)}};
        (void)settle(fake.steps(), timeout);
        ASSERT_EQ(fake.lefts.size(), 2u);
        for (const auto left : fake.lefts) {
            EXPECT_GE(left.count(), 0);
            EXPECT_LE(left, timeout);
        }
        EXPECT_LE(fake.lefts[1], fake.lefts[0]);
    }
}

// What main() does with each verdict: a launch that handed over ends well, one
// the running copy did not take ends with a failure, every other one runs.
// Attacks: a second launch that goes on to open a window, or a first one that
// ends.
TEST(LaunchEndStatus, OnlyLaunchesThatDoNotRunEndTheProcess) {
    const struct {
        LaunchVerdict verdict;
        std::optional<int> status;
    } cases[] = {
        {LaunchVerdict::First, std::nullopt},     {LaunchVerdict::Ordinary, std::nullopt},
        {LaunchVerdict::Unsettled, std::nullopt}, {LaunchVerdict::HandedOver, 0},
        {LaunchVerdict::NotTaken, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(end_status(c.verdict), c.status) << static_cast<int>(c.verdict);
}

// What the process is told: the settlement's one line on standard error (and
// nothing for a launch without a problem), and the same end status as above.
// Attacks: a silent refusal, a line written twice, or an outcome that runs a
// launch that should end.
TEST(LaunchOutcomeOf, WritesTheProblemLineOnceAndCarriesTheEndStatus) {
    const struct {
        LaunchVerdict verdict;
        const char* problem;
    } cases[] = {
        {LaunchVerdict::First, ""},
        {LaunchVerdict::HandedOver, ""},
        {LaunchVerdict::NotTaken, "Orvanel is already running but did not take this launch"},
        {LaunchVerdict::Unsettled, "Orvanel runs without looking for another copy: no folder"},
    };
    for (const auto& c : cases) {
        Settlement settlement;
        settlement.verdict = c.verdict;
        settlement.problem = c.problem;
        ::testing::internal::CaptureStderr();
        const LaunchOutcome outcome = outcome_of(std::move(settlement));
        const std::string written = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(written, *c.problem ? std::string(c.problem) + "\n" : std::string()) << c.problem;
        EXPECT_EQ(outcome.verdict, c.verdict);
        EXPECT_EQ(outcome.end_status, end_status(c.verdict));
    }
}

}  // namespace
}  // namespace orv::single_instance
