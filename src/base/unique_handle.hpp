// An owned operating-system handle: closed once, when its owner goes or when
// close() is called. One interface on every platform; the traits say what
// the handle is, which value holds none and how one is closed
// (base/fd_posix.hpp, base/file_handle_win32.hpp).
#pragma once

#include <utility>

namespace orv {

// Traits: `Native` (the handle type), `static Native none()`,
// `static bool valid(Native)` and `static int close(Native)`, which answers 0
// or the system's error code.
template <class Traits>
class UniqueHandle {
public:
    using Native = typename Traits::Native;

    UniqueHandle() noexcept = default;
    explicit UniqueHandle(Native handle) noexcept : handle_(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            (void)close();
            handle_ = other.release();
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { (void)close(); }

    Native get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return Traits::valid(handle_); }

    // Gives the handle up without closing it.
    Native release() noexcept { return std::exchange(handle_, Traits::none()); }

    // Closes now; 0 or the system's error code (a file just written reports
    // its last failure here). Holding nothing is no failure.
    int close() noexcept {
        const Native handle = release();
        return Traits::valid(handle) ? Traits::close(handle) : 0;
    }

private:
    Native handle_ = Traits::none();
};

}  // namespace orv
