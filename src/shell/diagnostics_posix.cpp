#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace orv::shell {

void write_to_stderr_blocking(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // nobody to write to: the line is lost, nothing else is
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace orv::shell
