// Application::post on Win32: tasks from any thread reach the main thread
// through the application's message-only window, in order; a task never runs
// inside the post that made it; a throwing task does not take the others with
// it; and once the loop has ended, what waits and what comes later is
// destroyed unrun.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "base/windows_win32.hpp"
#include "shell/app.hpp"

namespace orv::shell {
namespace {

std::unique_ptr<Application> make_application() {
    AppContext context;
    context.identifier = "pt.orvan.post-test";
    context.name = "OrvanelPostTest";
    auto app = Builder{}.build(std::move(context));
    EXPECT_TRUE(app) << (app ? "" : app.error().message);
    return app ? std::move(*app) : nullptr;
}

// Dispatches this thread's messages, as any loop on the main thread would
// (a modal one included: it dispatches to windows and knows nothing of
// messages sent to the thread), until `done` or a time limit.
bool pump_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds{20}) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG message{};
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    }
    return true;
}

// Records on which thread it is destroyed; a task holds the only owner, so
// it goes with the task.
struct DestroyedOn {
    std::atomic<DWORD>* thread;
    explicit DestroyedOn(std::atomic<DWORD>* t) : thread(t) {}
    DestroyedOn(const DestroyedOn&) = delete;
    DestroyedOn& operator=(const DestroyedOn&) = delete;
    ~DestroyedOn() { *thread = ::GetCurrentThreadId(); }
};

std::shared_ptr<DestroyedOn> destroyed_on(std::atomic<DWORD>& thread) { return std::make_shared<DestroyedOn>(&thread); }

TEST(ApplicationPost, TasksFromManyThreadsRunOnTheMainThreadEachInItsPostingOrder) {
    auto app = make_application();
    ASSERT_TRUE(app);
    constexpr int kThreads = 4;
    constexpr int kEach = 300;
    const DWORD main_thread = ::GetCurrentThreadId();

    struct Ran {
        int poster;
        int sequence;
        DWORD thread;
    };
    std::vector<Ran> ran;  // only the main thread touches it
    {
        std::vector<std::jthread> posters;
        for (int p = 0; p < kThreads; ++p) {
            posters.emplace_back([&, p] {
                for (int i = 0; i < kEach; ++i) {
                    app->post([&ran, p, i] { ran.push_back({p, i, ::GetCurrentThreadId()}); });
                }
            });
        }
    }  // every post made

    ASSERT_TRUE(pump_until([&] { return ran.size() == kThreads * kEach; })) << ran.size() << " of " << kThreads * kEach;
    std::vector<int> next(kThreads, 0);
    for (const Ran& r : ran) {
        EXPECT_EQ(r.thread, main_thread);
        EXPECT_EQ(r.sequence, next[r.poster]++) << "poster " << r.poster;
    }
}

TEST(ApplicationPost, ATaskPostedOnTheMainThreadRunsLaterNeverInsideThePost) {
    auto app = make_application();
    ASSERT_TRUE(app);
    std::vector<int> order;
    app->post([&] {
        order.push_back(1);
        app->post([&] { order.push_back(3); });  // from inside a task: after this one
        order.push_back(2);
    });
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(pump_until([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(ApplicationPost, ATaskThatThrowsEndsThereAndTheOthersStillRun) {
    auto app = make_application();
    ASSERT_TRUE(app);
    int ran = 0;
    app->post([&] {
        ++ran;
        throw std::runtime_error("a task's own failure");
    });
    app->post([&] { ++ran; });
    ASSERT_TRUE(pump_until([&] { return ran == 2; }));
    // And the next post still reaches the main thread.
    app->post([&] { ++ran; });
    ASSERT_TRUE(pump_until([&] { return ran == 3; }));
}

TEST(ApplicationPost, OnceTheLoopHasEndedWaitingAndLaterTasksAreDestroyedUnrun) {
    auto app = make_application();
    ASSERT_TRUE(app);
    const DWORD main_thread = ::GetCurrentThreadId();

    // Waiting when the loop ends (no window: run() ends at once): destroyed
    // by run(), on the main thread, never run.
    std::atomic<DWORD> waiting_destroyed{0};
    bool ran = false;
    app->post([&ran, guard = destroyed_on(waiting_destroyed)] { ran = true; });
    EXPECT_EQ(app->run(), 0);
    EXPECT_EQ(waiting_destroyed.load(), main_thread);

    // Posted afterwards from another thread: destroyed within the post, on
    // that thread; and nothing reaches the main thread any more.
    std::atomic<DWORD> late_destroyed{0};
    DWORD poster = 0;
    std::thread([&] {
        poster = ::GetCurrentThreadId();
        app->post([&ran, guard = destroyed_on(late_destroyed)] { ran = true; });
    }).join();
    EXPECT_EQ(late_destroyed.load(), poster);
    EXPECT_FALSE(pump_until([&] { return ran; }, std::chrono::seconds{1}));
    EXPECT_FALSE(ran);
}

TEST(ApplicationPost, TasksStillWaitingWhenTheApplicationGoesAreDestroyedUnrun) {
    std::atomic<DWORD> destroyed{0};
    bool ran = false;
    {
        auto app = make_application();
        ASSERT_TRUE(app);
        app->post([&ran, guard = destroyed_on(destroyed)] { ran = true; });
    }
    EXPECT_EQ(destroyed.load(), ::GetCurrentThreadId());
    // The message still queued for the application's window went with it.
    MSG message{};
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace orv::shell
