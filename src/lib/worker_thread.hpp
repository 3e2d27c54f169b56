// Running one piece of start-up work on a thread of a given stack size.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "base/error.hpp"

namespace orv::lib {

enum class ThreadOutcome {
    Finished,  // `work` returned
    Aborted,   // `work` ended abnormally (it threw)
};

// Starts `work` on a new thread named `name` with a stack of `stack_bytes`,
// and waits for it. An error when the thread cannot be started.
Result<ThreadOutcome> run_on_thread(const std::string& name, std::size_t stack_bytes, std::function<void()> work);

// What the new thread runs (worker_thread_<os>.cpp starts it): `work`, and
// how it ended.
struct ThreadJob {
    std::string name;
    std::function<void()> work;
    ThreadOutcome outcome = ThreadOutcome::Aborted;

    // Runs `work` and records its outcome; nothing escapes into the
    // system's thread start.
    void run() noexcept;
};

}  // namespace orv::lib
