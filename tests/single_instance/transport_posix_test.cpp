/*
 * Runs the POSIX side of the hand-off over real files and sockets in a temporary folder: taking
 * the lock, carrying a payload from a later launch to the running copy, and choosing the folder
 * both meet in. Where a send needs a live partner, send_handoff blocks on a std::async thread
 * while the test's own thread plays the running copy, polling accept() and read_available(). Other
 * tests stand in for one end, with a raw socket that sends malformed frames or a StoppedListener
 * that accepts nobody. The runtime folder tests work through XDG_RUNTIME_DIR and TMPDIR, which
 * belong to the whole process.
 */
#include "single_instance/transport_posix.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "single_instance/payload.hpp"
#include "test_support_posix.hpp"
#include "tests/temp_folder_posix.hpp"

namespace orv::single_instance {
namespace {

using namespace std::chrono_literals;

// gtest builds a new fixture object for each test, so each one gets its own TempFolder and its own
// lock and socket paths.
class TransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps gtest from running the test body. Without it an empty dir
        // would turn the paths below into names in the root folder, such as /app-siw.
        ASSERT_TRUE(folder.made());
        dir = folder.path();
        socket_path = dir + "/app-siw";
        lock_path = dir + "/app-sim";
    }

    // Serves one hand-off on `server`: waits for a connection and a whole frame.
    static Result<std::string> receive_one(HandoffServer& server, bool answer = true) {
        // One deadline covers both loops, so connecting and reading share the 5 s and a sender
        // that does not show up gives an error instead of a hang.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        std::optional<HandoffConnection> connection;
        while (!connection) {
            // The Result tells whether accepting worked, and the optional inside it whether
            // anybody was there; an empty one keeps the loop polling.
            auto accepted = server.accept();
            if (!accepted) return fail(accepted.error().message);
            connection = std::move(*accepted);
            if (std::chrono::steady_clock::now() > deadline) return fail("no connection");
            if (!connection) std::this_thread::sleep_for(5ms);
        }
        for (;;) {
            auto read = connection->read_available();
            if (!read) return fail(read.error().message);
            if (*read) {
                // The sender is still waiting for this answer. It has to go out before the return,
                // which destroys the connection and would look like a hang-up to the sender.
                if (answer) connection->acknowledge();
                return std::move(**read);
            }
            if (std::chrono::steady_clock::now() > deadline) return fail("no frame");
            std::this_thread::sleep_for(5ms);
        }
    }

    orv::testing::TempFolder folder{"orv-si"};
    std::string dir, socket_path, lock_path;
};

TEST_F(TransportTest, TheLockIsHeldOnceAndFreedWithItsHolder) {
    auto first = InstanceLock::try_acquire(lock_path);
    ASSERT_TRUE(first.has_value());
    // The outer value says that the lock could be tried, the inner one that it was obtained. A
    // lock held elsewhere is therefore an empty success, not an error, as the second attempt
    // shows.
    ASSERT_TRUE(first->has_value());
    // Both attempts come from one process, so the lock has to conflict within a process too;
    // classic fcntl record locks would grant the second one.
    auto second = InstanceLock::try_acquire(lock_path);
    ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(second->has_value());

    first->reset();
    auto third = InstanceLock::try_acquire(lock_path);
    ASSERT_TRUE(third.has_value());
    EXPECT_TRUE(third->has_value());
}

TEST_F(TransportTest, TheLockRefusesASymlink) {
    // The link's target does not exist. An open that followed the link and created the file would
    // leave "elsewhere" behind, which the last check looks for.
    std::filesystem::create_symlink(dir + "/elsewhere", lock_path);
    EXPECT_FALSE(InstanceLock::try_acquire(lock_path).has_value());
    EXPECT_FALSE(std::filesystem::exists(dir + "/elsewhere"));
}

TEST_F(TransportTest, AHandOffArrivesWhole) {
    auto server = HandoffServer::listen(socket_path);
    ASSERT_TRUE(server.has_value()) << server.error().message;
    struct stat st{};
    ASSERT_EQ(::stat(socket_path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::vector<std::string> args = {"/usr/bin/orvanel", "a|b", "c"};
    const std::string payload = build_payload("/home/u/work", args);
    // The send blocks until it is answered, and the answer comes from receive_one on this thread,
    // so calling it inline would just run into its timeout.
    auto sent = std::async(std::launch::async, [&] { return send_handoff(socket_path, payload, 5s); });
    auto received = receive_one(*server);
    ASSERT_TRUE(received.has_value()) << received.error().message;
    EXPECT_EQ(*received, payload);
    auto outcome = sent.get();
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
    EXPECT_EQ(*outcome, SendOutcome::Delivered);
}

TEST_F(TransportTest, NothingListeningMeansNoListener) {
    // The explicit length 2 keeps the zero byte in the payload; built from the literal alone, the
    // string would end after the "x".
    auto none = send_handoff(socket_path, std::string("x\0", 2), 1s);
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(*none, SendOutcome::NoListener);

    // A socket file left by a copy that died answers nothing either.
    { auto server = HandoffServer::listen(socket_path); ASSERT_TRUE(server.has_value()); (void)server->fd(); }
    // Closing a bound socket does not remove its file, which gives the stale path. The bind needs
    // the path to be free, so it also shows that the server above removed its own file when it
    // went.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socket_path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    auto stale = send_handoff(socket_path, std::string("x\0", 2), 1s);
    ASSERT_TRUE(stale.has_value());
    EXPECT_EQ(*stale, SendOutcome::NoListener);

    // The next running copy takes the stale path over.
    EXPECT_TRUE(HandoffServer::listen(socket_path).has_value());
}

TEST_F(TransportTest, OnlyAnAnswerCountsAsDelivered) {
    // What the running copy does once it has read the frame, and what the
    // sender must make of it.
    enum class Reply { Answer, Silence, HangUp };
    struct Case {
        Reply reply;
        SendOutcome outcome;
    };
    for (const Case& c : {Case{Reply::Answer, SendOutcome::Delivered}, Case{Reply::Silence, SendOutcome::TimedOut},
                          Case{Reply::HangUp, SendOutcome::Dropped}}) {
        // Each round listens on the same path again, which works because the previous round's
        // server is destroyed at the end of the loop body.
        auto server = HandoffServer::listen(socket_path);
        ASSERT_TRUE(server.has_value());
        const auto start = std::chrono::steady_clock::now();
        auto sent = std::async(std::launch::async, [&] { return send_handoff(socket_path, std::string("x\0", 2), 500ms); });
        std::optional<HandoffConnection> connection;
        while (!connection) {
            auto accepted = server->accept();
            ASSERT_TRUE(accepted.has_value());
            if (*accepted) connection = std::move(*accepted);
            ASSERT_LT(std::chrono::steady_clock::now() - start, 5s);
            std::this_thread::sleep_for(5ms);
        }
        for (;;) {
            auto read = connection->read_available();
            ASSERT_TRUE(read.has_value()) << read.error().message;
            if (*read) break;
            std::this_thread::sleep_for(5ms);
        }
        if (c.reply == Reply::Answer) connection->acknowledge();
        // For Silence the connection stays open until after sent.get(), so the sender sees neither
        // an answer nor an end and uses up its 500 ms. Closing it earlier would turn that case
        // into a HangUp.
        if (c.reply == Reply::HangUp) connection.reset();
        auto outcome = sent.get();
        ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
        EXPECT_EQ(*outcome, c.outcome) << static_cast<int>(c.reply);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    }
}

TEST_F(TransportTest, TwentyLaunchesAgainstAStoppedCopyAllEndByTheDeadline) {
    StoppedListener stopped(socket_path);
    ASSERT_TRUE(stopped.ok());
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::future<Result<SendOutcome>>> launches;
    // Twenty is well past the listener's backlog of 8, so some launches connect and wait for an
    // answer while the others wait in connect(). Both waits have to end as TimedOut.
    for (int i = 0; i < 20; ++i) {
        launches.push_back(std::async(std::launch::async, [&] { return send_handoff(socket_path, std::string("x\0", 2), 1s); }));
    }
    int hung = 0;
    for (auto& launch : launches) {
        // The limit is one fixed point in time, so all twenty waits together take at most 10 s,
        // not 10 s each.
        if (launch.wait_until(start + 10s) != std::future_status::ready) ++hung;
    }
    stopped.close();  // lets a hung one go, so that the test ends either way
    EXPECT_EQ(hung, 0) << "launches waited past their deadline";
    for (auto& launch : launches) {
        auto outcome = launch.get();
        // After a hang, close() has changed what the remaining sends see, so their outcomes are
        // collected but not judged.
        if (hung != 0) continue;
        ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
        EXPECT_EQ(*outcome, SendOutcome::TimedOut);
    }
}

TEST_F(TransportTest, AnOversizedOrForeignFrameIsRefused) {
    auto server = HandoffServer::listen(socket_path);
    ASSERT_TRUE(server.has_value());
    // Writes the bytes straight to the socket, since send_handoff would frame them properly. The
    // bytes are captured by value because the thread outlives this call.
    auto send_raw = [&](std::string bytes) {
        return std::async(std::launch::async, [this, bytes] {
            int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socket_path.c_str());
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
                (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                // Holds the connection open for a while, so that the server can meet the bad bytes
                // before it meets the end of the stream.
                std::this_thread::sleep_for(200ms);
            }
            ::close(fd);
        });
    };
    std::string wrong_tag(12, '\0');
    wrong_tag[0] = 7;
    auto done = send_raw(wrong_tag);
    EXPECT_FALSE(receive_one(*server).has_value());
    done.get();

    std::string too_long = *encode_frame("x");
    // Read as an unsigned 32-bit length, four 0xff bytes claim 4,294,967,295 bytes in either byte
    // order, while the frame was built around a single one.
    too_long[8] = too_long[9] = too_long[10] = too_long[11] = '\xff';
    done = send_raw(too_long);
    EXPECT_FALSE(receive_one(*server).has_value());
    done.get();

    // A sender that gives up half-way.
    done = send_raw(encode_frame("hello")->substr(0, 14));
    EXPECT_FALSE(receive_one(*server).has_value());
    done.get();
}

TEST_F(TransportTest, XdgRuntimeDirIsUsedOnlyWhenItIsAPrivateFolderOfOurs) {
    // What a broken session or another local user may leave in the variable.
    // Anything but our own private folder falls back to the private folder
    // under the temporary folder.
    const std::string tmp = dir + "/tmp";
    std::filesystem::create_directory(tmp);
    // Keeps the fallback inside the test's folder instead of the machine's real temporary folder.
    // For user id 1000 the expected path ends in /tmp/app.test-1000.
    const ScopedEnv tmpdir("TMPDIR", tmp);
    const std::string fallback = tmp + "/app.test-" + std::to_string(::getuid());
    const std::string runtime = dir + "/runtime";

    struct Case {
        const char* what;
        std::string value;
        // Run inside the loop and not while the table is built, because the cases share the path
        // in runtime and each needs something different there.
        std::function<void()> make;  // puts what the variable names in place
        bool used;
    };
    auto folder_with_mode = [&](mode_t mode) {
        return [&, mode] {
            std::filesystem::create_directory(runtime);
            // The mode create_directory gives is narrowed by the umask, so chmod sets the exact
            // bits, including the sticky bit of 01777. The ASSERT leaves just this lambda, not the
            // test.
            ASSERT_EQ(::chmod(runtime.c_str(), mode), 0);
        };
    };
    std::vector<Case> cases = {
        {"a private folder of ours", runtime, folder_with_mode(0700), true},
        {"a folder that does not exist", runtime, [] {}, false},
        {"a folder the group can enter", runtime, folder_with_mode(0750), false},
        {"a folder everybody can write, like /tmp", runtime, folder_with_mode(01777), false},
        {"a link to a private folder", runtime,
         [&] {
             std::filesystem::create_directory(dir + "/real");
             // The target would be acceptable by itself, so being a link is the one reason to
             // refuse it.
             ASSERT_EQ(::chmod((dir + "/real").c_str(), 0700), 0);
             std::filesystem::create_directory_symlink(dir + "/real", runtime);
         },
         false},
        {"a file", runtime, [&] { std::ofstream(runtime) << "x"; }, false},
        {"a relative path", "runtime", [] {}, false},
    };
    // Giving a folder to another user takes root's rights, so this case is added just for such a
    // run.
    if (::geteuid() == 0) {
        cases.push_back({"a private folder of another user", runtime,
                         [&] {
                             folder_with_mode(0700)();
                             ASSERT_EQ(::chown(runtime.c_str(), 65534, 65534), 0);
                         },
                         false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // On a link, remove_all deletes the link and not what it points to. Clearing both paths
        // keeps one case's folder from deciding the next.
        std::filesystem::remove_all(runtime);
        std::filesystem::remove_all(fallback);
        c.make();
        const ScopedEnv xdg("XDG_RUNTIME_DIR", c.value);
        auto folder = runtime_folder("app.test");
        ASSERT_TRUE(folder.has_value()) << folder.error().message;
        // A refused value is not an error here: the call still succeeds and names the fallback.
        EXPECT_EQ(*folder, c.used ? c.value : fallback);
    }
}

TEST_F(TransportTest, TheFallbackRuntimeFolderIsPrivate) {
    const char* saved_runtime = std::getenv("XDG_RUNTIME_DIR");
    // Copied at once, because changing the environment may invalidate the text getenv points to.
    // Later the pointer is just compared with null, which tells an unset variable from an empty
    // one.
    const std::string saved = saved_runtime ? saved_runtime : "";
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", dir.c_str(), 1);

    auto folder = runtime_folder("app.test");
    ASSERT_TRUE(folder.has_value()) << folder.error().message;
    struct stat st{};
    // lstat looks at the path itself, so a link to a folder would fail the S_ISDIR check below.
    ASSERT_EQ(::lstat(folder->c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Someone else's idea of the folder (too open, or a link) is refused.
    ASSERT_EQ(::chmod(folder->c_str(), 0755), 0);
    // With XDG_RUNTIME_DIR unset this folder is the last choice, so refusing it has to surface as
    // an error instead of another fallback.
    EXPECT_FALSE(runtime_folder("app.test").has_value());
    std::filesystem::remove_all(*folder);
    std::filesystem::create_directory_symlink(dir, *folder);
    EXPECT_FALSE(runtime_folder("app.test").has_value());

    ::unsetenv("TMPDIR");
    if (saved_runtime) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

}  // namespace
}  // namespace orv::single_instance
