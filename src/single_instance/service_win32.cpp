// The `single-instance` service on Windows. The launch (claim_or_hand_off)
// already owns the instance mutex and made the hidden hand-off window on the
// main thread; the service gives that window the callback, with the
// application, for as long as the application runs, and lets both go at its
// exit. The shell's message loop on the main thread delivers the window's
// WM_COPYDATA messages, so nothing else of the shell is needed.
#include "single_instance/service.hpp"

#include <memory>
#include <utility>

#include "single_instance/transport_win32.hpp"

namespace orv::single_instance {

namespace {

struct State {
    HandoffCallback callback;
    std::unique_ptr<Claim::Parts> parts;  // none for an ordinary copy

    Result<> init(shell::Application& app) {
        if (!parts || !parts->window) return {};
        // The window's record keeps the callback and the application; it goes
        // with the window.
        parts->window->set_handler([callback = callback, &app](HandOff hand_off) {
            if (callback) callback(app, std::move(hand_off.arguments), std::move(hand_off.working_directory));
        });
        return {};
    }

    // The mutex is released, then the window destroyed and its class
    // unregistered (Claim::Parts).
    void on_exit() { parts.reset(); }
};

}  // namespace

shell::Service make_service(Claim claim, HandoffCallback callback) {
    auto state = std::make_shared<State>();
    state->callback = std::move(callback);
    state->parts = claim.release();

    shell::Service service;
    service.name = std::string(kServiceName);
    service.init = [state](shell::Application& app) { return state->init(app); };
    service.on_exit = [state](shell::Application&) { state->on_exit(); };
    return service;
}

}  // namespace orv::single_instance
