#include "shell/posted_tasks.hpp"

#include "shell/boundary.hpp"

namespace orv::shell {

void PostedTasks::run_all() {
    std::vector<Task> tasks;
    {
        const std::lock_guard lock(mutex_);
        tasks.swap(tasks_);
        woken_ = false;
    }
    for (Task& task : tasks) {
        // A failure after start-up is absorbed; it must not unwind into the loop.
        call_guarded("posted task", task, [] {});
    }
}

}  // namespace orv::shell
