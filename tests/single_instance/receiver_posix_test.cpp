// The running copy's hand-off receiver, driven through its real socket by
// real launches (send_handoff) and by raw peers that misbehave. Every wait is
// bounded, so a receiver that hangs fails the test instead of stalling it.
#include "single_instance/receiver_posix.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "single_instance/frame.hpp"
#include "single_instance/payload.hpp"
#include "single_instance/transport_posix.hpp"
#include "tests/temp_folder_posix.hpp"

namespace orv::single_instance {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string payload_for(const std::string& tag) {
    return build_payload("/home/u", std::vector<std::string>{"orvanel", tag});
}

// A peer that connects and sends whatever it is told to, byte by byte if need be.
class RawPeer {
public:
    enum class Heard { Answered, HungUp, Silent };

    explicit RawPeer(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
        connected_ = ::connect(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    bool connected() const { return connected_; }
    void send(std::string_view bytes) { (void)::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL); }

    // What the receiver did within `limit`: answered (one byte), hung up, or nothing yet.
    Heard wait(std::chrono::milliseconds limit) {
        pollfd p{fd_.get(), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return Heard::Silent;
        char byte = 0;
        const ssize_t n = ::recv(fd_.get(), &byte, 1, MSG_DONTWAIT);
        return n == 1 ? Heard::Answered : Heard::HungUp;  // 0, or ECONNRESET
    }

private:
    Fd fd_;
    bool connected_ = false;
};

// Stands in for the main loop: told by the receiver that hand-offs wait, it
// takes them once per telling, after being `busy` for a while.
class MainThread {
public:
    MainThread(HandoffReceiver& receiver, std::chrono::milliseconds busy) : receiver_(receiver), busy_(busy) {
        receiver_.set_notify([this] {
            const std::lock_guard lock(mutex_);
            ++told_;
            wake_.notify_all();
            return true;
        });
        thread_ = std::thread([this] { loop(); });
    }
    ~MainThread() { stop(); }

    // Ends the loop; the receiver may still tell it things, which it ignores.
    void stop() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
            wake_.notify_all();
        }
        if (thread_.joinable()) thread_.join();
    }

    // Waits until `count` hand-offs have been taken; false after `limit`.
    bool wait_for(std::size_t count, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return wake_.wait_for(lock, limit, [&] { return taken_.size() >= count; });
    }
    // Waits until it has taken once for every time it was told; false after
    // `limit`. Once the receiver has settled, what it has taken is then all
    // it will ever be given.
    bool wait_until_idle(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return wake_.wait_for(lock, limit, [&] { return takes_ == told_; });
    }
    std::vector<HandOff> taken() {
        const std::lock_guard lock(mutex_);
        return taken_;
    }
    std::size_t largest_batch() {
        const std::lock_guard lock(mutex_);
        return largest_batch_;
    }
    int times_told() {
        const std::lock_guard lock(mutex_);
        return told_;
    }

private:
    void loop() {
        int handled = 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || told_ > handled; });
            if (stopping_) return;
            ++handled;
            lock.unlock();
            std::this_thread::sleep_for(busy_);
            std::vector<HandOff> batch = receiver_.take();
            lock.lock();
            ++takes_;
            largest_batch_ = std::max(largest_batch_, batch.size());
            for (HandOff& h : batch) taken_.push_back(std::move(h));
            wake_.notify_all();
        }
    }

    HandoffReceiver& receiver_;
    const std::chrono::milliseconds busy_;
    std::mutex mutex_;
    std::condition_variable wake_;
    int told_ = 0;
    int takes_ = 0;  // takes done, one per telling
    bool stopping_ = false;
    std::vector<HandOff> taken_;
    std::size_t largest_batch_ = 0;
    std::thread thread_;
};

class ReceiverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.made());
        dir = folder.path();
        socket_path = dir + "/app-siw";
    }
    void TearDown() override {
        // The stand-in main loop goes first: it calls into the receiver.
        if (main_thread) main_thread->stop();
        receiver.reset();
        main_thread.reset();
    }

    void start(HandoffReceiver::Limits limits = {}) {
        auto server = HandoffServer::listen(socket_path);
        ASSERT_TRUE(server.has_value()) << server.error().message;
        auto started = HandoffReceiver::start(std::move(*server), limits);
        ASSERT_TRUE(started.has_value()) << started.error().message;
        receiver = std::move(*started);
    }
    // Destroys the receiver; a receiver that does not stop ends the whole
    // test program rather than hanging it.
    void stop_within(std::chrono::milliseconds limit) {
        std::promise<void> stopped;
        auto done = stopped.get_future();
        std::thread stopper([&] {
            receiver.reset();
            stopped.set_value();
        });
        if (done.wait_for(limit) != std::future_status::ready) {
            std::fprintf(stderr, "the receiver did not stop within %lld ms\n", static_cast<long long>(limit.count()));
            std::_Exit(1);
        }
        stopper.join();
    }
    // Waits until the receiver has accepted `count` connections in all;
    // false after `limit`.
    bool wait_until_accepted(std::size_t count, std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        while (receiver->accepted() < count) {
            if (Clock::now() >= deadline) return false;
            std::this_thread::yield();
        }
        return true;
    }
    void run_main_thread(std::chrono::milliseconds busy = 0ms) {
        main_thread = std::make_unique<MainThread>(*receiver, busy);
    }

    // Returns once the receiver's thread has finished with every launch
    // answered so far, telling the taker included (it tells after it
    // answers): it handles its connections one after another, and this one,
    // garbage, is hung up at once.
    void settle_receiver() {
        RawPeer garbage(socket_path);
        ASSERT_TRUE(garbage.connected());
        garbage.send(std::string(16, '\x7f'));
        ASSERT_EQ(garbage.wait(5000ms), RawPeer::Heard::HungUp);
    }

    std::future<Result<SendOutcome>> launch(const std::string& tag, std::chrono::milliseconds timeout = 10s) {
        return std::async(std::launch::async,
                          [this, tag, timeout] { return send_handoff(socket_path, payload_for(tag), timeout); });
    }
    // The outcome of a launch, or a failure when it is still waiting after `limit`.
    static SendOutcome outcome_of(std::future<Result<SendOutcome>>& launch, std::chrono::seconds limit = 15s) {
        if (launch.wait_for(limit) != std::future_status::ready) {
            ADD_FAILURE() << "a launch still waits";
            return SendOutcome::TimedOut;
        }
        auto outcome = launch.get();
        if (!outcome) {
            ADD_FAILURE() << outcome.error().message;
            return SendOutcome::Dropped;
        }
        return *outcome;
    }

    orv::testing::TempFolder folder{"orv-rcv"};
    std::string dir, socket_path;
    std::unique_ptr<HandoffReceiver> receiver;
    std::unique_ptr<MainThread> main_thread;
};

// The fault this attacks: answering only after the main thread has handled
// the hand-off, so that a busy main loop makes every launch wait for it.
TEST_F(ReceiverTest, ALaunchIsAnsweredWhileNobodyTakesItsHandOff) {
    start();
    auto first = launch("first", 5s);
    EXPECT_EQ(outcome_of(first), SendOutcome::Delivered);

    // Whoever comes to take later is told at once, and gets it whole.
    std::atomic<int> told = 0;
    receiver->set_notify([&] {
        ++told;
        return true;
    });
    EXPECT_EQ(told.load(), 1);
    const std::vector<HandOff> taken = receiver->take();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0], parse_payload(payload_for("first")));
    EXPECT_TRUE(receiver->take().empty());
}

// Lost wake-ups (a hand-off that lands while nobody is told) or one posted
// task per hand-off, which a flood would turn into a flood of tasks.
TEST_F(ReceiverTest, TheTakerIsToldOncePerFillingOfTheInbox) {
    start();
    std::atomic<int> told = 0;
    receiver->set_notify([&] {
        ++told;
        return true;
    });
    for (const char* tag : {"a", "b", "c"}) {
        auto sent = launch(tag, 5s);
        ASSERT_EQ(outcome_of(sent), SendOutcome::Delivered);
    }
    settle_receiver();
    EXPECT_EQ(told.load(), 1);
    const std::vector<HandOff> taken = receiver->take();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].arguments.back(), "a");
    EXPECT_EQ(taken[2].arguments.back(), "c");

    auto again = launch("d", 5s);
    ASSERT_EQ(outcome_of(again), SendOutcome::Delivered);
    settle_receiver();
    EXPECT_EQ(told.load(), 2);

    // A taker that could not be told of an arrival is told of the next one.
    (void)receiver->take();
    told = 0;
    receiver->set_notify([&] { return ++told != 1; });
    for (const char* tag : {"e", "f"}) {
        auto sent = launch(tag, 5s);
        ASSERT_EQ(outcome_of(sent), SendOutcome::Delivered);
        settle_receiver();  // "e" was told of, and refused, before "f" comes
    }
    EXPECT_EQ(told.load(), 2);
}

// Hand-offs lost or doubled when many launches race, and the bound on what
// is held at once broken under load.
TEST_F(ReceiverTest, AFloodOfLaunchesIsAnsweredAndHandedOverExactlyOnce) {
    start({.held = 8, .receive_timeout = 3000ms});
    run_main_thread(20ms);  // a main loop that is slow to come round
    constexpr int kLaunches = 40;
    std::vector<std::future<Result<SendOutcome>>> launches;
    for (int i = 0; i < kLaunches; ++i) launches.push_back(launch(std::to_string(i)));
    for (auto& l : launches) EXPECT_EQ(outcome_of(l), SendOutcome::Delivered);
    ASSERT_TRUE(main_thread->wait_for(kLaunches, 10s));

    std::multiset<std::string> seen;
    for (const HandOff& h : main_thread->taken()) seen.insert(h.arguments.back());
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kLaunches));
    for (int i = 0; i < kLaunches; ++i) EXPECT_EQ(seen.count(std::to_string(i)), 1u) << i;
    EXPECT_LE(main_thread->largest_batch(), 8u);
}

// A main thread that never takes must not make the receiver hold an
// unbounded number of hand-offs; once it takes, launches are served again,
// and a launch that gave up meanwhile is not handed over behind its back.
TEST_F(ReceiverTest, UntakenHandOffsStopTheReceiverAtItsBound) {
    start({.held = 4, .receive_timeout = 3000ms});
    std::vector<std::future<Result<SendOutcome>>> launches;
    for (int i = 0; i < 6; ++i) launches.push_back(launch("early-" + std::to_string(i), 1500ms));
    int delivered = 0;
    int timed_out = 0;
    for (auto& l : launches) {
        const SendOutcome outcome = outcome_of(l);
        delivered += outcome == SendOutcome::Delivered;
        timed_out += outcome == SendOutcome::TimedOut;
    }
    EXPECT_EQ(delivered, 4);
    EXPECT_EQ(timed_out, 2);

    EXPECT_EQ(receiver->take().size(), 4u);
    auto late = launch("late", 5s);
    EXPECT_EQ(outcome_of(late), SendOutcome::Delivered);
    // The two that gave up sent whole frames before they did; only "late" counts.
    settle_receiver();
    const std::vector<HandOff> taken = receiver->take();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].arguments.back(), "late");
}

// Connections that send nothing, or dribble, holding every place for ever.
TEST_F(ReceiverTest, IdleAndDribblingConnectionsAreDroppedAtTheirDeadline) {
    start({.held = 8, .receive_timeout = 400ms});
    run_main_thread();
    std::vector<std::unique_ptr<RawPeer>> held;
    for (int i = 0; i < 8; ++i) {
        held.push_back(std::make_unique<RawPeer>(socket_path));
        ASSERT_TRUE(held.back()->connected());
    }
    // Half of them dribble a valid frame, a byte every 300 ms: whole after 5 s.
    const std::string frame = *encode_frame(payload_for("dribbled"));
    std::atomic<bool> stop_dribbling = false;
    std::thread dribbler([&] {
        for (std::size_t i = 0; i < frame.size() && !stop_dribbling; ++i) {
            for (std::size_t p = 0; p < 4; ++p) held[p]->send(frame.substr(i, 1));
            std::this_thread::sleep_for(300ms);
        }
    });

    const auto started = Clock::now();
    auto real = launch("real", 10s);
    EXPECT_EQ(outcome_of(real), SendOutcome::Delivered);
    EXPECT_LT(Clock::now() - started, 3s) << "the launch waited for the dribblers";
    for (auto& peer : held) EXPECT_EQ(peer->wait(5000ms), RawPeer::Heard::HungUp);
    stop_dribbling = true;
    dribbler.join();

    ASSERT_TRUE(main_thread->wait_for(1, 2s));
    settle_receiver();
    ASSERT_TRUE(main_thread->wait_until_idle(2s));
    const auto taken = main_thread->taken();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].arguments.back(), "real");
}

// Garbage kept until its deadline, handed over, or answered as if taken.
TEST_F(ReceiverTest, GarbageIsHungUpAtOnceAndNeverHandedOver) {
    start({.held = 8, .receive_timeout = 10000ms});
    run_main_thread();
    std::string wrong_tag = *encode_frame(payload_for("x"));
    wrong_tag[0] = 7;
    std::string too_long = *encode_frame(payload_for("x"));
    too_long[8] = too_long[9] = too_long[10] = too_long[11] = '\xff';
    const std::string trailing = *encode_frame(payload_for("x")) + "more";
    std::string noise(300, '\0');
    unsigned seed = 12345;
    for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
    noise[0] = 1;  // never the tag

    for (const std::string& bytes : {wrong_tag, too_long, trailing, noise}) {
        RawPeer peer(socket_path);
        ASSERT_TRUE(peer.connected());
        const auto sent_at = Clock::now();
        peer.send(bytes);
        EXPECT_EQ(peer.wait(5000ms), RawPeer::Heard::HungUp);
        EXPECT_LT(Clock::now() - sent_at, 2s) << "kept until the deadline";
    }
    auto real = launch("real", 5s);
    EXPECT_EQ(outcome_of(real), SendOutcome::Delivered);
    ASSERT_TRUE(main_thread->wait_for(1, 2s));
    settle_receiver();
    ASSERT_TRUE(main_thread->wait_until_idle(2s));
    const auto taken = main_thread->taken();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].arguments.back(), "real");
}

// An exit that waits for a hung sender, answers launches it never took, or
// leaves its socket behind for the next copy to trip on.
TEST_F(ReceiverTest, ExitWhileHandOffsArePendingEndsAtOnceAndAnswersNobodyElse) {
    start({.held = 4, .receive_timeout = 10000ms});
    std::atomic<int> told = 0;
    receiver->set_notify([&] {
        ++told;
        return true;
    });
    for (const char* tag : {"a", "b"}) {  // answered, never taken
        auto sent = launch(tag, 5s);
        ASSERT_EQ(outcome_of(sent), SendOutcome::Delivered);
    }
    RawPeer half(socket_path);
    half.send(encode_frame(payload_for("half"))->substr(0, 15));
    RawPeer idle(socket_path);
    ASSERT_TRUE(half.connected() && idle.connected());
    // Both accepted, after "a" and "b": every place is held.
    ASSERT_TRUE(wait_until_accepted(4, 5s));
    std::vector<std::unique_ptr<RawPeer>> queued;
    for (int i = 0; i < 3; ++i) {
        queued.push_back(std::make_unique<RawPeer>(socket_path));
        ASSERT_TRUE(queued.back()->connected());
        queued.back()->send(*encode_frame(payload_for("queued")));
    }
    EXPECT_EQ(half.wait(100ms), RawPeer::Heard::Silent);

    const auto stopping = Clock::now();
    stop_within(2s);
    EXPECT_LT(Clock::now() - stopping, 1s);
    EXPECT_EQ(half.wait(2000ms), RawPeer::Heard::HungUp);
    EXPECT_EQ(idle.wait(2000ms), RawPeer::Heard::HungUp);
    for (auto& peer : queued) EXPECT_EQ(peer->wait(2000ms), RawPeer::Heard::HungUp);
    EXPECT_FALSE(std::filesystem::exists(socket_path));
    EXPECT_EQ(told.load(), 1);
    auto after = send_handoff(socket_path, payload_for("after"), 1s);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(*after, SendOutcome::NoListener);
}

// The peer check on the receiver's own path: a frame from another user must
// be neither answered nor handed over.
TEST_F(ReceiverTest, ALaunchOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    start();
    run_main_thread();
    // Let the other user reach the socket, which a private folder forbids.
    ASSERT_EQ(::chmod(dir.c_str(), 0711), 0);
    ASSERT_EQ(::chmod(socket_path.c_str(), 0666), 0);
    const std::string frame = *encode_frame(payload_for("foreign"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only calls that are safe after fork(): 0 hung up, 1 answered, 2 silent, 3 failed.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) ::_exit(3);
        (void)::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) ::_exit(2);
        char byte = 0;
        ::_exit(::recv(fd, &byte, 1, 0) == 1 ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "0 hung up, 1 answered, 2 silent, 3 could not connect";

    auto ours = launch("ours", 5s);
    EXPECT_EQ(outcome_of(ours), SendOutcome::Delivered);
    ASSERT_TRUE(main_thread->wait_for(1, 2s));
    settle_receiver();
    ASSERT_TRUE(main_thread->wait_until_idle(2s));
    const auto taken = main_thread->taken();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].arguments.back(), "ours");
}

}  // namespace
}  // namespace orv::single_instance
