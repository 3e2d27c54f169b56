/*
 * Starts a POSIX thread with the requested stack size, lets it run a job held in the caller's
 * frame, and waits for it.
 */
#include "lib/worker_thread.hpp"

#include <pthread.h>

#include <cstring>

namespace orv::lib {

namespace {

void* run_job(void* arg) {
    auto* job = static_cast<ThreadJob*>(arg);
    // Linux thread names are at most 15 bytes.
    (void)pthread_setname_np(pthread_self(), job->name.substr(0, 15).c_str());
    job->run();
    return nullptr;
}

}  // namespace

Result<ThreadOutcome> run_on_thread(const std::string& name, std::size_t stack_bytes, std::function<void()> work) {
    ThreadJob job{name, std::move(work)};
    pthread_attr_t attr;
    if (int err = pthread_attr_init(&attr); err != 0) return fail(std::strerror(err));
    int err = pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t thread{};
    if (err == 0) err = pthread_create(&thread, &attr, run_job, &job);
    pthread_attr_destroy(&attr);
    if (err != 0) return fail(std::strerror(err));
    // The join must come before the return: the thread uses `job` in this frame, and its outcome
    // is settled only once it ends.
    pthread_join(thread, nullptr);
    return job.outcome;
}

}  // namespace orv::lib
