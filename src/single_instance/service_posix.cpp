#include "single_instance/service.hpp"

#include <cstdio>
#include <cstdlib>
#include <list>
#include <memory>
#include <optional>
#include <utility>

#include "shell/app.hpp"
#include "single_instance/payload.hpp"
#include "single_instance/transport.hpp"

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
    std::string app_id;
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
        auto folder = runtime_folder(app_id);
        // Without a private folder there is no safe place to meet: run on our own.
        if (!folder) return {};
        const std::string lock_path = *folder + "/" + app_id + "-sim";
        const std::string socket_path = *folder + "/" + app_id + "-siw";

        auto acquired = InstanceLock::try_acquire(lock_path);
        if (!acquired) return {};
        if (*acquired) {
            lock = std::move(*acquired);
            auto listening = HandoffServer::listen(socket_path);
            if (listening) {
                server = std::move(*listening);
                server_watch = app.watch_fd(server->fd(), [this, &app] { on_connection(app); });
            }
            return {};
        }

        // Another copy runs. Hand the launch over, or, when nothing listens
        // (it is starting or ending), go on as a copy of our own.
        const std::string payload = build_payload(current_directory(), current_arguments());
        auto sent = send_handoff(socket_path, payload);
        if (sent && *sent == SendOutcome::NoListener) return {};
        std::fflush(nullptr);
        std::exit(0);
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

shell::Service make_service(std::string app_id, HandoffCallback callback) {
    auto state = std::make_shared<State>();
    state->app_id = std::move(app_id);
    state->callback = std::move(callback);

    shell::Service service;
    service.name = std::string(kServiceName);
    service.init = [state](shell::Application& app) { return state->init(app); };
    service.on_exit = [state](shell::Application&) { state->on_exit(); };
    return service;
}

}  // namespace orv::single_instance
