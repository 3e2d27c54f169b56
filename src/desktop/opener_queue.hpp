// Handing addresses to other programs away from the window's thread: the
// desktop may take its time over a hand-off (the Windows shell can wait on a
// DDE conversation with the program it starts), and the window must not wait
// with it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/error.hpp"
#include "desktop/opener.hpp"
#include "shell/diagnostics.hpp"

namespace orv::desktop {

// One thread that runs the tasks posted to it one at a time, in the order they
// were posted. The thread starts with the first task and ends in close().
class SerialWorker {
public:
    // At most `capacity` tasks wait behind the one that runs.
    explicit SerialWorker(std::size_t capacity);
    ~SerialWorker();  // close()
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    // Queues `task` and returns at once, never waiting on the task that runs.
    // False, with `task` not queued, when `capacity` tasks already wait or the
    // worker is closed.
    bool post(std::function<void()> task);

    // Takes no more tasks, runs those that wait, and joins the thread. Called
    // again, it does nothing.
    void close();

private:
    void run();

    const std::size_t capacity_;
    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> waiting_;
    bool closed_ = false;
    std::thread thread_;
};

// Passes each address on to `direct` on a SerialWorker of its own, so that
// open_external() answers whether the address was queued, not whether it was
// opened. A hand-off that fails is written as one line,
//   opener: could not open mailto:a@b.example: <the desktop's reason>
// and an address that finds the queue full or closed is dropped (fail closed),
// with a line that counts the drops. Files to open or show in their folder go
// the same way. A failed hand-off is also given to the failure handler, on the
// worker's thread, so that the window can say so. Addresses queued before close() are
// still handed over; close() returns when they have been.
class QueuedOpener final : public ExternalOpener {
public:
    using Sink = std::function<void(std::string_view line)>;

    struct Failure {
        enum class What { Address, File } what = What::Address;
        std::string target;  // the address, or the file's full path
        std::string reason;  // the desktop's words
    };
    // Called on the worker's thread.
    using FailureHandler = std::function<void(const Failure& failure)>;

    // `sink` takes the diagnostic lines, from either thread; the default is
    // standard error.
    QueuedOpener(ExternalOpener& direct, std::size_t capacity, Sink sink = {});

    Result<> open_external(std::string_view target, std::optional<std::string_view> program) override;
    Result<> open_file(std::string_view path) override;
    Result<> show_in_folder(std::string_view path) override;

    // From any thread; replaces the handler that was set.
    void on_failure(FailureHandler handler);

    // Hands over what is queued, then stops the worker; later addresses are
    // dropped.
    void close();

private:
    // Queues `task`; counts it dropped and answers so when it finds no room.
    Result<> queue(std::string_view target, std::function<void()> task);
    void failed(Failure failure);

    ExternalOpener& direct_;
    Sink sink_;
    std::mutex handler_lock_;
    FailureHandler handler_;  // guarded by handler_lock_
    shell::CollapsedCount dropped_;
    SerialWorker worker_;  // last: its thread ends before the members it uses
};

// How many addresses may wait for the desktop behind the one it is opening.
inline constexpr std::size_t kOpenerBacklog = 16;

}  // namespace orv::desktop
