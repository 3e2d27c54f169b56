// Watching file descriptors on the main loop: how code with a POSIX
// descriptor (the single-instance socket) hears from the operating system on
// the main thread. Provided by the POSIX backends' application.
#pragma once

#include <functional>
#include <utility>

namespace orv::shell {

class Application;

// Keeps a file descriptor watched on the main loop until it is destroyed.
class FdWatch {
public:
    FdWatch() = default;
    explicit FdWatch(std::function<void()> release) : release_(std::move(release)) {}
    FdWatch(FdWatch&& other) noexcept : release_(std::exchange(other.release_, nullptr)) {}
    FdWatch& operator=(FdWatch&& other) noexcept {
        if (this != &other) {
            reset();
            release_ = std::exchange(other.release_, nullptr);
        }
        return *this;
    }
    FdWatch(const FdWatch&) = delete;
    FdWatch& operator=(const FdWatch&) = delete;
    ~FdWatch() { reset(); }

    void reset() {
        if (release_) std::exchange(release_, nullptr)();
    }

private:
    std::function<void()> release_;
};

// Calls `on_ready` on the main thread of `app` whenever `fd` is readable or
// has hung up, until the returned watch is destroyed.
FdWatch watch_fd(Application& app, int fd, std::function<void()> on_ready);

}  // namespace orv::shell
