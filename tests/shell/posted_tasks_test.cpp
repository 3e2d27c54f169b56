// The queue behind Application::post, without a toolkit: the faults it guards
// against are a lost wake-up (a task that waits for ever), one wake-up per
// task (a flood of posts flooding the event loop), a task run twice or out of
// order, a throwing task taking the others with it, and tasks run, or a
// wake-up left on its way, after the loop has ended.
#include "shell/posted_tasks.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace orv::shell {
namespace {

// Records on which thread it is destroyed; a task holds the only owner.
struct DestroyedOn {
    std::thread::id* where;
    explicit DestroyedOn(std::thread::id* w) : where(w) {}
    DestroyedOn(const DestroyedOn&) = delete;
    DestroyedOn& operator=(const DestroyedOn&) = delete;
    ~DestroyedOn() { *where = std::this_thread::get_id(); }
};

TEST(PostedTasks, OneWakeUpPerFillingAndTasksRunInOrder) {
    PostedTasks tasks;
    int wakes = 0;
    std::vector<int> ran;
    for (int i = 0; i < 3; ++i) {
        tasks.post([&ran, i] { ran.push_back(i); }, [&] { return ++wakes, true; });
    }
    EXPECT_EQ(wakes, 1);
    EXPECT_TRUE(ran.empty()) << "a task ran inside its post";
    tasks.run_all();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));

    tasks.post([&ran] { ran.push_back(3); }, [&] { return ++wakes, true; });
    EXPECT_EQ(wakes, 2) << "the queue was emptied, so the next post must wake again";
    tasks.run_all();
    EXPECT_EQ(ran.back(), 3);
    tasks.run_all();  // woken with nothing to do: nothing runs twice
    EXPECT_EQ(ran.size(), 4u);
}

TEST(PostedTasks, AWakeUpThatFailedIsTriedAgainByTheNextPost) {
    PostedTasks tasks;
    int attempts = 0;
    auto wake = [&] { return ++attempts > 1; };  // the first fails (a full message queue)
    int ran = 0;
    tasks.post([&] { ++ran; }, wake);
    tasks.post([&] { ++ran; }, wake);
    tasks.post([&] { ++ran; }, wake);
    EXPECT_EQ(attempts, 2);
    tasks.run_all();
    EXPECT_EQ(ran, 3);
}

TEST(PostedTasks, ATaskThatPostsRunsAtTheNextWakeUpAndOneThatThrowsEndsAlone) {
    PostedTasks tasks;
    int wakes = 0;
    auto wake = [&] { return ++wakes, true; };
    std::vector<int> ran;
    tasks.post([&] { throw std::runtime_error("a task's own failure"); }, wake);
    tasks.post(
        [&] {
            ran.push_back(1);
            tasks.post([&] { ran.push_back(2); }, wake);
        },
        wake);
    tasks.run_all();
    EXPECT_EQ(ran, (std::vector<int>{1}));
    EXPECT_EQ(wakes, 2);
    tasks.run_all();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(PostedTasks, CloseDropsWhatWaitsAndEverythingLaterUnrunAndTakesBackTheWakeUp) {
    PostedTasks tasks;
    int wakes = 0;
    int cancels = 0;
    bool ran = false;
    std::thread::id waiting_destroyed;
    tasks.post([&ran, guard = std::make_shared<DestroyedOn>(&waiting_destroyed)] { ran = true; },
               [&] { return ++wakes, true; });
    tasks.close([&] { ++cancels; });
    EXPECT_EQ(waiting_destroyed, std::this_thread::get_id());
    EXPECT_EQ(cancels, 1);

    std::thread::id late_destroyed;
    std::thread::id poster;
    std::thread([&] {
        poster = std::this_thread::get_id();
        tasks.post([&ran, guard = std::make_shared<DestroyedOn>(&late_destroyed)] { ran = true; },
                   [&] { return ++wakes, true; });
    }).join();
    EXPECT_EQ(late_destroyed, poster) << "a late task must go with its post, on the posting thread";
    EXPECT_EQ(wakes, 1) << "nothing may wake a loop that has ended";
    tasks.run_all();  // a wake-up that arrives anyway finds nothing
    EXPECT_FALSE(ran);

    PostedTasks idle;
    int idle_cancels = 0;
    idle.close([&] { ++idle_cancels; });
    EXPECT_EQ(idle_cancels, 0) << "no wake-up was on its way";
}

// Many posting threads against a main thread that runs the queue whenever it
// is woken: every task runs once, on the main thread, in its poster's order,
// with far fewer wake-ups than tasks.
TEST(PostedTasks, ManyThreadsPostingToAMainThread) {
    constexpr int kThreads = 4;
    constexpr int kEach = 2000;
    PostedTasks tasks;
    std::mutex mutex;
    std::condition_variable woken;
    int pending_wakes = 0;  // guarded by mutex
    std::atomic<int> wakes = 0;
    auto wake = [&] {
        {
            const std::lock_guard lock(mutex);
            ++pending_wakes;
        }
        ++wakes;
        woken.notify_one();
        return true;
    };

    const std::thread::id main_thread = std::this_thread::get_id();
    std::vector<std::vector<int>> ran(kThreads);  // touched by the main thread only
    int total = 0;
    bool off_main_thread = false;
    std::vector<std::thread> posters;
    for (int p = 0; p < kThreads; ++p) {
        posters.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i) {
                tasks.post(
                    [&, p, i] {
                        off_main_thread |= std::this_thread::get_id() != main_thread;
                        ran[p].push_back(i);
                        ++total;
                    },
                    wake);
            }
        });
    }
    while (total < kThreads * kEach) {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(woken.wait_for(lock, std::chrono::seconds(20), [&] { return pending_wakes > 0; }))
            << "a wake-up was lost with " << total << " tasks run";
        pending_wakes = 0;
        lock.unlock();
        tasks.run_all();
    }
    for (std::thread& t : posters) t.join();
    EXPECT_FALSE(off_main_thread);
    for (int p = 0; p < kThreads; ++p) {
        ASSERT_EQ(ran[p].size(), static_cast<std::size_t>(kEach));
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(ran[p][i], i) << "poster " << p;
    }
    EXPECT_LT(wakes.load(), kThreads * kEach);
}

}  // namespace
}  // namespace orv::shell
