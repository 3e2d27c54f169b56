/*
 * Drives UniqueHandle with made-up integer handles, so no system resource is involved.
 * FakeTraits::close records its calls in the shared vector closed, which the tests compare with
 * the handles they expect to be closed, in order. The fixture empties that vector before each
 * test, since it outlives them.
 */
#include "base/unique_handle.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orv {
namespace {

// Handles are small numbers; 0 holds none. Closing 7 fails with error 5.
std::vector<int> closed;

struct FakeTraits {
    using Native = int;
    static constexpr int none() noexcept { return 0; }
    static constexpr bool valid(int h) noexcept { return h != 0; }
    static int close(int h) noexcept {
        closed.push_back(h);
        return h == 7 ? 5 : 0;
    }
};
using Handle = UniqueHandle<FakeTraits>;

class UniqueHandleTest : public ::testing::Test {
protected:
    void SetUp() override { closed.clear(); }
};

TEST_F(UniqueHandleTest, ClosesWhatItHoldsOnceAndNothingElse) {
    {
        Handle empty;
        EXPECT_FALSE(empty);
        Handle held(3);
        EXPECT_TRUE(held);
        EXPECT_EQ(held.get(), 3);
    }
    EXPECT_EQ(closed, std::vector<int>{3});
}

TEST_F(UniqueHandleTest, CloseAnswersTheErrorAndLeavesNothingToCloseAgain) {
    const struct {
        int handle;
        int error;
    } cases[] = {{3, 0}, {7, 5}, {0, 0}};
    for (const auto& c : cases) {
        // SetUp runs once for the whole table, so the record is emptied here for each case.
        closed.clear();
        {
            Handle h(c.handle);
            EXPECT_EQ(h.close(), c.error) << c.handle;
            EXPECT_FALSE(h);
            // The second close answers 0 even for handle 7, whose first close gave 5: a failed
            // close still gives the handle up.
            EXPECT_EQ(h.close(), 0);
        }
        EXPECT_EQ(closed, c.handle == 0 ? std::vector<int>{} : std::vector<int>{c.handle}) << c.handle;
    }
}

TEST_F(UniqueHandleTest, ReleaseGivesTheHandleUpWithoutClosingIt) {
    {
        Handle h(4);
        EXPECT_EQ(h.release(), 4);
        EXPECT_FALSE(h);
    }
    EXPECT_TRUE(closed.empty());
}

TEST_F(UniqueHandleTest, MovesCarryTheHandleAndAssignmentClosesTheOldOne) {
    {
        Handle a(3);
        Handle b(std::move(a));
        EXPECT_FALSE(a);
        EXPECT_EQ(b.get(), 3);
        Handle c(4);
        c = std::move(b);
        // The assignment itself closes 4, before the scope ends.
        EXPECT_EQ(closed, std::vector<int>{4});
        EXPECT_EQ(c.get(), 3);
    }
    EXPECT_EQ(closed, (std::vector<int>{4, 3}));
}

}  // namespace
}  // namespace orv
