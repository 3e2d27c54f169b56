// What becomes of a page's request for a new window. The window shell opens
// no second window; a request that comes from the user's own click on a link
// (target "_blank", a click with Ctrl, Shift or the middle button) is taken
// as that click on the window itself, and put to the window's navigation hook
// like any link click: an address the window keeps loads in it, and one it
// does not keep goes the hook's way (a web, mail or telephone address to the
// desktop's default program, anything else nowhere). A request a script
// makes on its own (window.open, a synthesised click) opens nothing and
// reaches nobody, and however fast the requests come, only a few an instant
// are taken.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <string_view>

#include "url/url.hpp"

namespace orv::shell {

// At most `most` admissions in any span of `span`: those beyond are refused.
class RequestGate {
public:
    using Clock = std::chrono::steady_clock;
    RequestGate(std::size_t most, Clock::duration span) : most_(most), span_(span) {}
    bool admit(Clock::time_point now);

private:
    std::size_t most_;
    Clock::duration span_;
    std::deque<Clock::time_point> admitted_;  // within the last span, oldest first
};

// Two a second: a user does not click links for a new window faster, while
// a page that found a way to make requests look like clicks opens no flood.
inline RequestGate new_window_gate() { return RequestGate(2, std::chrono::seconds(1)); }

struct NewWindowRequest {
    std::string_view address;  // as the engine gives it
    // The user's own click on a link, as the engine tells it: a gesture a
    // script cannot make up (a synthesised event is not one).
    bool clicked_by_user = false;
};

enum class NewWindowAnswer {
    nothing,      // no window, nothing loaded (the hook may have opened it elsewhere)
    load_here,    // load the address in the requesting window itself
};

// `hook`: the window's navigation hook, empty when the window keeps every
// address. The hook is asked only for a request admitted here.
NewWindowAnswer answer_new_window(const NewWindowRequest& request, const std::function<bool(const url::Url&)>& hook,
                                  RequestGate& gate, RequestGate::Clock::time_point now);

}  // namespace orv::shell
