#include "shell/diagnostics.hpp"

#include <condition_variable>
#include <deque>
#include <thread>

namespace orv::shell {

// diagnostics_posix.cpp / diagnostics_win32.cpp: writes all of `text` to
// standard error, waiting as long as the stream makes it wait.
void write_to_stderr_blocking(std::string_view text);

namespace {

constexpr std::size_t kBacklog = 64;

class LineWriter {
public:
    void push(std::string line) {
        std::lock_guard guard(lock_);
        if (queue_.size() >= kBacklog) return;
        queue_.push_back(std::move(line));
        ++unwritten_;
        if (!started_) {
            // Never joined: at exit a write that still waits on the reader must
            // not hold the process back, so the thread is left to end with it.
            std::thread([this] { run(); }).detach();
            started_ = true;
        }
        ready_.notify_one();
    }

    bool wait_until_written(std::chrono::milliseconds most) {
        std::unique_lock guard(lock_);
        return written_.wait_for(guard, most, [this] { return unwritten_ == 0; });
    }

private:
    [[noreturn]] void run() {
        for (;;) {
            std::string line;
            {
                std::unique_lock guard(lock_);
                ready_.wait(guard, [this] { return !queue_.empty(); });
                line = std::move(queue_.front());
                queue_.pop_front();
            }
            line.push_back('\n');
            write_to_stderr_blocking(line);
            {
                std::lock_guard guard(lock_);
                --unwritten_;
            }
            written_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable ready_;
    std::condition_variable written_;
    std::deque<std::string> queue_;
    std::size_t unwritten_ = 0;  // queued, or taken and not yet written
    bool started_ = false;
};

std::string with_count(const std::string& format, std::uint64_t count) {
    std::string line = format;
    const std::size_t at = line.find("%u");
    if (at != std::string::npos) line.replace(at, 2, std::to_string(count));
    return line;
}

LineWriter& line_writer() {
    static LineWriter* const writer = new LineWriter;  // lives as long as the process, see above
    return *writer;
}

}  // namespace

void write_diagnostic_line(std::string line) { line_writer().push(std::move(line)); }

bool wait_for_diagnostic_lines(std::chrono::milliseconds most) { return line_writer().wait_until_written(most); }

CollapsedCount::CollapsedCount(std::string format, Sink sink, Clock clock, std::chrono::steady_clock::duration interval)
    : format_(std::move(format)),
      sink_(sink ? std::move(sink) : Sink([](std::string_view line) { write_diagnostic_line(std::string(line)); })),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      interval_(interval) {}

CollapsedCount::~CollapsedCount() { flush(); }

void CollapsedCount::add() {
    std::lock_guard guard(lock_);
    ++pending_;
    if (!written_ || clock_() - last_line_ >= interval_) write_locked();
}

void CollapsedCount::flush() {
    std::lock_guard guard(lock_);
    if (pending_ > 0) write_locked();
}

void CollapsedCount::write_locked() {
    sink_(with_count(format_, pending_));
    pending_ = 0;
    written_ = true;
    last_line_ = clock_();
}

}  // namespace orv::shell
