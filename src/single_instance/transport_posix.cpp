// POSIX transport: flock on a lock file, a Unix-domain stream socket, and the
// peer's credentials checked on both ends.
#include "single_instance/transport_posix.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <variant>

#include "base/utf8.hpp"

namespace orv::single_instance {

namespace {

std::string errno_text(std::string_view what, int err = errno) {
    return std::string(what) + ": " + std::strerror(err);
}

bool fill_address(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool peer_is_same_user(int fd) {
    ucred cred{};
    socklen_t len = sizeof(cred);
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof(cred) && cred.uid == getuid();
}

using Clock = std::chrono::steady_clock;

// Whole milliseconds left until `deadline`; 0 once it has passed.
std::chrono::milliseconds left_until(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return std::max(left, std::chrono::milliseconds{0});
}

// Waits for `events` on `fd` until `deadline`; false on time-out or error.
bool wait_for(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left = left_until(deadline);
        if (left.count() == 0) return false;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left.count()));
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

// A real folder of this user's that nobody else can enter. Links are not
// followed: whoever could change a link could move the folder elsewhere.
bool is_private_folder(const std::string& folder) {
    struct stat st{};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

// Connects `fd` to `address`, waiting at most until `deadline`: nothing once
// connected, else the outcome that ends the hand-off here. A listener whose
// backlog is full (its process is stopped or hangs) keeps connect() waiting;
// SO_SNDTIMEO bounds that wait on Linux.
Result<std::optional<SendOutcome>> connect_until(int fd, const sockaddr_un& address, const std::string& path,
                                                 Clock::time_point deadline) {
    for (;;) {
        const auto left = left_until(deadline);
        if (left.count() == 0) return std::optional<SendOutcome>(SendOutcome::TimedOut);
        timeval limit{};
        limit.tv_sec = static_cast<time_t>(left.count() / 1000);
        limit.tv_usec = static_cast<suseconds_t>((left.count() % 1000) * 1000);
        if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit)) != 0) {
            return fail(errno_text("setsockopt"));
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
            return std::optional<SendOutcome>{};
        }
        if (errno == EINTR || errno == EAGAIN) continue;  // the loop looks at the deadline again
        if (errno == ENOENT || errno == ECONNREFUSED) return std::optional<SendOutcome>(SendOutcome::NoListener);
        return fail(errno_text("connect " + path));
    }
}

}  // namespace

Result<std::string> runtime_folder(std::string_view app_id) {
    // A broken session may name a folder that does not exist, and anybody
    // may name one that others can write: such a folder is passed over.
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && xdg[0] == '/' && is_private_folder(xdg)) {
        return std::string(xdg);
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
    folder += "/" + std::string(app_id) + "-" + std::to_string(getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(errno_text("mkdir " + folder));
    // Someone may have made it first: take it only if it is a real folder of
    // ours that nobody else can reach.
    if (!is_private_folder(folder)) return fail(folder + " is not a private folder of this user");
    return folder;
}

Result<std::optional<InstanceLock>> InstanceLock::try_acquire(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return fail(errno_text("open " + path));
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return std::optional<InstanceLock>{};
        return fail(errno_text("flock " + path));
    }
    return std::optional<InstanceLock>(InstanceLock(std::move(fd)));
}

Result<std::optional<std::string>> HandoffConnection::read_available() {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd_.get(), buffer, sizeof(buffer), MSG_DONTWAIT);
        if (n > 0) {
            auto step = decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
            if (auto* done = std::get_if<FrameDecoder::Complete>(&step)) return std::move(done->payload);
            if (auto* error = std::get_if<FrameError>(&step)) return fail(std::string(describe(*error)));
            continue;
        }
        if (n == 0) return fail(std::string(describe(FrameError::ShortFrame)));
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return std::optional<std::string>{};
        return fail(errno_text("recv"));
    }
}

void HandoffConnection::acknowledge() {
    const char done = 1;
    (void)::send(fd_.get(), &done, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

Result<HandoffServer> HandoffServer::listen(const std::string& path) {
    sockaddr_un address{};
    if (!fill_address(path, address)) return fail("socket path too long: " + path);
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return fail(errno_text("socket"));
    ::unlink(path.c_str());
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        return fail(errno_text("bind " + path));
    }
    ::chmod(path.c_str(), 0600);
    if (::listen(fd.get(), 8) != 0) return fail(errno_text("listen " + path));
    return HandoffServer(std::move(fd), path);
}

HandoffServer::~HandoffServer() {
    if (fd_) ::unlink(path_.c_str());
}

Result<std::optional<HandoffConnection>> HandoffServer::accept() {
    for (;;) {
        Fd client(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (client) {
            if (!peer_is_same_user(client.get())) return fail("hand-off from another user refused");
            return std::optional<HandoffConnection>(HandoffConnection(std::move(client)));
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return std::optional<HandoffConnection>{};
        return fail(errno_text("accept"));
    }
}

Result<SendOutcome> send_handoff(const std::string& path, std::string_view payload, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    sockaddr_un address{};
    if (!fill_address(path, address)) return fail("socket path too long: " + path);
    const auto encoded = encode_frame(payload);
    if (!encoded) return fail(std::string(describe(encoded.error())));
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return fail(errno_text("socket"));
    auto connected = connect_until(fd.get(), address, path, deadline);
    if (!connected) return fail(std::move(connected.error().message));
    if (*connected) return **connected;
    if (!peer_is_same_user(fd.get())) return fail("hand-off socket " + path + " belongs to another user");

    const std::string& frame = *encoded;
    std::size_t sent = 0;
    while (sent < frame.size()) {
        if (!wait_for(fd.get(), POLLOUT, deadline)) return SendOutcome::TimedOut;
        const ssize_t n = ::send(fd.get(), frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) {
            return SendOutcome::Dropped;
        } else if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return fail(errno_text("send"));
        }
    }
    // The answer is one byte, sent once the running copy has read the whole
    // frame and queued the hand-off for its main thread; a close without it
    // means the hand-off was not taken.
    for (;;) {
        if (!wait_for(fd.get(), POLLIN, deadline)) return SendOutcome::TimedOut;
        char answer = 0;
        const ssize_t n = ::recv(fd.get(), &answer, 1, MSG_DONTWAIT);
        if (n == 1) return SendOutcome::Delivered;
        if (n == 0 || errno == ECONNRESET) return SendOutcome::Dropped;
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return fail(errno_text("recv"));
    }
}

std::string current_directory() {
    std::string buffer(4096, '\0');
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
            buffer.resize(std::strlen(buffer.c_str()));
            return is_valid_utf8(buffer) ? buffer : std::string{};
        }
        if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::vector<std::string> current_arguments() {
    // Plain reads rather than a file stream: this runs on every launch, and a
    // stream would set up the C++ locale machinery for a few hundred bytes.
    std::string all;
    if (Fd in{::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC)}) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(in.get(), buffer, sizeof(buffer));
            if (n > 0) {
                all.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                break;
            }
        }
    }
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < all.size()) {
        const std::size_t end = all.find('\0', start);
        args.emplace_back(all.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return args;
}

}  // namespace orv::single_instance
