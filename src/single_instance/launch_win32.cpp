#include "single_instance/launch_win32.hpp"

#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "single_instance/handover.hpp"
#include "single_instance/payload.hpp"

namespace orv::single_instance {

void Claim::Deleter::operator()(Parts* parts) const noexcept { delete parts; }

namespace {

// The hand-off window as the body's receiver. Everything happens on the main
// thread, in the window's WM_COPYDATA: the hand-off is kept, the body told, and
// the body takes it at once, before the launch is answered.
struct WindowReceiver {
    HandoffWindow window;
    std::deque<HandOff> inbox;
};

WindowReceiver& receiver_of(void* receiver) { return *static_cast<WindowReceiver*>(receiver); }

}  // namespace

// The receiver's functions as the body calls them. Nothing is thrown across.
extern "C" {

static int receiver_set_notify(void* receiver, OrvNotify notify, void* context) {
    WindowReceiver& r = receiver_of(receiver);
    try {
        if (notify == nullptr) {
            r.window.set_handler({});
            return 1;
        }
        // Until a handler is set, hand-offs are answered and dropped (HandoffWindow).
        r.window.set_handler([&r, notify, context](HandOff hand_off) {
            r.inbox.push_back(std::move(hand_off));
            (void)notify(context);
        });
        if (!r.inbox.empty()) (void)notify(context);
        return 1;
    } catch (...) {
        return 0;  // out of memory
    }
}

static void receiver_take(void* receiver, OrvHandOffSink sink, void* context) {
    WindowReceiver& r = receiver_of(receiver);
    try {
        while (!r.inbox.empty()) {
            const HandOff hand_off = std::move(r.inbox.front());
            r.inbox.pop_front();
            give_hand_off(hand_off, sink, context);
        }
    } catch (...) {
        r.inbox.clear();  // out of memory: they were answered already, and are dropped
    }
}

static void receiver_stop(void* receiver) { delete static_cast<WindowReceiver*>(receiver); }

}  // extern "C"

namespace {

constexpr OrvReceiverCalls kReceiverCalls{receiver_set_notify, receiver_take, receiver_stop};

}  // namespace

Settlement settle_launch(std::string_view app_id, std::string_view payload, std::chrono::milliseconds timeout) {
    const HandoffNames names = handoff_names(app_id);
    LaunchSteps steps;
    steps.claim = [&]() -> Result<std::optional<Claim>> {
        auto mutex = take_instance_mutex(names.mutex);
        if (!mutex) return fail(std::move(mutex.error().message));
        if (!*mutex) return std::optional<Claim>{};
        Claim::Owned parts(new Claim::Parts);
        parts->mutex = std::move(**mutex);
        if (auto window = HandoffWindow::create(names)) parts->window.emplace(std::move(*window));
        return std::optional<Claim>(Claim(std::move(parts)));
    };
    steps.hand_off = [&](std::chrono::milliseconds left) { return send_handoff(names, payload, left); };
    return settle(steps, timeout);
}

OrvHandover hand_over(Claim claim) noexcept {
    OrvHandover handover = kEmptyHandover;
    Claim::Parts* parts = claim.parts();
    if (parts == nullptr) return handover;
    if (parts->window) {
        try {
            handover.receiver = new WindowReceiver{std::move(*parts->window), {}};
            handover.calls = &kReceiverCalls;
        } catch (...) {
            // Out of memory: the window goes with the claim, and later launches run on their own.
        }
    }
    if (parts->mutex) handover.lock = reinterpret_cast<std::intptr_t>(parts->mutex.release());
    return handover;
}

LaunchOutcome claim_or_hand_off(std::string_view app_id, std::chrono::milliseconds timeout) {
    return outcome_of(settle_launch(app_id, launch_payload(), timeout));
}

}  // namespace orv::single_instance
