#include "single_instance/service.hpp"

#include <sys/timerfd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>
#include <memory>
#include <optional>
#include <utility>

#include "shell/app.hpp"
#include "shell/fd_watch_posix.hpp"
#include "single_instance/payload.hpp"
#include "single_instance/transport_posix.hpp"

namespace orv::single_instance {

namespace {

// A running copy reads a handful of launches at once; while that many are
// being read, later ones wait in the socket's backlog (their own deadline
// bounds that wait).
constexpr std::size_t kMaxPendingHandoffs = 8;

// How long an accepted connection has to deliver its whole frame. A launch
// sends it at once, so this only ends connections that send nothing or dribble,
// which would otherwise hold the slots above for ever.
constexpr std::chrono::seconds kReceiveTimeout{3};

// A one-shot timer that the main loop can watch: readable once `delay` has
// passed.
Result<Fd> timer_after(std::chrono::milliseconds delay) {
    Fd timer(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
    if (!timer) return fail(std::string("timerfd_create: ") + std::strerror(errno));
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(delay.count() / 1000);
    when.it_value.tv_nsec = static_cast<long>((delay.count() % 1000) * 1000000);
    if (::timerfd_settime(timer.get(), 0, &when, nullptr) != 0) {
        return fail(std::string("timerfd_settime: ") + std::strerror(errno));
    }
    return timer;
}

struct PendingHandoff {
    HandoffConnection connection;
    Fd deadline;
    shell::FdWatch readable_watch;
    shell::FdWatch deadline_watch;
};

struct State {
    using Pending = std::list<PendingHandoff>::iterator;

    HandoffCallback callback;
    std::optional<InstanceLock> lock;
    std::optional<HandoffServer> server;
    shell::FdWatch server_watch;
    bool accepting = false;
    std::list<PendingHandoff> pending;

    void accept_launches(shell::Application& app) {
        if (accepting || !server) return;
        server_watch = shell::watch_fd(app, server->fd(), [this, &app] { on_connection(app); });
        accepting = true;
    }

    void pause_accepting() {
        server_watch.reset();
        accepting = false;
    }

    // Hangs up: the sender learns from a close without an answer that its
    // hand-off was not taken. `handoff` is gone afterwards.
    void finish(shell::Application& app, Pending handoff) {
        pending.erase(handoff);
        accept_launches(app);
    }

    // Reads what has arrived; true when the connection is done with (its
    // hand-off handled, or its frame broken).
    bool read_from(shell::Application& app, PendingHandoff& handoff) {
        auto read = handoff.connection.read_available();
        if (read && !*read) return false;  // more to come
        if (!read) return true;            // a broken or foreign frame
        HandOff launch = parse_payload(**read);
        if (callback) callback(app, std::move(launch.arguments), std::move(launch.working_directory));
        handoff.connection.acknowledge();
        return true;
    }

    void on_readable(shell::Application& app, Pending handoff) {
        if (read_from(app, *handoff)) finish(app, handoff);
    }

    void on_deadline(shell::Application& app, Pending handoff) {
        // Bytes that came in while the loop was busy still count.
        (void)read_from(app, *handoff);
        finish(app, handoff);
    }

    void on_connection(shell::Application& app) {
        auto accepted = server->accept();
        if (!accepted || !*accepted) return;  // another user's (closed), or nothing after all
        auto deadline = timer_after(kReceiveTimeout);
        if (!deadline) return;  // closed at once: an unread launch is not taken
        const Pending handoff =
            pending.insert(pending.end(), PendingHandoff{std::move(**accepted), std::move(*deadline), {}, {}});
        handoff->readable_watch =
            shell::watch_fd(app, handoff->connection.fd(), [this, &app, handoff] { on_readable(app, handoff); });
        handoff->deadline_watch =
            shell::watch_fd(app, handoff->deadline.get(), [this, &app, handoff] { on_deadline(app, handoff); });
        if (pending.size() >= kMaxPendingHandoffs) pause_accepting();
    }

    Result<> init(shell::Application& app) {
        // The launch claimed its place before the shell was loaded; the first
        // copy now takes the hand-offs that wait on its socket.
        accept_launches(app);
        return {};
    }

    void on_exit() {
        // The socket goes first, while the lock still keeps the next copy
        // from binding the same path: releasing the lock first would let that
        // copy listen and then lose its socket to our unlink.
        pending.clear();
        pause_accepting();
        server.reset();
        lock.reset();
    }
};

}  // namespace

shell::Service make_service(Claim claim, HandoffCallback callback) {
    auto state = std::make_shared<State>();
    state->callback = std::move(callback);
    if (const auto parts = claim.release()) {
        state->lock = std::move(parts->lock);
        state->server = std::move(parts->server);
    }

    shell::Service service;
    service.name = std::string(kServiceName);
    service.init = [state](shell::Application& app) { return state->init(app); };
    service.on_exit = [state](shell::Application&) { state->on_exit(); };
    return service;
}

}  // namespace orv::single_instance
