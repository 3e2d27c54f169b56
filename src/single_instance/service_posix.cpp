#include "single_instance/service.hpp"

#include <memory>
#include <optional>
#include <utility>

#include "shell/app.hpp"
#include "single_instance/launch_posix.hpp"
#include "single_instance/payload.hpp"

namespace orv::single_instance {

namespace {

// The receiver answers later launches on a thread of its own (normally
// started by the launcher, before the body was loaded) and keeps what it
// answered in its inbox; each time the inbox fills, one task on the main loop
// takes it and calls the callback for every hand-off in it.
struct State : std::enable_shared_from_this<State> {
    HandoffCallback callback;
    // Declared in the order they go: the receiver (its thread, then the
    // socket) before the lock, which keeps the next copy from binding the
    // socket's path until ours is gone.
    std::optional<InstanceLock> lock;
    std::unique_ptr<HandoffReceiver> receiver;

    void hand_over(shell::Application& app) {
        if (!receiver) return;  // exit came first
        for (HandOff& launch : receiver->take()) {
            if (callback) callback(app, std::move(launch.arguments), std::move(launch.working_directory));
        }
    }

    Result<> init(shell::Application& app) {
        if (!receiver) return {};  // an ordinary copy, or no socket: nothing to take
        // Called on the receiver's thread: only posts. Nothing is thrown back
        // into the receiver: it may run another copy of the C++ runtime (the
        // launcher's) than this code does.
        receiver->set_notify([weak = weak_from_this(), &app]() noexcept {
            try {
                app.post([weak, &app] {
                    if (const auto state = weak.lock()) state->hand_over(app);
                });
                return true;
            } catch (...) {
                return false;  // out of memory: the next arrival tries again
            }
        });
        return {};
    }

    void on_exit() {
        // The thread ends and the socket goes first, while the lock still
        // keeps the next copy from binding the same path: releasing the lock
        // first would let that copy listen and then lose its socket to our
        // unlink. Launches being read are hung up unanswered; those answered
        // but not yet handed over are dropped with the application.
        receiver.reset();
        lock.reset();
    }
};

}  // namespace

shell::Service make_service(Claim claim, HandoffCallback callback) {
    auto state = std::make_shared<State>();
    state->callback = std::move(callback);
    // A claim whose receiver the launch did not start (it runs without the
    // launcher) gets one here.
    receive_handoffs(claim);
    if (const auto parts = claim.release()) {
        state->lock = std::move(parts->lock);
        state->receiver = std::move(parts->receiver);
    }

    shell::Service service;
    service.name = std::string(kServiceName);
    service.init = [state](shell::Application& app) { return state->init(app); };
    service.on_exit = [state](shell::Application&) { state->on_exit(); };
    return service;
}

}  // namespace orv::single_instance
