#include "lib/worker_thread.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace orv::lib {
namespace {

TEST(WorkerThread, AnAbnormalEndIsReported) {
    auto outcome = run_on_thread("thrower", 1u << 20, [] { throw std::runtime_error("broken"); });
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, ThreadOutcome::Aborted);
}

TEST(WorkerThread, AThreadThatCannotStartIsAnError) {
    // No system gives a thread a stack the size of the whole address space.
    bool ran = false;
    auto outcome = run_on_thread("huge", std::size_t(1) << 62, [&] { ran = true; });
    EXPECT_FALSE(outcome.has_value());
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace orv::lib
