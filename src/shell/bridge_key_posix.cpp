/*
 * Fills a caller's buffer from the kernel's random source, looping because getrandom may deliver
 * fewer bytes than asked.
 */
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "shell/bridge_key.hpp"

namespace orv::shell {

Result<> fill_os_random(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = ::getrandom(out.data() + done, out.size() - done, 0);
        if (got < 0) {
            // A signal that came before any byte leaves done unchanged, so the same request is
            // repeated.
            if (errno == EINTR) continue;
            return fail(std::string("unable to read random bytes: ") + std::strerror(errno));
        }
        done += static_cast<std::size_t>(got);
    }
    return {};
}

}  // namespace orv::shell
