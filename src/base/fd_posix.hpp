// An owned POSIX file descriptor.
#pragma once

#include <unistd.h>

#include <cerrno>

#include "base/unique_handle.hpp"

namespace orv {

struct FdTraits {
    using Native = int;
    static constexpr int none() noexcept { return -1; }
    static constexpr bool valid(int fd) noexcept { return fd >= 0; }
    // UniqueHandle gives the descriptor up before calling this, so a failed close, even with
    // EINTR, is reported and not repeated.
    static int close(int fd) noexcept { return ::close(fd) == 0 ? 0 : errno; }
};

using Fd = UniqueHandle<FdTraits>;

}  // namespace orv
