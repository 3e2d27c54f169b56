// The trampoline every entry from the toolkit, the engine or the system goes
// through: an exception the program's code throws must stop there, with one
// diagnostic line, and the caller must get the safe answer, not the throw.
#include "shell/boundary.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>

#ifndef _WIN32
#include <poll.h>
#include <unistd.h>
#endif

namespace orv::shell {
namespace {

int answer_of_entry() { return 7; }

TEST(CallGuarded, WithoutAThrowTheBodyAnswers) {
    int safe_calls = 0;
    const int got = call_guarded("entry", [] { return 42; }, [&]() noexcept { ++safe_calls; return -1; });
    EXPECT_EQ(got, 42);
    EXPECT_EQ(safe_calls, 0);
}

// Whatever is thrown, std::exception or not, the caller gets the safe answer.
TEST(CallGuarded, AnyThrowGivesTheSafeAnswer) {
    struct NotAnException {};
    EXPECT_EQ(call_guarded("entry", []() -> int { throw std::runtime_error("broken"); }, []() noexcept { return -1; }), -1);
    EXPECT_EQ(call_guarded("entry", []() -> int { throw NotAnException{}; }, []() noexcept { return -2; }), -2);
    EXPECT_EQ(call_guarded("entry", []() -> int { throw 3; }, []() noexcept { return -3; }), -3);
    bool refused = false;
    call_guarded("entry", [] { throw std::bad_alloc(); }, [&]() noexcept { refused = true; });
    EXPECT_TRUE(refused);
}

TEST(EscapedExceptionLine, NamesTheEntryAndWhatWasThrown) {
    EXPECT_EQ(escaped_exception_line("on_key", "bad index"), "on_key: an unexpected error was stopped here: bad index");
    EXPECT_EQ(escaped_exception_line("on_key", nullptr), "on_key: an unexpected error was stopped here");
    EXPECT_EQ(escaped_exception_line("on_key", ""), "on_key: an unexpected error was stopped here");
}

TEST(EntryName, IsTheFunctionsName) {
    const std::string name(entry_name<&answer_of_entry>());
    EXPECT_NE(name.find("answer_of_entry"), std::string::npos) << name;
    EXPECT_EQ(name.find(';'), std::string::npos) << name;
    EXPECT_EQ(name.find(']'), std::string::npos) << name;
}

#ifndef _WIN32
// The one line reaches standard error (through the diagnostic writer's thread).
TEST(CallGuarded, WritesOneLineToStandardError) {
    using namespace std::chrono_literals;
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const int saved = ::dup(2);
    ASSERT_EQ(::dup2(pipe_fds[1], 2), 2);
    call_guarded("the test's entry", []() -> int { throw std::runtime_error("thrown by the test"); },
                 []() noexcept { return 0; });

    const std::string expected = "the test's entry: an unexpected error was stopped here: thrown by the test\n";
    std::string seen;
    char buffer[4096];
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (seen.find(expected) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd readable{pipe_fds[0], POLLIN, 0};
        if (::poll(&readable, 1, 100) != 1) continue;
        const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (n > 0) seen.append(buffer, static_cast<std::size_t>(n));
    }
    ::dup2(saved, 2);
    ::close(saved);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    // Earlier tests' lines may come first; this one's comes once.
    const std::size_t at = seen.find(expected);
    ASSERT_NE(at, std::string::npos) << seen;
    EXPECT_EQ(seen.find(expected, at + 1), std::string::npos) << seen;
}
#endif

}  // namespace
}  // namespace orv::shell
