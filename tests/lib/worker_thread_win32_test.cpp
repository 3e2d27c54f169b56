#include "lib/worker_thread.hpp"

#include <gtest/gtest.h>

#include "base/windows_win32.hpp"

namespace orv::lib {
namespace {

TEST(WorkerThread, RunsWithTheStackItAskedFor) {
    ULONG_PTR low = 0, high = 0;
    auto outcome = run_on_thread("stack-probe", 8u << 20, [&] { ::GetCurrentThreadStackLimits(&low, &high); });
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, ThreadOutcome::Finished);
    EXPECT_GE(high - low, 8u << 20);  // the whole reservation, not only what is committed
}

}  // namespace
}  // namespace orv::lib
