// Diagnostic lines on standard error that neither a flood of events nor a
// reader that has stopped reading can turn against the program.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace orv::shell {

// Queues one line for standard error and returns at once: a thread of its own
// writes it, so the caller never waits on whoever reads the stream (a full
// pipe blocks only that thread). Lines beyond a small backlog are dropped.
void write_diagnostic_line(std::string line);

// Waits until every line queued so far has been written, for at most `most`,
// and answers whether they were. The end of a run calls it, so that the lines
// of its last moments do not go with the process, while a reader that has
// stopped reading holds the exit up no longer than that.
bool wait_for_diagnostic_lines(std::chrono::milliseconds most);

// Counts repeated events and reports them in at most one line an interval,
// with the number of events since the last line:
//   CollapsedCount dropped("page bridge: dropped %u request(s) ...", sink);
// The first event is reported at once; those that follow within the interval
// are added to the next line, written at the first event after it or by
// flush(). Safe to use from several threads.
class CollapsedCount {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Sink = std::function<void(std::string_view line)>;

    // `format` holds one "%u", replaced by the count.
    CollapsedCount(std::string format, Sink sink, Clock clock = {},
                   std::chrono::steady_clock::duration interval = std::chrono::seconds(1));
    ~CollapsedCount();
    CollapsedCount(const CollapsedCount&) = delete;
    CollapsedCount& operator=(const CollapsedCount&) = delete;

    void add();
    // Writes the events counted since the last line, if there are any.
    void flush();

private:
    void write_locked();

    std::string format_;
    Sink sink_;
    Clock clock_;
    std::chrono::steady_clock::duration interval_;
    std::mutex lock_;
    std::uint64_t pending_ = 0;
    bool written_ = false;
    std::chrono::steady_clock::time_point last_line_{};
};

}  // namespace orv::shell
