#include "shell/new_window.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv::shell {
namespace {

using namespace std::chrono_literals;
using Clock = RequestGate::Clock;

// Attacks: a request no user made (window.open, a synthesised click) that
// reaches the hook, and so the desktop's default program; an address that is
// no URL loaded unjudged; the hook's answer turned around (a kept address not
// loaded, a refused one loaded in the window); a window without a hook that
// refuses what it would keep.
TEST(NewWindow, OnlyAUsersClickReachesTheHookAndItsAnswerDecides) {
    struct Case {
        const char* address;
        bool clicked_by_user;
        bool has_hook;
        NewWindowAnswer answer;
        std::vector<std::string> hook_saw;
    };
    const Case cases[] = {
        {"https://app.orvan.test/reports", true, true, NewWindowAnswer::load_here, {"https://app.orvan.test/reports"}},
        {"https://elsewhere.example/a", true, true, NewWindowAnswer::nothing, {"https://elsewhere.example/a"}},
        {"mailto:someone@orvan.test", true, true, NewWindowAnswer::nothing, {"mailto:someone@orvan.test"}},
        {"file:///etc/passwd", true, true, NewWindowAnswer::nothing, {"file:///etc/passwd"}},
        {"javascript:alert(1)", true, true, NewWindowAnswer::nothing, {"javascript:alert(1)"}},
        {"https://elsewhere.example/a", false, true, NewWindowAnswer::nothing, {}},
        {"https://app.orvan.test/reports", false, true, NewWindowAnswer::nothing, {}},
        {"http://[::1/not-a-url", true, true, NewWindowAnswer::nothing, {}},
        {"", true, true, NewWindowAnswer::nothing, {}},
        {"https://anything.example/", true, false, NewWindowAnswer::load_here, {}},
        {"https://anything.example/", false, false, NewWindowAnswer::nothing, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> saw;
        // Keeps the application's host, as the window's rule does.
        std::function<bool(const url::Url&)> hook;
        if (c.has_hook) {
            hook = [&saw](const url::Url& target) {
                saw.push_back(target.href());
                return target.hostname() == "app.orvan.test";
            };
        }
        RequestGate gate = new_window_gate();
        EXPECT_EQ(answer_new_window({c.address, c.clicked_by_user}, hook, gate, Clock::time_point{}), c.answer)
            << c.address << " " << c.clicked_by_user;
        EXPECT_EQ(saw, c.hook_saw) << c.address;
    }
}

// Attacks a flood: a page that turns one click into fifty requests, or keeps
// them coming, gets two a second through, never more in any second; a quiet
// second lets two more through; requests no user made never use up the gate.
TEST(NewWindow, AFloodOfRequestsIsCutToTwoASecond) {
    RequestGate gate = new_window_gate();
    int heard = 0;
    std::function<bool(const url::Url&)> hook = [&heard](const url::Url&) {
        ++heard;
        return false;
    };
    const Clock::time_point start{};
    for (int i = 0; i < 50; ++i) answer_new_window({"https://flood.example/", true}, hook, gate, start);
    EXPECT_EQ(heard, 2);
    for (int i = 0; i < 50; ++i) answer_new_window({"https://flood.example/", false}, hook, gate, start + 2s);
    EXPECT_EQ(heard, 2);
    struct Step {
        Clock::duration at;
        bool admitted;
    };
    RequestGate timed = new_window_gate();
    for (const Step& s : {Step{0ms, true}, Step{100ms, true}, Step{900ms, false}, Step{999ms, false},
                          Step{1000ms, true}, Step{1050ms, false}, Step{1100ms, true}, Step{1200ms, false},
                          Step{5000ms, true}, Step{5000ms, true}, Step{5000ms, false}}) {
        EXPECT_EQ(timed.admit(start + s.at), s.admitted)
            << std::chrono::duration_cast<std::chrono::milliseconds>(s.at).count() << " ms";
    }
}

}  // namespace
}  // namespace orv::shell
