// The queue behind Application::post: tasks handed to the main thread from
// any thread, run there in the order they came. The backend wakes its event
// loop once for each filling of the queue; what wakes it (an idle source, a
// window message) is the backend's, and is started and cancelled under the
// queue's lock, so that no wake-up outlives close().
//
//   tasks.post(std::move(task), [&] { return wake_main_loop(); });
//   ... on the main thread, once woken:  tasks.run_all();
//   ... when the loop has ended:         tasks.close([&] { cancel_wake(); });
#pragma once

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace orv::shell {

class PostedTasks {
public:
    using Task = std::function<void()>;

    // Queues `task`. When the main thread has not been woken for the tasks
    // waiting, calls `wake` (under the lock), which answers whether it could
    // wake it; when it could not, the next post tries again. After close()
    // `task` is destroyed here, on the calling thread, unrun.
    template <class Wake>
    void post(Task task, Wake&& wake) {
        const std::lock_guard lock(mutex_);
        if (closed_) return;  // `task` goes with this call, after the lock is given back
        tasks_.push_back(std::move(task));
        if (!woken_) woken_ = wake();
    }

    // On the main thread, once woken: runs the tasks posted so far, in order.
    // A task that throws is ended there and the others still run. Tasks
    // posted meanwhile wake the main thread again.
    void run_all();

    // Drops the tasks that wait, unrun, here on the calling thread, and
    // every task posted from now on; `cancel_wake` (under the lock) takes
    // back a wake-up still on its way.
    template <class CancelWake>
    void close(CancelWake&& cancel_wake) {
        std::vector<Task> dropped;  // destroyed after the lock is given back
        const std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(tasks_);
        if (woken_) cancel_wake();
        woken_ = false;
    }

private:
    std::mutex mutex_;
    std::vector<Task> tasks_;  // guarded by mutex_
    bool woken_ = false;       // guarded by mutex_: a wake-up is on its way for tasks_
    bool closed_ = false;      // guarded by mutex_
};

}  // namespace orv::shell
