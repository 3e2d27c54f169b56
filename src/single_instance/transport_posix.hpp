// The POSIX transport between a second launch and the running copy: a lock
// that marks the running copy and a socket on which it takes hand-offs. Both
// live in a folder only the user can reach, and the kernel drops the lock when
// the holder dies, so a crash leaves nothing stale behind.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/fd_posix.hpp"
#include "single_instance/frame.hpp"
#include "single_instance/launch.hpp"
#include "single_instance/settle.hpp"

namespace orv::single_instance {

// The user's private runtime folder: $XDG_RUNTIME_DIR when it is a folder of
// the user's own that nobody else can enter (not a link), or else a folder of
// the user's own under the system temp folder, created 0700 and checked the
// same way (and refused when someone else could reach it).
Result<std::string> runtime_folder(std::string_view app_id);

// The lock held by the running copy for its whole life.
class InstanceLock {
public:
    // The lock, or nothing when another process holds it.
    static Result<std::optional<InstanceLock>> try_acquire(const std::string& path);

    // Gives up the lock's descriptor, which keeps the lock until it is closed.
    int release() noexcept { return fd_.release(); }

private:
    explicit InstanceLock(Fd fd) : fd_(std::move(fd)) {}
    Fd fd_;
};

// One hand-off being received: frames are read as they arrive, bounded in size.
class HandoffConnection {
public:
    explicit HandoffConnection(Fd fd) : fd_(std::move(fd)) {}

    int fd() const noexcept { return fd_.get(); }

    // Reads what is available without blocking. The payload once the whole
    // frame is in; nothing while more is needed; an error for a bad frame or a
    // peer that went away.
    Result<std::optional<std::string>> read_available();

    // Tells the sender that its hand-off has been taken.
    void acknowledge();

private:
    Fd fd_;
    FrameDecoder decoder_;
};

// The running copy's listening socket.
class HandoffServer {
public:
    // Binds `path` (replacing a socket left by a copy that died: the caller holds
    // the instance lock, so no live copy owns it) and listens.
    static Result<HandoffServer> listen(const std::string& path);

    HandoffServer(HandoffServer&&) noexcept = default;
    HandoffServer& operator=(HandoffServer&&) noexcept = default;
    ~HandoffServer();

    int fd() const noexcept { return fd_.get(); }

    // Accepts one pending connection. Connections from another user are closed
    // and reported as an error; nothing pending gives an empty optional.
    Result<std::optional<HandoffConnection>> accept();

private:
    HandoffServer(Fd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
    Fd fd_;
    std::string path_;
};

// The outcomes of a send (settle.hpp), here: Delivered once the running copy
// answered; NoListener when nothing listens; TimedOut without an answer before
// the deadline, connecting included; Dropped when the running copy closed the
// connection without an answer.
// Sends one hand-off and waits for the running copy's answer; `timeout`
// bounds the whole exchange, connecting included. Refuses (as an error) a
// listener that belongs to another user, before anything is sent to it.
Result<SendOutcome> send_handoff(const std::string& path, std::string_view payload,
                                 std::chrono::milliseconds timeout = kHandoffTimeout);

}  // namespace orv::single_instance
