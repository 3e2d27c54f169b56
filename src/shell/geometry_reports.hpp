// Which of a window's moves and resizes are the user's, and when to tell the
// window's listeners (the window-state service among them) about them.
//
// A window system answers a change with a burst of notifications, some of
// them in passing (maximizing can go by way of (-1, -1) before the window's
// state says maximized). Moves and resizes are therefore reported once the
// burst is over, where the window came to rest, and once per change. After a
// change the program makes itself (a restore), the window is left to settle,
// and what it settles on is taken as known without a report: such changes are
// the program's own, not the user's.
//
// The backend keeps the two timers and the toolkit; this keeps the rule.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "shell/types.hpp"
#include "shell/window.hpp"

namespace orv::shell {

struct WindowGeometry {
    PhysicalSize inner_size;
    PhysicalPosition outer_position;
};

class GeometryReports {
public:
    enum class Timer {
        Burst,   // runs out kBurst after the last notification: burst_over()
        Settle,  // runs out kSettle after the last notification or own change: settled()
    };
    static constexpr std::chrono::milliseconds kBurst{60};
    static constexpr std::chrono::milliseconds kSettle{400};

    // The window system reported a change of place, size or state: the timer
    // to start again (the other one is left as it is).
    Timer notified() const noexcept { return settling_ ? Timer::Settle : Timer::Burst; }

    // Called before each change the program makes to the window itself: the
    // backend stops the burst timer, whose report is dropped, and starts the
    // settle timer again.
    void own_change() noexcept { settling_ = true; }

    // The burst timer ran out (or the window is about to close while it ran)
    // with the window at `now`: what to report, size first.
    std::vector<WindowEvent> burst_over(const WindowGeometry& now);

    // The settle timer ran out with the window at `now`: known from here on,
    // and reported to nobody.
    void settled(const WindowGeometry& now);

private:
    bool settling_ = false;
    std::optional<PhysicalSize> last_size_;
    std::optional<PhysicalPosition> last_position_;
};

}  // namespace orv::shell
