/*
 * Measures the stack of a POSIX thread from inside it and checks that a size too small to start
 * with is an error.
 */
#include "lib/worker_thread.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

namespace orv::lib {
namespace {

TEST(WorkerThread, RunsWithTheStackItAskedFor) {
    std::size_t stack = 0;
    auto outcome = run_on_thread("stack-probe", 8u << 20, [&] {
        pthread_attr_t attr;
        // A failing ASSERT leaves the lambda, not the test; stack then stays 0 and the size check
        // fails too.
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
        ASSERT_EQ(pthread_attr_getstacksize(&attr, &stack), 0);
        pthread_attr_destroy(&attr);
    });
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, ThreadOutcome::Finished);
    EXPECT_GE(stack, 8u << 20);
}

TEST(WorkerThread, AStackBelowTheSystemMinimumIsAnError) {
    auto outcome = run_on_thread("tiny", 1, [] {});
    EXPECT_FALSE(outcome.has_value());
}

}  // namespace
}  // namespace orv::lib
