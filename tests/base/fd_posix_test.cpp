/*
 * Opens the null device in an inner scope and asks fcntl about the raw number afterwards, to see
 * that leaving the scope closed it.
 */
#include "base/fd_posix.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace orv {
namespace {

TEST(Fd, ClosesTheDescriptor) {
    int raw = -1;
    {
        Fd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(fd);
        raw = fd.get();
        EXPECT_EQ(::fcntl(raw, F_GETFD), FD_CLOEXEC);
    }
    EXPECT_EQ(::fcntl(raw, F_GETFD), -1);
    EXPECT_FALSE(Fd(-1));
    EXPECT_EQ(Fd(-1).close(), 0);
}

}  // namespace
}  // namespace orv
