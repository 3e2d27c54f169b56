/*
 * Carries hand-offs over the launcher's C boundary and keeps the body's hold on the running copy's
 * place. On the giving side, give_hand_off() lends a HandOff's strings to a sink as pointer and
 * size pairs. On the body's side, take() passes keep_hand_off() as that sink, with a local Taken
 * as its context, and returns the copies. Ownership moves by exchange: the source is left as
 * kEmptyHandover, so releasing it later does nothing.
 */
#include "single_instance/handover.hpp"

#include <string>
#include <utility>

namespace orv::single_instance {

namespace {

struct Taken {
    std::vector<HandOff> hand_offs;
};

}  // namespace

extern "C" {

// Copies one hand-off into the body's own strings. Nothing is thrown back
// into the launcher's code that calls it: a hand-off that does not fit in
// memory is dropped (it was answered already; its launch has ended).
static void keep_hand_off(void* context, OrvText working_directory, const OrvText* arguments,
                          std::size_t argument_count, OrvStartupIds startup) {
    auto* taken = static_cast<Taken*>(context);
    try {
        HandOff hand_off;
        hand_off.working_directory.assign(working_directory.data, working_directory.size);
        hand_off.arguments.reserve(argument_count);
        for (std::size_t i = 0; i < argument_count; ++i) {
            hand_off.arguments.emplace_back(arguments[i].data, arguments[i].size);
        }
        hand_off.startup.desktop_startup_id.assign(startup.desktop_startup_id.data, startup.desktop_startup_id.size);
        hand_off.startup.activation_token.assign(startup.activation_token.data, startup.activation_token.size);
        // Added only once fully copied, so a failure above leaves no half-filled entry.
        taken->hand_offs.push_back(std::move(hand_off));
    } catch (...) {
    }
}

}  // extern "C"

Handover::Handover(OrvHandover& from) noexcept : held_(std::exchange(from, kEmptyHandover)) {}

Handover::Handover(Handover&& other) noexcept : held_(std::exchange(other.held_, kEmptyHandover)) {}

Handover& Handover::operator=(Handover&& other) noexcept {
    if (this != &other) {
        // Releases the current lock and receiver before they are overwritten; on self-assignment
        // this would empty the object, hence the check.
        release();
        held_ = std::exchange(other.held_, kEmptyHandover);
    }
    return *this;
}

bool Handover::set_notify(OrvNotify notify, void* context) noexcept {
    // An empty handover has null calls, so receives() must be tested first.
    return receives() && held_.calls->set_notify(held_.receiver, notify, context) != 0;
}

std::vector<HandOff> Handover::take() {
    Taken taken;
    if (receives()) held_.calls->take(held_.receiver, keep_hand_off, &taken);
    return std::move(taken.hand_offs);
}

void give_hand_off(const HandOff& hand_off, OrvHandOffSink sink, void* context) {
    std::vector<OrvText> arguments;
    arguments.reserve(hand_off.arguments.size());
    // These point into hand_off's own strings, so nothing may change them until sink returns; with
    // no arguments the count is 0.
    for (const std::string& argument : hand_off.arguments) arguments.push_back({argument.data(), argument.size()});
    const shell::StartupIds& ids = hand_off.startup;
    const OrvStartupIds startup{{ids.desktop_startup_id.data(), ids.desktop_startup_id.size()},
                                {ids.activation_token.data(), ids.activation_token.size()}};
    sink(context, {hand_off.working_directory.data(), hand_off.working_directory.size()}, arguments.data(),
         arguments.size(), startup);
}

}  // namespace orv::single_instance
