// The running copy's hand-off receiver: a thread of its own that accepts later
// launches on the hand-off socket, checks and reads them, and answers each as
// soon as its frame is whole and valid, whatever the main thread is doing. The
// hand-offs it has answered wait in its inbox until the main thread takes them.
//
//   auto receiver = HandoffReceiver::start(std::move(server));
//   (*receiver)->set_notify([&] {
//       post_to_main_loop([&] { for (HandOff& h : (*receiver)->take()) use(h); });
//       return true;
//   });
//
// It holds at most `Limits::held` hand-offs at once, counting both those being
// read and those answered but not yet taken; while that many are held it
// accepts nobody, and later launches wait in the socket's backlog (their own
// deadline bounds that wait). A connection that has not delivered its whole
// frame within `Limits::receive_timeout` is hung up, unanswered, and so is one
// whose frame is broken, or whose sender has already given up waiting (its
// frame is not handed over: that launch has reported that it was not taken).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/error.hpp"
#include "base/fd_posix.hpp"
#include "single_instance/payload.hpp"
#include "single_instance/transport_posix.hpp"

namespace orv::single_instance {

class HandoffReceiver {
public:
    struct Limits {
        // Hand-offs held at once: being read, or answered and waiting in the inbox.
        std::size_t held = 8;
        // How long an accepted connection has to deliver its whole frame. A
        // launch sends it at once, so this only ends connections that send
        // nothing or dribble, which would otherwise hold the places above.
        std::chrono::milliseconds receive_timeout{3000};
    };

    // Takes over the listening socket and starts the thread. On failure the
    // socket is closed (and its path removed): later launches then find
    // nothing listening and run on their own.
    static Result<std::unique_ptr<HandoffReceiver>> start(HandoffServer server, Limits limits);
    static Result<std::unique_ptr<HandoffReceiver>> start(HandoffServer server) { return start(std::move(server), {}); }

    // Stops the thread and waits for it; connections still being read are
    // hung up unanswered (their launches end without being taken), then the
    // socket is closed and its path removed. Hand-offs still in the inbox are
    // dropped: they were answered already.
    ~HandoffReceiver();
    HandoffReceiver(const HandoffReceiver&) = delete;
    HandoffReceiver& operator=(const HandoffReceiver&) = delete;

    // Sets what is called, on the receiver's thread, when a hand-off arrives
    // and nobody has been told of the inbox since the last take(); and called
    // here at once when the inbox holds some already. Whoever it tells must
    // call take() once. It must not block, nor call back into the receiver: it
    // posts to the thread that takes. It answers whether it could tell; when
    // it could not, the next arrival tries again. It must not throw. (The
    // program's body reaches it only through the launcher's C functions,
    // handover.hpp.)
    using Notify = std::function<bool()>;
    void set_notify(Notify notify);

    // The hand-offs in the inbox, oldest first; their places are free again.
    std::vector<HandOff> take();

    // How many connections the thread has accepted so far, in all.
    std::size_t accepted() const noexcept { return accepted_.load(); }

private:
    HandoffReceiver(HandoffServer server, Fd wake, Limits limits);

    void run() noexcept;
    void serve();
    // Wakes the thread: to stop, or to accept again once places are free.
    void wake() noexcept;
    // Puts one hand-off in the inbox; what to call (tell()) to let the taker
    // know, when it has not been told yet.
    Notify queue(HandOff handoff);
    // Calls `notify` (a copy of notify_); told_ stays set only when it could tell.
    void tell(const Notify& notify);

    std::optional<HandoffServer> server_;  // closed early only when the thread fails
    Fd wake_;
    const Limits limits_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> accepted_{0};

    std::mutex mutex_;  // guards what follows
    std::deque<HandOff> inbox_;
    Notify notify_;
    bool told_ = false;  // notify_ was called for what is in the inbox

    std::thread thread_;  // last: started once everything above is in place
};

}  // namespace orv::single_instance
