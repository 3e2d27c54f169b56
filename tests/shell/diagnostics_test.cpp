#include "shell/diagnostics.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace orv::shell {
namespace {

using namespace std::chrono_literals;

struct Fixture {
    std::chrono::steady_clock::time_point now{};
    std::vector<std::string> lines;
    CollapsedCount::Sink sink() {
        return [this](std::string_view line) { lines.emplace_back(line); };
    }
    CollapsedCount::Clock clock() {
        return [this] { return now; };
    }
};

TEST(CollapsedCount, FirstAtOnceThenAtMostOneLineAnInterval) {
    Fixture f;
    CollapsedCount count("dropped %u", f.sink(), f.clock());
    count.add();
    EXPECT_EQ(f.lines, std::vector<std::string>{"dropped 1"});
    for (int i = 0; i < 5; ++i) {
        f.now += 100ms;
        count.add();
    }
    EXPECT_EQ(f.lines.size(), 1u);
    f.now += 500ms;  // a second after the first line
    count.add();
    EXPECT_EQ(f.lines, (std::vector<std::string>{"dropped 1", "dropped 6"}));
    count.flush();  // nothing counted since
    EXPECT_EQ(f.lines.size(), 2u);
}

TEST(CollapsedCount, WhatIsLeftIsWrittenByFlushAndAtTheEnd) {
    Fixture f;
    {
        CollapsedCount count("%u lost", f.sink(), f.clock());
        count.add();
        count.add();
        count.flush();
        EXPECT_EQ(f.lines, (std::vector<std::string>{"1 lost", "1 lost"}));
        count.add();
        count.add();
    }
    EXPECT_EQ(f.lines, (std::vector<std::string>{"1 lost", "1 lost", "2 lost"}));
}

// A flood: every event is counted once, in at most one line a second.
TEST(CollapsedCount, AFloodCountsEveryEventInFewLines) {
    Fixture f;
    std::uint64_t total = 0;
    {
        CollapsedCount count("%u", [&](std::string_view line) { total += std::stoull(std::string(line)); f.lines.emplace_back(line); },
                             f.clock());
        for (int i = 0; i < 100'000; ++i) {
            f.now += 100us;  // ten seconds
            count.add();
        }
    }
    EXPECT_EQ(total, 100'000u);
    EXPECT_LE(f.lines.size(), 12u);
}

#ifndef _WIN32
// A reader that has stopped reading: standard error is a full pipe. Queueing
// lines must still return at once; they are written once the reader reads.
TEST(WriteDiagnosticLine, NeverWaitsForTheReader) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const int saved = ::dup(2);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(::dup2(pipe_fds[1], 2), 2);
    ::fcntl(pipe_fds[1], F_SETFL, O_NONBLOCK);
    const std::string filler(4096, 'x');
    while (::write(pipe_fds[1], filler.data(), filler.size()) > 0) {
    }
    ::fcntl(pipe_fds[1], F_SETFL, 0);  // the program's own writes block, as on a real pipe

    for (int i = 0; i < 10'000; ++i) write_diagnostic_line("queued while nobody reads");  // hangs if it blocks

    // Read everything: the pipe's filler, then the lines the writer got through.
    ::fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
    std::string seen;
    char buffer[65536];
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (seen.find("queued while nobody reads\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (n > 0) seen.append(buffer, static_cast<std::size_t>(n));
        else ::usleep(1000);
    }
    ::dup2(saved, 2);
    ::close(saved);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    EXPECT_NE(seen.find("queued while nobody reads\n"), std::string::npos);
}
// The end of a run waits for its last lines (a window state that could not be
// saved): without the wait the process ended before the writer got to them.
// A reader that has stopped reading holds it up no longer than the bound.
TEST(WaitForDiagnosticLines, TheLastLinesAreWrittenAndAStalledReaderIsNotWaitedForLong) {
    ASSERT_TRUE(wait_for_diagnostic_lines(10s)) << "lines of an earlier test still waiting";
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const int saved = ::dup(2);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(::dup2(pipe_fds[1], 2), 2);
    ::fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
    auto drain = [&] {
        std::string seen;
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) seen.append(buffer, static_cast<std::size_t>(n));
        return seen;
    };

    write_diagnostic_line("the last line of a run");
    const bool written = wait_for_diagnostic_lines(5s);
    const std::string first = drain();

    // Stalled: the pipe is full and nobody reads.
    ::fcntl(pipe_fds[1], F_SETFL, O_NONBLOCK);
    const std::string filler(4096, 'x');
    while (::write(pipe_fds[1], filler.data(), filler.size()) > 0) {
    }
    ::fcntl(pipe_fds[1], F_SETFL, 0);
    write_diagnostic_line("stuck behind a full pipe");
    const auto before = std::chrono::steady_clock::now();
    const bool stalled_written = wait_for_diagnostic_lines(300ms);
    const auto waited = std::chrono::steady_clock::now() - before;
    // The reader reads again: the line gets through.
    std::string later;
    bool written_later = false;
    for (int i = 0; i < 500 && !written_later; ++i) {
        later += drain();
        written_later = wait_for_diagnostic_lines(10ms);
    }
    later += drain();

    ::dup2(saved, 2);
    ::close(saved);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    EXPECT_TRUE(written);
    EXPECT_EQ(first, "the last line of a run\n");
    EXPECT_FALSE(stalled_written);
    EXPECT_GE(waited, 300ms);
    EXPECT_LT(waited, 5s);
    EXPECT_TRUE(written_later);
    EXPECT_NE(later.find("stuck behind a full pipe\n"), std::string::npos);
}
#endif

}  // namespace
}  // namespace orv::shell
