#include "single_instance/receiver_posix.hpp"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <system_error>
#include <utility>

#include "shell/boundary.hpp"

namespace orv::single_instance {

namespace {

using Clock = std::chrono::steady_clock;

// After accept() fails the socket is left alone for this long: an error that
// leaves the connection queued (no descriptor left) would otherwise keep the
// thread spinning.
constexpr std::chrono::milliseconds kAcceptPause{100};

struct Reading {
    HandoffConnection connection;
    Clock::time_point deadline;
};

// poll()'s time-out for `deadline`: rounded up, so that the thread never wakes
// just before it and spins; -1 (none) for no deadline.
int poll_timeout(std::optional<Clock::time_point> deadline) {
    if (!deadline) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60'000));
}

// Whether the peer of `fd` has closed its end: a launch only closes after its
// answer came, or after it stopped waiting for one.
bool sender_left(int fd) {
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// Blocks every signal on the calling thread for its life, and restores the
// mask after: a thread started meanwhile keeps them all blocked, so that the
// process's signals go to the main thread, where the toolkit handles them.
class AllSignalsBlocked {
public:
    AllSignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        blocked_ = ::pthread_sigmask(SIG_SETMASK, &all, &old_) == 0;
    }
    ~AllSignalsBlocked() {
        if (blocked_) ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    AllSignalsBlocked(const AllSignalsBlocked&) = delete;
    AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

private:
    sigset_t old_{};
    bool blocked_ = false;
};

}  // namespace

HandoffReceiver::HandoffReceiver(HandoffServer server, Fd wake, Limits limits)
    : server_(std::move(server)), wake_(std::move(wake)), limits_(limits) {}

Result<std::unique_ptr<HandoffReceiver>> HandoffReceiver::start(HandoffServer server, Limits limits) {
    Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake) return fail(std::string("eventfd: ") + std::strerror(errno));
    std::unique_ptr<HandoffReceiver> receiver(new HandoffReceiver(std::move(server), std::move(wake), limits));
    try {
        const AllSignalsBlocked blocked;
        receiver->thread_ = std::thread([r = receiver.get()] { r->run(); });
    } catch (const std::system_error& e) {
        return fail(std::string("cannot start the hand-off thread: ") + e.what());
    }
    (void)::pthread_setname_np(receiver->thread_.native_handle(), "orv-handoff");
    return receiver;
}

HandoffReceiver::~HandoffReceiver() {
    stopping_.store(true);
    wake();
    if (thread_.joinable()) thread_.join();
    // Now the socket goes (server_), after every connection it accepted.
}

void HandoffReceiver::wake() noexcept {
    const std::uint64_t one = 1;
    // A full counter (it never is) still leaves the descriptor readable.
    (void)!::write(wake_.get(), &one, sizeof(one));
}

void HandoffReceiver::set_notify(Notify notify) {
    Notify call_now;
    {
        const std::lock_guard lock(mutex_);
        notify_ = std::move(notify);
        if (notify_ && !inbox_.empty() && !told_) {
            told_ = true;
            call_now = notify_;
        }
    }
    if (call_now) tell(call_now);
}

void HandoffReceiver::tell(const Notify& notify) {
    if (notify()) return;
    const std::lock_guard lock(mutex_);
    told_ = false;
}

std::vector<HandOff> HandoffReceiver::take() {
    std::vector<HandOff> taken;
    {
        const std::lock_guard lock(mutex_);
        taken.assign(std::make_move_iterator(inbox_.begin()), std::make_move_iterator(inbox_.end()));
        inbox_.clear();
        told_ = false;
    }
    if (!taken.empty()) wake();  // places are free: the thread may accept again
    return taken;
}

HandoffReceiver::Notify HandoffReceiver::queue(HandOff handoff) {
    const std::lock_guard lock(mutex_);
    inbox_.push_back(std::move(handoff));
    if (!notify_ || told_) return {};
    told_ = true;
    return notify_;
}

void HandoffReceiver::run() noexcept {
    const bool served = shell::call_guarded(
        "hand-off receiver",
        [this] {
            serve();
            return true;
        },
        []() noexcept { return false; });
    if (served) return;
    // The thread cannot go on (out of memory, or poll() failing): nobody
    // would answer the socket, so it goes, and later launches find nothing
    // listening and run on their own instead of waiting for their deadline.
    server_.reset();
}

void HandoffReceiver::serve() {
    std::vector<Reading> reading;
    std::vector<pollfd> polled;
    Clock::time_point accept_paused_until{};

    // Reads what has arrived on `r`; true when the connection is done with:
    // its hand-off is in the inbox and answered, or it is hung up unanswered
    // (a broken or foreign frame, or a sender that went away).
    auto read_from = [this](Reading& r) {
        auto read = r.connection.read_available();
        if (read && !*read) return false;  // more to come
        if (!read) return true;
        // A launch that gave up waiting (it waited in the backlog while every
        // place was held) has told its user that it was not taken: its frame
        // is still there to read, but it is not handed over behind its back.
        if (sender_left(r.connection.fd())) return true;
        // In the inbox before the answer, so that an answered launch is never
        // lost; the main thread is told after the answer, so that the launch
        // is let go before the main thread is woken to compete with it.
        const Notify call = queue(parse_payload(**read));
        r.connection.acknowledge();
        if (call) tell(call);
        return true;
    };

    auto held = [this, &reading] {
        const std::lock_guard lock(mutex_);
        return reading.size() + inbox_.size();
    };

    while (!stopping_.load()) {
        const Clock::time_point now = Clock::now();
        const bool room = held() < limits_.held;
        const bool accepting = room && now >= accept_paused_until;

        polled.clear();
        polled.push_back({wake_.get(), POLLIN, 0});
        polled.push_back({accepting ? server_->fd() : -1, POLLIN, 0});  // a negative fd is skipped
        std::optional<Clock::time_point> next;
        for (const Reading& r : reading) {
            polled.push_back({r.connection.fd(), POLLIN, 0});
            next = next ? std::min(*next, r.deadline) : r.deadline;
        }
        if (room && !accepting) next = next ? std::min(*next, accept_paused_until) : accept_paused_until;

        const int n = ::poll(polled.data(), polled.size(), poll_timeout(next));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        if (stopping_.load()) return;
        if (polled[0].revents != 0) {
            std::uint64_t count = 0;
            (void)!::read(wake_.get(), &count, sizeof(count));
        }

        // Newest first, so that erasing one leaves the others' places in
        // `polled` as they were.
        const Clock::time_point after = Clock::now();
        for (std::size_t i = reading.size(); i-- > 0;) {
            bool done = false;
            if (polled[2 + i].revents != 0) {
                done = read_from(reading[i]);
            } else if (after >= reading[i].deadline) {
                (void)read_from(reading[i]);  // bytes that came just now still count
                done = true;
            }
            if (done) reading.erase(reading.begin() + static_cast<std::ptrdiff_t>(i));
        }

        if (accepting && polled[1].revents != 0) {
            // Every connection that waits, as long as there are places.
            while (held() < limits_.held) {
                auto accepted = server_->accept();
                if (!accepted) {  // another user's (closed), or out of descriptors
                    accept_paused_until = Clock::now() + kAcceptPause;
                    break;
                }
                if (!*accepted) break;  // nothing more waits
                accepted_.fetch_add(1);
                reading.push_back(Reading{std::move(**accepted), Clock::now() + limits_.receive_timeout});
                // It may have sent its frame already.
                if (read_from(reading.back())) reading.pop_back();
            }
        }
    }
    // Whatever is still being read is hung up here, unanswered, as `reading` goes.
}

}  // namespace orv::single_instance
