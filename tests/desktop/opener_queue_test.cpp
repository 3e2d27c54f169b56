#include "desktop/opener_queue.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace orv::desktop {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Long enough for any machine; a test that reaches it fails instead of hanging.
constexpr auto kPatience = std::chrono::seconds(30);

// A gate the worker's current task waits at until the test opens it, so that
// the test knows which task runs while it posts the others.
class Gate {
public:
    // Runs on the worker: says it has arrived, then waits to be let through.
    // False if nobody opened the gate in time.
    bool arrive_and_wait() {
        arrived_.set_value();
        return opened_.wait_for(kPatience) == std::future_status::ready;
    }
    // The worker holds its task at the gate.
    bool wait_arrived() { return arrived_future_.wait_for(kPatience) == std::future_status::ready; }
    void open() { opened_promise_.set_value(); }

private:
    std::promise<void> arrived_;
    std::future<void> arrived_future_ = arrived_.get_future();
    std::promise<void> opened_promise_;
    std::shared_future<void> opened_ = opened_promise_.get_future().share();
};

// What the tasks did, from whichever thread they ran on.
class Log {
public:
    void add(std::string entry) {
        std::lock_guard guard(lock_);
        entries_.push_back(std::move(entry));
    }
    std::vector<std::string> entries() {
        std::lock_guard guard(lock_);
        return entries_;
    }

private:
    std::mutex lock_;
    std::vector<std::string> entries_;
};

// --- SerialWorker -----------------------------------------------------------

// Attacks: a task that throws ends the process (an exception leaving a
// thread), or takes the worker with it.
TEST(SerialWorker, ATaskThatThrowsIsStoppedAndTheNextRuns) {
    Log log;
    {
        SerialWorker worker(4);
        ASSERT_TRUE(worker.post([] { throw std::runtime_error("the desktop failed"); }));
        ASSERT_TRUE(worker.post([] { throw 1; }));
        ASSERT_TRUE(worker.post([&] { log.add("after"); }));
        worker.close();
    }
    EXPECT_THAT(log.entries(), ElementsAre("after"));
}

// Attacks: tasks run out of order, or two at once.
TEST(SerialWorker, RunsTasksOneAtATimeInTheOrderPosted) {
    Log log;
    Gate gate;
    std::vector<std::string> expected;
    {
        SerialWorker worker(8);
        ASSERT_TRUE(worker.post([&] {
            log.add("first");
            EXPECT_TRUE(gate.arrive_and_wait());
        }));
        expected.push_back("first");
        ASSERT_TRUE(gate.wait_arrived());
        for (int i = 0; i < 8; ++i) {
            const std::string name = "task " + std::to_string(i);
            ASSERT_TRUE(worker.post([&log, name] { log.add(name); }));
            expected.push_back(name);
        }
        // Nothing behind the held task has started.
        EXPECT_THAT(log.entries(), ElementsAre("first"));
        gate.open();
        worker.close();
    }
    EXPECT_THAT(log.entries(), ElementsAreArray(expected));
}

// Attacks: the caller's thread doing the work (the window's thread would then
// wait on the desktop again).
TEST(SerialWorker, RunsTasksOnAThreadOfItsOwn) {
    std::thread::id ran_on;
    SerialWorker worker(1);
    ASSERT_TRUE(worker.post([&] { ran_on = std::this_thread::get_id(); }));
    worker.close();
    EXPECT_NE(ran_on, std::thread::id());
    EXPECT_NE(ran_on, std::this_thread::get_id());
}

// Attacks: an unbounded queue, a bound off by one, post() blocking on a full
// queue or on the running task, and a refused task run anyway.
TEST(SerialWorker, RefusesATaskWhileCapacityTasksWaitBehindTheRunningOne) {
    struct Case {
        std::size_t capacity;
    };
    for (const Case c : {Case{1}, Case{3}, Case{16}}) {
        Log log;
        Gate gate;
        SerialWorker worker(c.capacity);
        ASSERT_TRUE(worker.post([&] { EXPECT_TRUE(gate.arrive_and_wait()); }));
        ASSERT_TRUE(gate.wait_arrived());
        for (std::size_t i = 0; i < c.capacity; ++i) {
            EXPECT_TRUE(worker.post([&log] { log.add("queued"); })) << c.capacity << ": task " << i;
        }
        EXPECT_FALSE(worker.post([&log] { log.add("refused"); })) << c.capacity;
        gate.open();
        worker.close();
        EXPECT_EQ(log.entries(), std::vector<std::string>(c.capacity, "queued")) << c.capacity;
    }
}

// Attacks: a task that ran frees its place late, or never.
TEST(SerialWorker, APlaceFreesOnceItsTaskHasStarted) {
    Log log;
    Gate first;
    Gate second;
    SerialWorker worker(1);
    ASSERT_TRUE(worker.post([&] { EXPECT_TRUE(first.arrive_and_wait()); }));
    ASSERT_TRUE(first.wait_arrived());
    ASSERT_TRUE(worker.post([&] { EXPECT_TRUE(second.arrive_and_wait()); }));
    EXPECT_FALSE(worker.post([&log] { log.add("refused"); }));
    first.open();
    ASSERT_TRUE(second.wait_arrived());
    EXPECT_TRUE(worker.post([&log] { log.add("queued"); }));
    second.open();
    worker.close();
    EXPECT_THAT(log.entries(), ElementsAre("queued"));
}

// Attacks: tasks that wait at exit lost, the thread left running past
// close(), tasks taken after it, and a second close() that blocks or throws.
TEST(SerialWorker, CloseRunsWhatWaitsJoinsAndThenRefuses) {
    Log log;
    Gate gate;
    SerialWorker worker(4);
    ASSERT_TRUE(worker.post([&] {
        EXPECT_TRUE(gate.arrive_and_wait());
        log.add("running at close");
    }));
    ASSERT_TRUE(gate.wait_arrived());
    ASSERT_TRUE(worker.post([&log] { log.add("waiting at close"); }));
    auto closed = std::async(std::launch::async, [&] { worker.close(); });
    // close() waits for the task that runs, so it cannot have returned yet.
    EXPECT_EQ(closed.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    gate.open();
    ASSERT_EQ(closed.wait_for(kPatience), std::future_status::ready);
    EXPECT_THAT(log.entries(), ElementsAre("running at close", "waiting at close"));
    EXPECT_FALSE(worker.post([&log] { log.add("after close"); }));
    worker.close();
    EXPECT_THAT(log.entries(), ElementsAre("running at close", "waiting at close"));
}

// Attacks: the destructor leaving the thread running or dropping tasks.
TEST(SerialWorker, TheDestructorClosesAsCloseDoes) {
    Log log;
    {
        SerialWorker never_used(2);
        SerialWorker worker(2);
        ASSERT_TRUE(worker.post([&log] { log.add("a"); }));
        ASSERT_TRUE(worker.post([&log] { log.add("b"); }));
    }
    EXPECT_THAT(log.entries(), ElementsAre("a", "b"));
}

// --- QueuedOpener -----------------------------------------------------------

// The desktop, as the queue sees it: records each address, can hold the first
// hand-off at a gate, and refuses the addresses it is told to.
class FakeDesktop : public ExternalOpener {
public:
    Result<> open_external(std::string_view target, std::optional<std::string_view> program) override {
        opened.add(std::string(target) + (program ? " with " + std::string(*program) : ""));
        if (hold && !held) {
            held = true;
            EXPECT_TRUE(gate.arrive_and_wait());
        }
        if (target.find("refused") != std::string_view::npos) {
            return fail("could not open " + std::string(target) + ": no handler");
        }
        return {};
    }
    Result<> open_file(std::string_view path) override {
        opened.add("open " + std::string(path));
        if (path.find("refused") != std::string_view::npos) return fail("no program for its type");
        return {};
    }
    Result<> show_in_folder(std::string_view path) override {
        opened.add("show " + std::string(path));
        if (path.find("gone") != std::string_view::npos) return fail("no such file");
        return {};
    }

    Log opened;
    Gate gate;
    bool hold = false;
    bool held = false;
};

class QueuedOpenerTest : public ::testing::Test {
protected:
    FakeDesktop desktop;
    Log lines;
    QueuedOpener opener{desktop, 2, [this](std::string_view line) { lines.add(std::string(line)); }};
};

// Attacks: addresses lost, reordered or altered on the way, the named program
// dropped, and a success that writes a line.
TEST_F(QueuedOpenerTest, HandsEachAddressOnInOrder) {
    desktop.hold = true;  // the other two wait behind the first, in a queue of two
    EXPECT_TRUE(opener.open_external("https://a.example/", std::nullopt));
    ASSERT_TRUE(desktop.gate.wait_arrived());
    EXPECT_TRUE(opener.open_external("mailto:b@b.example", "/usr/bin/mailer"));
    EXPECT_TRUE(opener.open_external("tel:+441234", std::nullopt));
    desktop.gate.open();
    opener.close();
    EXPECT_THAT(desktop.opened.entries(),
                ElementsAre("https://a.example/", "mailto:b@b.example with /usr/bin/mailer", "tel:+441234"));
    EXPECT_THAT(lines.entries(), IsEmpty());
}

// Attacks: the caller waiting on the desktop (a hand-off held by the desktop
// must not hold the caller).
TEST_F(QueuedOpenerTest, AnswersWhileTheDesktopIsStillBusy) {
    desktop.hold = true;
    EXPECT_TRUE(opener.open_external("https://a.example/", std::nullopt));
    ASSERT_TRUE(desktop.gate.wait_arrived());
    EXPECT_TRUE(opener.open_external("https://b.example/", std::nullopt));
    desktop.gate.open();
    opener.close();
    EXPECT_THAT(desktop.opened.entries(), ElementsAre("https://a.example/", "https://b.example/"));
}

// Attacks: a failure kept silent, reported twice, or without its address.
TEST_F(QueuedOpenerTest, AFailedHandOffIsOneLineNamingTheAddress) {
    EXPECT_TRUE(opener.open_external("mailto:refused@a.example", std::nullopt));
    EXPECT_TRUE(opener.open_external("https://a.example/", std::nullopt));
    opener.close();
    EXPECT_THAT(lines.entries(), ElementsAre("opener: could not open mailto:refused@a.example: no handler"));
}

// Attacks: a failure the window never hears of (so it could not say so), one
// heard for a success, and a file mistaken for an address.
TEST_F(QueuedOpenerTest, EachFailedHandOffReachesTheFailureHandlerOnce) {
    std::mutex lock;
    std::vector<std::string> heard;
    std::thread::id main_thread = std::this_thread::get_id();
    bool on_main_thread = false;
    QueuedOpener opener{desktop, 8, [this](std::string_view line) { lines.add(std::string(line)); }};
    opener.on_failure([&](const QueuedOpener::Failure& failure) {
        std::lock_guard guard(lock);
        on_main_thread = on_main_thread || std::this_thread::get_id() == main_thread;
        const char* what = failure.what == QueuedOpener::Failure::What::Address ? "address " : "file ";
        heard.push_back(what + failure.target + ": " + failure.reason);
    });
    EXPECT_TRUE(opener.open_external("tel:refused", std::nullopt));
    EXPECT_TRUE(opener.open_external("https://a.example/", std::nullopt));
    EXPECT_TRUE(opener.open_file("/home/u/Downloads/refused.xyz"));
    EXPECT_TRUE(opener.open_file("/home/u/Downloads/a.txt"));
    EXPECT_TRUE(opener.show_in_folder("/home/u/Downloads/gone.txt"));
    EXPECT_TRUE(opener.show_in_folder("/home/u/Downloads/a.txt"));
    opener.close();
    EXPECT_THAT(desktop.opened.entries(),
                ElementsAre("tel:refused", "https://a.example/", "open /home/u/Downloads/refused.xyz",
                            "open /home/u/Downloads/a.txt", "show /home/u/Downloads/gone.txt",
                            "show /home/u/Downloads/a.txt"));
    EXPECT_THAT(heard, ElementsAre("address tel:refused: could not open tel:refused: no handler",
                                   "file /home/u/Downloads/refused.xyz: no program for its type",
                                   "file /home/u/Downloads/gone.txt: no such file"));
    EXPECT_FALSE(on_main_thread) << "the handler ran on the caller's thread, where the desktop's wait would be";
    EXPECT_THAT(lines.entries(),
                ElementsAre("opener: could not open tel:refused: no handler",
                            "opener: could not open /home/u/Downloads/refused.xyz: no program for its type",
                            "opener: could not show /home/u/Downloads/gone.txt in its folder: no such file"));
}

// Attacks: a full queue that blocks the caller, grows, or drops silently.
TEST_F(QueuedOpenerTest, AnAddressThatFindsTheQueueFullIsDroppedWithALine) {
    desktop.hold = true;
    ASSERT_TRUE(opener.open_external("https://running.example/", std::nullopt));
    ASSERT_TRUE(desktop.gate.wait_arrived());
    ASSERT_TRUE(opener.open_external("https://waiting-1.example/", std::nullopt));
    ASSERT_TRUE(opener.open_external("https://waiting-2.example/", std::nullopt));
    const auto dropped = opener.open_external("https://dropped.example/", std::nullopt);
    ASSERT_FALSE(dropped);
    EXPECT_NE(dropped.error().message.find("https://dropped.example/"), std::string::npos) << dropped.error().message;
    desktop.gate.open();
    opener.close();
    EXPECT_THAT(desktop.opened.entries(),
                ElementsAre("https://running.example/", "https://waiting-1.example/", "https://waiting-2.example/"));
    EXPECT_THAT(lines.entries(), ElementsAre("opener: dropped 1 address(es): too many were waiting to be opened, "
                                             "or the program was closing"));
}

// Attacks: addresses queued before exit lost, and addresses after it opened
// or dropped silently.
TEST_F(QueuedOpenerTest, CloseHandsOverWhatIsQueuedAndThenDrops) {
    EXPECT_TRUE(opener.open_external("https://before.example/", std::nullopt));
    opener.close();
    EXPECT_THAT(desktop.opened.entries(), ElementsAre("https://before.example/"));
    EXPECT_FALSE(opener.open_external("https://after.example/", std::nullopt));
    opener.close();
    EXPECT_THAT(desktop.opened.entries(), ElementsAre("https://before.example/"));
    EXPECT_THAT(lines.entries(), ElementsAre("opener: dropped 1 address(es): too many were waiting to be opened, "
                                             "or the program was closing"));
}

}  // namespace
}  // namespace orv::desktop
