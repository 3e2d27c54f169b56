#include <io.h>

#include <climits>
#include <string_view>

namespace orv::shell {

void write_to_stderr_blocking(std::string_view text) {
    while (!text.empty()) {
        const unsigned chunk = text.size() > INT_MAX ? INT_MAX : static_cast<unsigned>(text.size());
        const int written = ::_write(2, text.data(), chunk);
        if (written <= 0) return;  // nobody to write to: the line is lost, nothing else is
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace orv::shell
