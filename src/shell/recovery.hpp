// How a window comes back when its web engine dies under it: the page it kept
// last is loaded again after a short pause, a few times a minute at most; a
// page that keeps killing the engine gets a page of the program's own instead,
// from which the user reloads when they choose.
#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <string_view>

namespace orv::shell {

// The pause before a dead engine's page is loaded again, so that a page that
// kills it at once does not spin the machine.
inline constexpr std::chrono::milliseconds kRecoveryDelay{750};

// Counts recoveries over a sliding minute.
class RecoveryBudget {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kPerMinute = 3;

    // True, and counted, while fewer than kPerMinute recoveries happened in
    // the minute before `now`; false once the page has used them up.
    bool take(Clock::time_point now);

private:
    std::deque<Clock::time_point> recent_;
};

// The page shown once the budget is spent: it says the page stopped working
// and offers a Reload button that goes to `address` (the page the window kept
// last; any text, written into the page escaped).
std::string recovery_page_html(std::string_view address);

}  // namespace orv::shell
