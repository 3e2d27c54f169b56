// Where the toolkit, the web engine or the operating system calls the program:
// signal handlers and main-loop sources, window procedures, the engine's COM
// handlers, the web process's handlers and the threads the program starts.
// None of these callers can take a C++ exception: unwinding through C or COM
// frames is undefined, and one that leaves a thread ends the process. So each
// kind of entry has one trampoline (boundary_gtk.hpp, boundary_win32.hpp, and
// the threads' own loops) built on call_guarded: when the program's code
// throws, one diagnostic line says where, and the caller gets that kind's safe
// answer (refuse, cancel, E_UNEXPECTED, DefWindowProc) instead of the throw.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace orv::shell {

// The diagnostic line for an exception that reached `where`; `what` is its
// text, or null when it was not a std::exception.
std::string escaped_exception_line(std::string_view where, const char* what);

// Writes escaped_exception_line() through the diagnostic writer. Never throws:
// a line that cannot even be made is dropped.
void report_escaped_exception(std::string_view where, const char* what) noexcept;

// Runs `body()` and returns its result. When it throws, reports the exception
// as having reached `where` and returns `safe()` instead. `safe` must not
// throw (it answers the caller the way that kind of entry refuses).
template <class Body, class Safe>
auto call_guarded(std::string_view where, Body&& body, Safe&& safe) noexcept -> decltype(body()) {
    try {
        return body();
    } catch (const std::exception& error) {
        report_escaped_exception(where, error.what());
    } catch (...) {
        report_escaped_exception(where, nullptr);
    }
    return safe();
}

// The name of the function `Fn` as the compiler spells it ("on_key",
// "&State::on_key"), to say in a diagnostic line which entry an exception
// reached. Worked out when the program is compiled, not at each call.
template <auto Fn>
consteval std::string_view entry_name() noexcept {
    const std::string_view signature = __PRETTY_FUNCTION__;
    // GCC: "... entry_name() [with auto Fn = on_key; ...]"; clang: "... [Fn = &on_key]".
    const std::size_t at = signature.find("Fn = ");
    if (at == std::string_view::npos) return signature;
    const std::string_view rest = signature.substr(at + 5);
    return rest.substr(0, rest.find_first_of(";]"));
}

}  // namespace orv::shell
