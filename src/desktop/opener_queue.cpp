/*
 * Each opener call copies its strings into a task that the worker's thread later runs against the
 * direct opener, so the caller learns only whether the task was queued. Callers and worker share
 * the deque and the closed flag under one mutex, with a condition variable to wake the worker. A
 * failed hand-off goes to the sink first, then to the handler.
 */
#include "desktop/opener_queue.hpp"

#include <system_error>
#include <utility>

#include "shell/boundary.hpp"

namespace orv::desktop {

SerialWorker::SerialWorker(std::size_t capacity) : capacity_(capacity) {}

SerialWorker::~SerialWorker() { close(); }

bool SerialWorker::post(std::function<void()> task) {
    std::lock_guard guard(lock_);
    // The running task has already left the deque: with a capacity of 16, one may run while 16
    // wait, and the next is refused.
    if (closed_ || waiting_.size() >= capacity_) return false;
    waiting_.push_back(std::move(task));
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {  // no thread to be had: refused like a full queue
            // The lock has been held since the push, so the last entry is still this task; left
            // there, it would run after a later post() despite the refusal.
            waiting_.pop_back();
            return false;
        }
    }
    ready_.notify_one();
    return true;
}

void SerialWorker::close() {
    std::thread thread;
    {
        std::lock_guard guard(lock_);
        closed_ = true;
        // Moved out under the lock, so a second call finds nothing to join. The join itself must
        // come after the lock is released, because run() needs it to drain the queue.
        thread = std::move(thread_);
    }
    ready_.notify_one();
    if (thread.joinable()) thread.join();
}

void SerialWorker::run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock guard(lock_);
            ready_.wait(guard, [this] { return closed_ || !waiting_.empty(); });
            if (waiting_.empty()) return;  // closed, and nothing left to run
            task = std::move(waiting_.front());
            waiting_.pop_front();
        }
        // A thread's escaping exception would end the process: the task is
        // stopped there, with its line, and the next one runs.
        shell::call_guarded("opener worker", task, [] {});
    }
}

QueuedOpener::QueuedOpener(ExternalOpener& direct, std::size_t capacity, Sink sink)
    : direct_(direct),
      sink_(sink ? std::move(sink)
                 : Sink([](std::string_view line) { shell::write_diagnostic_line(std::string(line)); })),
      dropped_("opener: dropped %u address(es): too many were waiting to be opened, or the program was closing",
               sink_),
      worker_(capacity) {}

Result<> QueuedOpener::queue(std::string_view target, std::function<void()> task) {
    if (worker_.post(std::move(task))) return {};
    dropped_.add();
    return fail("could not open " + std::string(target) + ": not queued");
}

void QueuedOpener::failed(Failure failure) {
    FailureHandler handler;
    {
        std::lock_guard guard(handler_lock_);
        // The handler is called on a copy, outside the lock, so it may itself call on_failure(). A
        // handler just replaced can therefore still be running.
        handler = handler_;
    }
    if (handler) handler(failure);
}

Result<> QueuedOpener::open_external(std::string_view target, std::optional<std::string_view> program) {
    std::optional<std::string> named;
    if (program) named.emplace(*program);
    // The views may be gone when the task runs, so it owns copies; an absent program stays absent.
    return queue(target, [this, address = std::string(target), named = std::move(named)] {
        const auto opened = direct_.open_external(address, named);
        if (opened) return;
        sink_("opener: " + opened.error().message);
        failed({Failure::What::Address, address, opened.error().message});
    });
}

Result<> QueuedOpener::open_file(std::string_view path) {
    return queue(path, [this, file = std::string(path)] {
        const auto opened = direct_.open_file(file);
        if (opened) return;
        sink_("opener: could not open " + file + ": " + opened.error().message);
        failed({Failure::What::File, file, opened.error().message});
    });
}

Result<> QueuedOpener::show_in_folder(std::string_view path) {
    return queue(path, [this, file = std::string(path)] {
        const auto shown = direct_.show_in_folder(file);
        if (shown) return;
        sink_("opener: could not show " + file + " in its folder: " + shown.error().message);
        failed({Failure::What::File, file, shown.error().message});
    });
}

void QueuedOpener::on_failure(FailureHandler handler) {
    std::lock_guard guard(handler_lock_);
    handler_ = std::move(handler);
}

void QueuedOpener::close() {
    worker_.close();
    dropped_.flush();
}

}  // namespace orv::desktop
