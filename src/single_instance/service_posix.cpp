#include "single_instance/service.hpp"

#include <list>
#include <memory>
#include <optional>
#include <utility>

#include "shell/app.hpp"
#include "single_instance/payload.hpp"

namespace orv::single_instance {

namespace {

// A running copy serves a handful of launches at once; more are turned away.
constexpr std::size_t kMaxPendingHandoffs = 8;

struct PendingHandoff {
    HandoffConnection connection;
    shell::FdWatch watch;
    bool finished = false;
};

struct State {
    HandoffCallback callback;
    std::optional<InstanceLock> lock;
    std::optional<HandoffServer> server;
    shell::FdWatch server_watch;
    std::list<PendingHandoff> pending;

    void drop_finished() { pending.remove_if([](const PendingHandoff& p) { return p.finished; }); }

    void on_readable(shell::Application& app, PendingHandoff& handoff) {
        if (handoff.finished) return;
        auto read = handoff.connection.read_available();
        if (read && !*read) return;  // more to come
        handoff.finished = true;
        handoff.watch.reset();
        if (!read) return;  // a broken or foreign frame: hang up
        HandOff launch = parse_payload(**read);
        if (callback) callback(app, std::move(launch.arguments), std::move(launch.working_directory));
        handoff.connection.acknowledge();
    }

    void on_connection(shell::Application& app) {
        drop_finished();
        auto accepted = server->accept();
        if (!accepted || !*accepted || pending.size() >= kMaxPendingHandoffs) return;
        PendingHandoff& handoff = pending.emplace_back(PendingHandoff{std::move(**accepted), {}, false});
        handoff.watch = app.watch_fd(handoff.connection.fd(), [this, &app, &handoff] { on_readable(app, handoff); });
    }

    Result<> init(shell::Application& app) {
        // The launch claimed its place before the shell was loaded; the first
        // copy now takes the hand-offs that wait on its socket.
        if (server) server_watch = app.watch_fd(server->fd(), [this, &app] { on_connection(app); });
        return {};
    }

    void on_exit() {
        // The socket goes first, while the lock still keeps the next copy
        // from binding the same path: releasing the lock first would let that
        // copy listen and then lose its socket to our unlink.
        pending.clear();
        server_watch.reset();
        server.reset();
        lock.reset();
    }
};

}  // namespace

shell::Service make_service(Claim claim, HandoffCallback callback) {
    auto state = std::make_shared<State>();
    state->callback = std::move(callback);
    state->lock = std::move(claim.lock);
    state->server = std::move(claim.server);

    shell::Service service;
    service.name = std::string(kServiceName);
    service.init = [state](shell::Application& app) { return state->init(app); };
    service.on_exit = [state](shell::Application&) { state->on_exit(); };
    return service;
}

}  // namespace orv::single_instance
