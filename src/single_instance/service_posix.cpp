#include "single_instance/service.hpp"

#include <memory>
#include <optional>
#include <utility>

#include "shell/app.hpp"
#include "single_instance/payload.hpp"

namespace orv::single_instance {

namespace {

struct State;

// Whom the receiver tells, from its own thread, that hand-offs wait: the main
// loop, through a posted task.
struct Teller {
    std::weak_ptr<State> state;
    shell::Application* app = nullptr;
};

// The receiver answers later launches on a thread of the launcher's (started
// before the body was loaded) and keeps what it answered in its inbox; each
// time the inbox fills, one task on the main loop takes it and calls the
// callback for every hand-off in it.
struct State : std::enable_shared_from_this<State> {
    HandoffCallback callback;
    // Declared before the handover, which stops the receiver's thread: it
    // is told through this until then.
    std::optional<Teller> teller;
    Handover held;

    void hand_over(shell::Application& app) {
        for (HandOff& launch : held.take()) deliver_hand_off(app, std::move(launch), callback);
    }

    Result<> init(shell::Application& app);

    // The receiver goes before the lock (release_handover). Launches being
    // read are hung up unanswered; those answered but not yet handed over are
    // dropped with the application.
    void on_exit() { held.release(); }
};

}  // namespace

// Called on the receiver's thread: only posts. Nothing is thrown back into
// the receiver, which runs on the launcher's copy of the C++ runtime.
extern "C" {

static int tell_main_loop(void* context) {
    const Teller& teller = *static_cast<const Teller*>(context);
    try {
        teller.app->post([state = teller.state, app = teller.app] {
            if (const auto alive = state.lock()) alive->hand_over(*app);
        });
        return 1;
    } catch (...) {
        return 0;  // out of memory: the next arrival tries again
    }
}

}  // extern "C"

namespace {

Result<> State::init(shell::Application& app) {
    if (!held.receives()) return {};  // an ordinary copy, or no socket: nothing to take
    teller.emplace(Teller{weak_from_this(), &app});
    if (!held.set_notify(tell_main_loop, &*teller)) return fail("cannot take hand-offs: out of memory");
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
