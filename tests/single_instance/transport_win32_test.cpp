// The Windows transport within one process: the first copy is the test's
// main thread, a later launch another thread of it (the mutex is owned by a
// thread, and windows are found by desktop, not by process). Runs on a
// desktop of its own with a display (test_desktop_win32.hpp).
#include "single_instance/transport_win32.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/file_handle_win32.hpp"
#include "base/wide_win32.hpp"
#include "single_instance/launch_win32.hpp"
#include "test_desktop_win32.hpp"

namespace orv::single_instance {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using Args = std::vector<std::string>;

// A name no other test (or earlier run) uses.
std::string fresh_app_id() {
    static int counter = 0;
    return "test.orvanel.transport-" + std::to_string(::GetCurrentProcessId()) + "-" +
           std::to_string(::GetTickCount64()) + "-" + std::to_string(++counter);
}

class OnTestDesktop : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(testing::use_test_desktop()) << "no desktop of our own: " << ::GetLastError(); }
};

// Reads the calling thread's messages until `done` is ready (at most `limit`).
template <class T>
bool pump_until(std::future<T>& done, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (done.wait_for(0ms) != std::future_status::ready) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    }
    return true;
}

// Another launch: a thread of its own on the test desktop.
std::future<Settlement> launch_from_another_thread(const std::string& app_id, const std::string& payload,
                                                   std::chrono::milliseconds timeout) {
    return std::async(std::launch::async, [=] {
        if (!testing::use_test_desktop()) return unsettled("the thread could not move to the test desktop");
        return settle_launch(app_id, payload, timeout);
    });
}

// Attacks: names built from the wrong suffix or with the identifier mangled
// on its way to UTF-16 (the names are the whole contract between versions).
TEST(HandoffNames, AreTheIdentifierAndItsSuffixesInUtf16) {
    struct Case {
        std::string id;
        std::wstring prefix;
    };
    for (const Case& c : {Case{"com.example.orvanel", L"com.example.orvanel"},
                          Case{"app.caf\xC3\xA9", L"app.caf\u00E9"}, Case{"", L""}}) {
        const HandoffNames names = handoff_names(c.id);
        EXPECT_EQ(names.mutex, c.prefix + L"-sim");
        EXPECT_EQ(names.window_class, c.prefix + L"-sic");
        EXPECT_EQ(names.window_title, c.prefix + L"-siw");
    }
}

// Attacks: a message-only window (FindWindowW never finds one), a missing or
// extra style (a taskbar button, a window that takes the focus), a window with
// a size, parent or menu, and a class with extra bytes, icon, cursor or brush.
TEST_F(OnTestDesktop, TheHandoffWindowIsMadeHiddenWithExactlyItsStyles) {
    const HandoffNames names = handoff_names(fresh_app_id());
    auto made = HandoffWindow::create(names);
    ASSERT_TRUE(made) << made.error().message;
    const HWND window = made->handle();

    EXPECT_EQ(::FindWindowW(names.window_class.c_str(), names.window_title.c_str()), window);
    // Wine adds WS_CLIPSIBLINGS to every top-level window's style.
    const auto style = static_cast<DWORD>(::GetWindowLongW(window, GWL_STYLE)) & ~static_cast<DWORD>(WS_CLIPSIBLINGS);
    EXPECT_EQ(style, 0x90000000u);
    EXPECT_EQ(style, static_cast<DWORD>(WS_POPUP | WS_VISIBLE));
    EXPECT_EQ(static_cast<DWORD>(::GetWindowLongW(window, GWL_EXSTYLE)),
              static_cast<DWORD>(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT));
    // Asked for at (0, 0) with no size; the system gives a window created with
    // style 0 (an overlapped one) at least its smallest tracking size. Layered
    // and never given its layer, it is drawn nowhere whatever its size.
    RECT rect{1, 1, 1, 1};
    ASSERT_TRUE(::GetWindowRect(window, &rect));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    BYTE alpha = 0;
    DWORD layer_flags = 0;
    EXPECT_FALSE(::GetLayeredWindowAttributes(window, nullptr, &alpha, &layer_flags)) << "the window was given a layer";
    EXPECT_EQ(::GetParent(window), nullptr);
    EXPECT_EQ(::GetWindow(window, GW_OWNER), nullptr);
    EXPECT_EQ(::GetMenu(window), nullptr);

    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(::GetClassInfoExW(::GetModuleHandleW(nullptr), names.window_class.c_str(), &info));
    EXPECT_EQ(info.style, 0u);
    EXPECT_EQ(info.cbClsExtra, 0);
    EXPECT_EQ(info.cbWndExtra, 0);
    EXPECT_EQ(info.hIcon, nullptr);
    EXPECT_EQ(info.hIconSm, nullptr);
    EXPECT_EQ(info.hCursor, nullptr);
    EXPECT_EQ(info.hbrBackground, nullptr);
    EXPECT_EQ(info.lpszMenuName, nullptr);
}

// WM_COPYDATA as the window procedure answers it. Sent from the same thread,
// the message reaches the procedure with the sender's own buffer, so a
// procedure that read past cbData would see the bytes laid after it here.
// Attacks: reading up to a zero byte that lies past cbData, taking a payload
// without its zero byte, acting on another dwData or answering it FALSE, and
// splitting the text wrongly.
TEST_F(OnTestDesktop, TheWindowTakesHandoffsWithinCbDataOnly) {
    auto made = HandoffWindow::create(handoff_names(fresh_app_id()));
    ASSERT_TRUE(made) << made.error().message;
    std::vector<HandOff> taken;
    made->set_handler([&](HandOff hand_off) { taken.push_back(std::move(hand_off)); });

    struct Case {
        const char* what;
        ULONG_PTR tag;
        std::string buffer;
        std::size_t size;  // cbData
        LRESULT answer;
        std::optional<HandOff> taken;
    };
    const std::string whole = "C:\\Work|prog|a|b|c\0"s;
    const std::vector<Case> cases = {
        {"a hand-off", 1542, whole, whole.size(), TRUE, HandOff{"C:\\Work", {"prog", "a", "b", "c"}}},
        {"text after the zero byte", 1542, "C:\\W|p\0|x\0"s, 10, TRUE, HandOff{"C:\\W", {"p"}}},
        {"no bar", 1542, "C:\\W\0"s, 5, TRUE, HandOff{"C:\\W", {}}},
        {"ends with a bar", 1542, "C:\\W|p|\0"s, 8, TRUE, HandOff{"C:\\W", {"p", ""}}},
        {"no zero byte", 1542, "C:\\W|p"s, 6, FALSE, std::nullopt},
        {"cbData short of the zero byte", 1542, "C:\\W|p|secret\0"s, 6, FALSE, std::nullopt},
        {"cbData 0", 1542, "C:\\W|p\0"s, 0, FALSE, std::nullopt},
        {"another dwData", 1543, whole, whole.size(), TRUE, std::nullopt},
        {"dwData 0", 0, whole, whole.size(), TRUE, std::nullopt},
        {"dwData past 32 bits", (ULONG_PTR{1} << 32) | 1542, whole, whole.size(), TRUE, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        taken.clear();
        std::string buffer = c.buffer;
        COPYDATASTRUCT copy{c.tag, static_cast<DWORD>(c.size), buffer.data()};
        EXPECT_EQ(::SendMessageW(made->handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)), c.answer);
        if (c.taken) {
            ASSERT_EQ(taken.size(), 1u);
            EXPECT_EQ(taken[0], *c.taken);
        } else {
            EXPECT_TRUE(taken.empty());
        }
    }
    COPYDATASTRUCT nothing{1542, 16, nullptr};
    EXPECT_EQ(::SendMessageW(made->handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&nothing)), FALSE);
    EXPECT_TRUE(taken.empty());
}

// Attacks: a copy that crashes or acts on a hand-off before it has anything
// to bring forward, and a hand-off window that anyone can close.
TEST_F(OnTestDesktop, BeforeItHasAHandlerTheWindowTakesAndDropsHandoffsAndItIsNeverClosed) {
    auto made = HandoffWindow::create(handoff_names(fresh_app_id()));
    ASSERT_TRUE(made) << made.error().message;
    std::string payload = "C:\\W|p\0"s;
    COPYDATASTRUCT copy{1542, static_cast<DWORD>(payload.size()), payload.data()};
    EXPECT_EQ(::SendMessageW(made->handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)), TRUE);

    ::SendMessageW(made->handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(::IsWindow(made->handle()));
}

// Attacks: a window, class or record left behind when the hand-off window's
// owner goes (the class would keep the next copy in this process from
// registering it, the record holds the application).
TEST_F(OnTestDesktop, LettingTheWindowGoDestroysItUnregistersItsClassAndFreesItsRecord) {
    const HandoffNames names = handoff_names(fresh_app_id());
    const auto captured = std::make_shared<int>(0);
    HWND window = nullptr;
    {
        auto made = HandoffWindow::create(names);
        ASSERT_TRUE(made) << made.error().message;
        window = made->handle();
        made->set_handler([captured](HandOff) {});
        EXPECT_EQ(captured.use_count(), 2);
    }
    EXPECT_FALSE(::IsWindow(window));
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    EXPECT_FALSE(::GetClassInfoExW(::GetModuleHandleW(nullptr), names.window_class.c_str(), &info));
    EXPECT_EQ(captured.use_count(), 1);
    EXPECT_TRUE(HandoffWindow::create(names)) << "the class could not be registered again";
}

// Runs `work` on a thread of its own and waits for it.
template <class F>
auto on_another_thread(F work) {
    return std::async(std::launch::async, std::move(work)).get();
}

// Attacks: a launch that takes the place while a live copy owns it, one that
// never takes it back after the holder ended (with or without releasing it:
// a crash abandons it) while others still hold it open, and an object of
// another kind under the name taken for a free place.
TEST(InstanceMutex, OnlyOneThreadOwnsItAndItIsTakenOverOnceItsOwnerHasGone) {
    const std::wstring name = handoff_names(fresh_app_id()).mutex;
    auto first = take_instance_mutex(name);
    ASSERT_TRUE(first && *first) << (first ? "held" : first.error().message);
    EXPECT_TRUE(on_another_thread([&] {
        auto again = take_instance_mutex(name);
        return again && !*again;
    })) << "a second thread took the mutex from its living owner";

    // A launch keeps a handle open; the owner lets go: the next launch owns it.
    FileHandle kept(::OpenMutexW(SYNCHRONIZE, FALSE, name.c_str()));
    ASSERT_TRUE(kept);
    first->reset();
    EXPECT_TRUE(on_another_thread([&] {
        auto taken = take_instance_mutex(name);
        return taken && *taken;  // released again as the thread's OwnedMutex goes
    }));

    // The owner ends without releasing it.
    on_another_thread([&] {
        auto taken = take_instance_mutex(name);
        if (taken && *taken) (void)(*taken)->release();
    });
    auto after_crash = take_instance_mutex(name);
    EXPECT_TRUE(after_crash && *after_crash) << "an abandoned mutex was not taken over";
}

TEST(InstanceMutex, ANameHeldByAnotherKindOfObjectIsAnError) {
    const std::wstring name = handoff_names(fresh_app_id()).mutex;
    const FileHandle event(::CreateEventW(nullptr, FALSE, FALSE, name.c_str()));
    ASSERT_TRUE(event);
    const auto taken = take_instance_mutex(name);
    ASSERT_FALSE(taken);
    EXPECT_NE(taken.error().message.find("CreateMutexW"), std::string::npos) << taken.error().message;
}

const std::string kPayload = build_payload("C:\\Work", Args{"orvanel.exe", "a|b", "c"});

// The whole launch between two threads. Attacks: a second launch that is not
// delivered, a first one without its window, a payload changed on its way.
TEST_F(OnTestDesktop, ALaterLaunchHandsItsPayloadToTheFirstCopy) {
    const std::string id = fresh_app_id();
    Settlement first = settle_launch(id, kPayload, 1s);
    ASSERT_EQ(first.verdict, LaunchVerdict::First) << first.problem;
    ASSERT_NE(first.claim.parts(), nullptr);
    ASSERT_TRUE(first.claim.parts()->window.has_value());
    ASSERT_TRUE(first.claim.parts()->mutex);
    std::vector<HandOff> taken;
    first.claim.parts()->window->set_handler([&](HandOff h) { taken.push_back(std::move(h)); });

    auto second = launch_from_another_thread(id, kPayload, 5s);
    ASSERT_TRUE(pump_until(second));
    const Settlement settled = second.get();
    EXPECT_EQ(settled.verdict, LaunchVerdict::HandedOver) << settled.problem;
    EXPECT_EQ(settled.claim.parts(), nullptr);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0], (HandOff{"C:\\Work", {"orvanel.exe", "a", "b", "c"}}));
}

// Attacks: a launch that waits for a first copy that reads no messages for
// longer than it was given, so that a hung copy blocks every later launch.
TEST_F(OnTestDesktop, ALaunchTheFirstCopyDoesNotAnswerEndsWithinItsBound) {
    const std::string id = fresh_app_id();
    const Settlement first = settle_launch(id, kPayload, 1s);
    ASSERT_EQ(first.verdict, LaunchVerdict::First) << first.problem;
    const auto start = std::chrono::steady_clock::now();
    auto second = launch_from_another_thread(id, kPayload, 300ms);
    ASSERT_EQ(second.wait_for(5s), std::future_status::ready) << "the launch waited past its bound";
    const Settlement settled = second.get();
    EXPECT_EQ(settled.verdict, LaunchVerdict::NotTaken);
    EXPECT_EQ(settled.problem, "Orvanel is already running but did not answer within 0 s");
    EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms) << "it did not wait for the copy at all";
}

// Attacks: a launch that hands over to nothing, or takes the place from a
// copy that holds it without a window, and a place not given back when the
// first copy's claim goes.
TEST_F(OnTestDesktop, WithThePlaceHeldAndNoWindowALaunchRunsOnItsOwnAndAfterTheFirstCopyTheNextIsFirst) {
    const std::string id = fresh_app_id();
    auto held = take_instance_mutex(handoff_names(id).mutex);
    ASSERT_TRUE(held && *held);
    auto ordinary = launch_from_another_thread(id, kPayload, 1s).get();
    EXPECT_EQ(ordinary.verdict, LaunchVerdict::Ordinary) << ordinary.problem;
    EXPECT_EQ(ordinary.claim.parts(), nullptr);
    held->reset();

    {
        const Settlement first = settle_launch(id, kPayload, 1s);
        ASSERT_EQ(first.verdict, LaunchVerdict::First) << first.problem;
        ASSERT_TRUE(first.claim.parts()->window.has_value());
    }
    const Settlement next = launch_from_another_thread(id, kPayload, 1s).get();
    EXPECT_EQ(next.verdict, LaunchVerdict::First) << next.problem;
    ASSERT_NE(next.claim.parts(), nullptr);
    EXPECT_TRUE(next.claim.parts()->window.has_value()) << "the class or title was left behind";
}

// Attacks: a program name taken from the module path instead of the command
// line, quotes or escapes kept, a "|" treated specially, text mangled on its
// way to UTF-8, and a launch refused for an argument that is not valid UTF-16.
TEST(CommandLine, IsSplitByTheWindowsRulesIntoUtf8) {
    struct Case {
        std::wstring line;
        Args args;
    };
    for (const Case& c : std::vector<Case>{
             {L"orvanel \"a|b\" c", {"orvanel", "a|b", "c"}},
             {L"\"C:\\Program Files\\Orvanel\\orvanel.exe\" --x", {"C:\\Program Files\\Orvanel\\orvanel.exe", "--x"}},
             {L"prog \"\"", {"prog", ""}},
             {L"prog a\\\"b \"c d\"", {"prog", "a\"b", "c d"}},
             {L"prog caf\u00E9 \u20AC \U0001F600", {"prog", "caf\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}},
             {L"prog a\xD800z", {"prog", "a\xEF\xBF\xBDz"}},
         }) {
        EXPECT_EQ(split_command_line(c.line), c.args) << from_wide(c.line);
    }
}

// Attacks: a working directory that is not valid UTF-16 sent as mangled text
// instead of as the empty string.
TEST(CommandLine, TextThatIsNotValidUtf16HasNoUtf8Form) {
    EXPECT_EQ(utf8_if_valid(L"C:\\Work"), "C:\\Work");
    EXPECT_EQ(utf8_if_valid(L""), "");
    EXPECT_EQ(utf8_if_valid(L"C:\\caf\u00E9\U0001F600"), "C:\\caf\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(utf8_if_valid(std::wstring(L"C:\\a") + wchar_t(0xD800)), std::nullopt);
    EXPECT_EQ(utf8_if_valid(std::wstring(L"C:\\a") + wchar_t(0xDC00) + L"b"), std::nullopt);
}

// Attacks: a working directory read in the wrong code page or cut short.
TEST(CommandLine, TheWorkingDirectoryIsReadAsUtf8) {
    wchar_t temp[MAX_PATH];
    ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring folder = std::wstring(temp) + L"orv-si-caf\u00E9-" + std::to_wstring(::GetCurrentProcessId());
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS);
    wchar_t before[MAX_PATH];
    ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, before), 0u);
    ASSERT_TRUE(::SetCurrentDirectoryW(folder.c_str()));
    const std::string read = current_directory();
    ::SetCurrentDirectoryW(before);
    ::RemoveDirectoryW(folder.c_str());
    EXPECT_EQ(read, from_wide(folder));
    EXPECT_NE(read.find("caf\xC3\xA9"), std::string::npos);
}

}  // namespace
}  // namespace orv::single_instance
