/*
 * Settles a launch through a lock and a socket in the runtime folder, then turns what a first copy
 * holds into plain values. claim_or_hand_off() runs settle_launch(), adjusts the environment and
 * only then starts the receiver's thread; hand_over() later moves the lock and receiver out of the
 * claim. From there the program's body reaches the receiver through a table of C functions, and
 * stopping it deletes it.
 */
#include "single_instance/launch_posix.hpp"

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "single_instance/handover.hpp"
#include "single_instance/payload.hpp"

namespace orv::single_instance {

// Members go in reverse order of declaration, so the receiver and socket are gone before the lock.
void Claim::Deleter::operator()(Parts* parts) const noexcept { delete parts; }

namespace {

HandoffReceiver& receiver_of(void* receiver) { return *static_cast<HandoffReceiver*>(receiver); }

}  // namespace

// The receiver's functions as the body calls them: the launcher's own code on
// the launcher's own objects. Nothing is thrown across.
extern "C" {

static int receiver_set_notify(void* receiver, OrvNotify notify, void* context) {
    // A null `notify` leaves `told` empty, which unsets the earlier callback.
    try {
        HandoffReceiver::Notify told;
        if (notify != nullptr) told = [notify, context]() noexcept { return notify(context) != 0; };
        receiver_of(receiver).set_notify(std::move(told));
        return 1;
    } catch (...) {
        return 0;  // out of memory
    }
}

static void receiver_take(void* receiver, OrvHandOffSink sink, void* context) {
    try {
        // take() empties the inbox under its mutex and returns, so the sink runs with that mutex
        // free.
        for (const HandOff& hand_off : receiver_of(receiver).take()) give_hand_off(hand_off, sink, context);
    } catch (...) {
        // Out of memory: what was taken had been answered already, and is dropped.
    }
}

// Blocks until the receiver's thread has ended, because the destructor joins it.
static void receiver_stop(void* receiver) { delete static_cast<HandoffReceiver*>(receiver); }

}  // extern "C"

namespace {

constexpr OrvReceiverCalls kReceiverCalls{receiver_set_notify, receiver_take, receiver_stop};

}  // namespace

Launch settle_launch(std::string_view app_id, std::string_view payload, std::chrono::milliseconds timeout) {
    auto folder = runtime_folder(app_id);
    if (!folder) return Launch{unsettled(folder.error().message), {}};
    // Folder /run/user/1000 and id orv give the lock orv-sim and the socket orv-siw there.
    const std::string base = *folder + "/" + std::string(app_id);

    LaunchSteps steps;
    steps.claim = [&]() -> Result<std::optional<Claim>> {
        auto acquired = InstanceLock::try_acquire(base + "-sim");
        if (!acquired) return fail(std::move(acquired.error().message));
        // Held by another copy: a success with no claim, unlike the failure above.
        if (!*acquired) return std::optional<Claim>{};
        Claim::Owned parts(new Claim::Parts);
        parts->lock = std::move(*acquired);
        if (auto listening = HandoffServer::listen(base + "-siw")) parts->server = std::move(*listening);
        return std::optional<Claim>(Claim(std::move(parts)));
    };
    steps.hand_off = [&](std::chrono::milliseconds left) { return send_handoff(base + "-siw", payload, left); };
    return Launch{settle(steps, timeout), *folder};
}

void receive_handoffs(Claim& claim) {
    Claim::Parts* parts = claim.parts();
    if (parts == nullptr || parts->receiver || !parts->server) return;
    HandoffServer server = std::move(*parts->server);
    // A moved-from optional still counts as full; without the reset, a later call could start a
    // receiver on an emptied server.
    parts->server.reset();
    if (auto started = HandoffReceiver::start(std::move(server))) parts->receiver = std::move(*started);
}

OrvHandover hand_over(Claim claim) noexcept {
    try {
        receive_handoffs(claim);
    } catch (...) {
        // Out of memory: the socket goes with the claim, and later launches run on their own.
    }
    OrvHandover handover = kEmptyHandover;
    Claim::Parts* parts = claim.parts();
    if (parts == nullptr) return handover;
    // Released, not copied: `claim` is destroyed on return and would otherwise give up the lock.
    if (parts->lock) handover.lock = parts->lock->release();
    if (parts->receiver) {
        handover.receiver = parts->receiver.release();
        handover.calls = &kReceiverCalls;
    }
    return handover;
}

LaunchOutcome claim_or_hand_off(std::string_view app_id, std::chrono::milliseconds timeout) {
    Launch launch = settle_launch(app_id, launch_payload(), timeout);
    // An Unsettled launch can have an empty folder, which must not become the variable's value.
    if (!end_status(launch.verdict) && launch.verdict != LaunchVerdict::Unsettled) {
        if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); !xdg || launch.folder != xdg) {
            ::setenv("XDG_RUNTIME_DIR", launch.folder.c_str(), 1);
        }
    }
    LaunchOutcome outcome = outcome_of(std::move(launch));
    // After the environment is settled: the receiver's thread runs from here on.
    receive_handoffs(outcome.claim);
    return outcome;
}

}  // namespace orv::single_instance
