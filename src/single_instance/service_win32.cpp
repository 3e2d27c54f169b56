// The `single-instance` service on Windows. The launch (claim_or_hand_off)
// already owns the instance mutex and made the hidden hand-off window on the
// main thread, and handed both over (hand_over); the service takes each
// hand-off as the window receives it, and calls the callback with the
// application, for as long as the application runs, and lets both go at its
// exit. The shell's message loop on the main thread delivers the window's
// WM_COPYDATA messages, so nothing else of the shell is needed.
#include "single_instance/service.hpp"

#include <memory>
#include <utility>

#include "single_instance/handover.hpp"

namespace orv::single_instance {

namespace {

struct State {
    HandoffCallback callback;
    shell::Application* app = nullptr;
    Handover held;  // none for an ordinary copy

    Result<> init(shell::Application& application);

    // The mutex is released, then the window destroyed and its class
    // unregistered (release_handover).
    void on_exit() { held.release(); }
};

}  // namespace

// Called on the main thread, inside the window's WM_COPYDATA, for each
// hand-off: it is taken and handled before the launch is answered. Nothing is
// thrown back into the window procedure.
extern "C" {

static int take_at_once(void* context) {
    auto& state = *static_cast<State*>(context);
    try {
        for (HandOff& hand_off : state.held.take()) deliver_hand_off(*state.app, std::move(hand_off), state.callback);
    } catch (...) {
    }
    return 1;
}

}  // extern "C"

namespace {

Result<> State::init(shell::Application& application) {
    if (!held.receives()) return {};
    app = &application;
    if (!held.set_notify(take_at_once, this)) return fail("cannot take hand-offs: out of memory");
    return {};
}

}  // namespace

shell::Service make_service(OrvHandover& handover, HandoffCallback callback) {
    Handover held(handover);
    auto state = std::make_shared<State>();
    state->callback = std::move(callback);
    state->held = std::move(held);

    shell::Service service;
    service.name = std::string(kServiceName);
    service.init = [state](shell::Application& app) { return state->init(app); };
    service.on_exit = [state](shell::Application&) { state->on_exit(); };
    return service;
}

}  // namespace orv::single_instance
