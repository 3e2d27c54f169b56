#include "single_instance/launch_posix.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "single_instance/handover.hpp"
#include "single_instance/payload.hpp"
#include "test_support_posix.hpp"
#include "tests/temp_folder_posix.hpp"

namespace orv::single_instance {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kAppId = "app.test";
const std::string kPayload = build_payload("/home/u", std::vector<std::string>{"orvanel", "x"});

// Every launch meets in a private folder of the test's own.
class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.made());
        dir = folder.path();
        base = dir + "/" + std::string(kAppId);
        runtime.emplace("XDG_RUNTIME_DIR", dir);
    }
    void TearDown() override { runtime.reset(); }

    orv::testing::TempFolder folder{"orv-launch"};
    std::string dir, base;
    std::optional<ScopedEnv> runtime;
};

// Takes one hand-off on `server` as the running copy does, and answers it.
std::string serve_one(HandoffServer& server) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        auto accepted = server.accept();
        if (!accepted || !*accepted) {
            std::this_thread::sleep_for(5ms);
            continue;
        }
        while (std::chrono::steady_clock::now() < deadline) {
            auto read = (*accepted)->read_available();
            if (!read) return "broken: " + read.error().message;
            if (*read) {
                (*accepted)->acknowledge();
                return **read;
            }
            std::this_thread::sleep_for(5ms);
        }
    }
    return "nothing came";
}

TEST_F(LaunchTest, TheFirstLaunchClaimsTheLockAndTheSocketAndALaterOneHandsOver) {
    Launch first = settle_launch(kAppId, kPayload, 1s);
    ASSERT_EQ(first.verdict, LaunchVerdict::First) << first.problem;
    ASSERT_NE(first.claim.parts(), nullptr);
    ASSERT_TRUE(first.claim.parts()->lock.has_value());
    ASSERT_TRUE(first.claim.parts()->server.has_value());

    auto received = std::async(std::launch::async, [&] { return serve_one(*first.claim.parts()->server); });
    const Launch second = settle_launch(kAppId, kPayload, 5s);
    EXPECT_EQ(second.verdict, LaunchVerdict::HandedOver) << second.problem;
    EXPECT_EQ(second.claim.parts(), nullptr);
    EXPECT_EQ(received.get(), kPayload);
}

TEST_F(LaunchTest, ALaunchTheRunningCopyDoesNotAnswerEndsWithoutRunning) {
    const Launch first = settle_launch(kAppId, kPayload, 1s);
    ASSERT_EQ(first.verdict, LaunchVerdict::First);
    const auto start = std::chrono::steady_clock::now();
    const Launch second = settle_launch(kAppId, kPayload, 300ms);
    EXPECT_EQ(second.verdict, LaunchVerdict::NotTaken);
    EXPECT_FALSE(second.problem.empty());
    EXPECT_EQ(second.claim.parts(), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST_F(LaunchTest, ALaunchThatFindsTheLockHeldAndNothingListeningRunsOnItsOwn) {
    auto held = InstanceLock::try_acquire(base + "-sim");
    ASSERT_TRUE(held && *held);
    const Launch launch = settle_launch(kAppId, kPayload, 1s);
    EXPECT_EQ(launch.verdict, LaunchVerdict::Ordinary);
    EXPECT_EQ(launch.claim.parts(), nullptr);
}

TEST_F(LaunchTest, ALaunchWaitingOnACopyThatEndsTakesItsPlace) {
    // The running copy has stopped with its backlog full, so this launch waits
    // in connect(); then the copy dies. The launch must become the first copy,
    // not one more copy of its own beside the next first copy.
    auto held = InstanceLock::try_acquire(base + "-sim");
    ASSERT_TRUE(held && *held);
    StoppedListener stopped(base + "-siw");
    ASSERT_TRUE(stopped.ok());
    std::vector<int> queued;
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", (base + "-siw").c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(fd);
            break;
        }
        queued.push_back(fd);
    }
    auto launch = std::async(std::launch::async, [] { return settle_launch(kAppId, kPayload, 10s); });
    EXPECT_EQ(launch.wait_for(300ms), std::future_status::timeout) << "the launch did not wait for the stopped copy";
    held->reset();
    stopped.close();
    for (const int fd : queued) ::close(fd);
    ASSERT_EQ(launch.wait_for(5s), std::future_status::ready);
    const Launch settled = launch.get();
    EXPECT_EQ(settled.verdict, LaunchVerdict::First) << settled.problem;
    ASSERT_NE(settled.claim.parts(), nullptr);
    EXPECT_TRUE(settled.claim.parts()->server.has_value());
}

// What the body is told through the handover: how many times hand-offs were
// said to wait.
struct Told {
    std::mutex mutex;
    std::condition_variable changed;
    int times = 0;

    bool wait_for(int count, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return times >= count; });
    }
};

extern "C" {

static int count_telling(void* context) {
    auto* told = static_cast<Told*>(context);
    const std::lock_guard lock(told->mutex);
    ++told->times;
    told->changed.notify_all();
    return 1;
}

}  // extern "C"

// A first copy's place, handed over as plain values, still answers launches,
// and the body takes what they handed over through the launcher's functions
// only.
TEST_F(LaunchTest, TheBodyTakesHandOffsThroughTheHandover) {
    Launch first = settle_launch(kAppId, kPayload, 1s);
    ASSERT_EQ(first.verdict, LaunchVerdict::First) << first.problem;
    OrvHandover handover = hand_over(std::move(first.claim));
    ASSERT_NE(handover.lock, kNoLock);
    ASSERT_NE(handover.receiver, nullptr);
    Handover held(handover);
    EXPECT_EQ(handover.receiver, nullptr);
    EXPECT_EQ(handover.lock, kNoLock);

    Told told;
    ASSERT_TRUE(held.set_notify(count_telling, &told));
    const Launch second = settle_launch(kAppId, kPayload, 5s);
    EXPECT_EQ(second.verdict, LaunchVerdict::HandedOver) << second.problem;
    ASSERT_TRUE(told.wait_for(1, 5s));
    const std::vector<HandOff> taken = held.take();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0], parse_payload(kPayload));
    EXPECT_TRUE(held.take().empty());
}

// The fault: a way out of start-up that skips the release (a context that
// cannot be built used to end the process on the spot), leaving the socket
// behind and, for as long as anything of the process lives, the lock. Whoever
// lets the handover go, the body on its way out or the launcher after it,
// the socket's path is removed and the lock is free for the next copy.
TEST_F(LaunchTest, AHandedOverPlaceIsReleasedByWhoeverLetsItGo) {
    struct Case {
        const char* who;
        void (*let_go)(OrvHandover& handover);
    };
    const Case cases[] = {
        {"the body", [](OrvHandover& handover) { const Handover held(handover); }},
        {"the launcher", [](OrvHandover& handover) { release_handover(handover); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        Launch first = settle_launch(kAppId, kPayload, 1s);
        ASSERT_EQ(first.verdict, LaunchVerdict::First) << first.problem;
        OrvHandover handover = hand_over(std::move(first.claim));
        ASSERT_TRUE(std::filesystem::exists(base + "-siw"));
        c.let_go(handover);
        EXPECT_EQ(handover.receiver, nullptr);
        EXPECT_EQ(handover.lock, kNoLock);
        EXPECT_FALSE(std::filesystem::exists(base + "-siw")) << "the hand-off socket was left behind";
        auto lock = InstanceLock::try_acquire(base + "-sim");
        ASSERT_TRUE(lock.has_value()) << lock.error().message;
        EXPECT_TRUE(lock->has_value()) << "the instance lock is still held";
    }
}

// A process of another user listening on `path`, bound there by root before
// it changed user, so that the folder stays a private one of ours: only the
// peer check can tell. Reports through a pipe whether anything was sent to it.
class ForeignListener {
public:
    ForeignListener(const std::string& path, uid_t uid) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(got_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // The child of a threaded process: it ends with _exit(), never
            // running the parent's exit handlers.
            ::close(ready[0]);
            ::close(got_[0]);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
            if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) ::_exit(1);
            if (::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) ::_exit(1);
            if (::listen(fd, 8) != 0) ::_exit(1);
            (void)::write(ready[1], "r", 1);
            for (;;) {
                const int client = ::accept(fd, nullptr, nullptr);
                char byte = 0;
                if (client >= 0 && ::recv(client, &byte, 1, 0) == 1) {
                    (void)::write(got_[1], "g", 1);
                    (void)::send(client, "\x01", 1, MSG_NOSIGNAL);  // as if it had taken the hand-off
                }
                if (client >= 0) ::close(client);
            }
        }
        ::close(ready[1]);
        ::close(got_[1]);
        char byte = 0;
        listening_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~ForeignListener() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(got_[0]);
    }
    bool listening() const { return listening_; }
    bool was_sent_something() const {
        ::fcntl(got_[0], F_SETFL, O_NONBLOCK);
        char byte = 0;
        return ::read(got_[0], &byte, 1) == 1;
    }

private:
    pid_t pid_ = -1;
    int got_[2] = {-1, -1};
    bool listening_ = false;
};

TEST_F(LaunchTest, AListenerOfAnotherUserIsNeverHandedTheLaunch) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user in a folder of ours";
    auto held = InstanceLock::try_acquire(base + "-sim");
    ASSERT_TRUE(held && *held);
    const ForeignListener foreign(base + "-siw", 65534);
    ASSERT_TRUE(foreign.listening());
    const Launch launch = settle_launch(kAppId, kPayload, 2s);
    EXPECT_EQ(launch.verdict, LaunchVerdict::Unsettled);
    EXPECT_NE(launch.problem.find("another user"), std::string::npos) << launch.problem;
    EXPECT_FALSE(foreign.was_sent_something());
}

TEST_F(LaunchTest, WithoutAPrivateFolderTheLaunchRunsAndSaysWhy) {
    // No usable runtime folder, and the fallback's place taken by a file.
    const ScopedEnv no_runtime("XDG_RUNTIME_DIR", std::nullopt);
    const ScopedEnv tmpdir("TMPDIR", dir);
    std::ofstream(dir + "/" + std::string(kAppId) + "-" + std::to_string(::getuid())) << "not a folder";
    const Launch launch = settle_launch(kAppId, kPayload, 1s);
    EXPECT_EQ(launch.verdict, LaunchVerdict::Unsettled);
    EXPECT_FALSE(launch.problem.empty());
    EXPECT_EQ(launch.claim.parts(), nullptr);
}

}  // namespace
}  // namespace orv::single_instance
