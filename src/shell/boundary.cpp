#include "shell/boundary.hpp"

#include "shell/diagnostics.hpp"

namespace orv::shell {

std::string escaped_exception_line(std::string_view where, const char* what) {
    std::string line(where);
    line += ": an unexpected error was stopped here";
    if (what && *what) {
        line += ": ";
        line += what;
    }
    return line;
}

void report_escaped_exception(std::string_view where, const char* what) noexcept {
    try {
        write_diagnostic_line(escaped_exception_line(where, what));
    } catch (...) {
        // Out of memory for one line: the answer to the caller matters more.
    }
}

}  // namespace orv::shell
