/*
 * Runs a job's work and turns any exception into an outcome.
 */
#include "lib/worker_thread.hpp"

namespace orv::lib {

void ThreadJob::run() noexcept {
    try {
        work();
        outcome = ThreadOutcome::Finished;
    } catch (...) {
        outcome = ThreadOutcome::Aborted;
    }
}

}  // namespace orv::lib
