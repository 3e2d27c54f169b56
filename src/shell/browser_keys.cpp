#include "shell/browser_keys.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace orv::shell {

namespace {

struct Binding {
    Key key;
    Modifiers held;
    BrowserCommand command;
};

constexpr Modifiers kNone{};
constexpr Modifiers kCtrl{.ctrl = true};
constexpr Modifiers kShift{.shift = true};
constexpr Modifiers kAlt{.alt = true};
constexpr Modifiers kCtrlShift{.ctrl = true, .shift = true};

// The keys of the home platform's engine for these commands. "+" sits on a
// shifted key on most layouts, so it counts with or without Shift.
constexpr Binding kBindings[] = {
    {Key::f5, kNone, BrowserCommand::reload},
    {Key::letter_r, kCtrl, BrowserCommand::reload},
    {Key::browser_refresh, kNone, BrowserCommand::reload},
    {Key::f5, kShift, BrowserCommand::reload_from_network},
    {Key::f5, kCtrl, BrowserCommand::reload_from_network},
    {Key::letter_r, kCtrlShift, BrowserCommand::reload_from_network},
    {Key::left, kAlt, BrowserCommand::back},
    {Key::browser_back, kNone, BrowserCommand::back},
    {Key::right, kAlt, BrowserCommand::forward},
    {Key::browser_forward, kNone, BrowserCommand::forward},
    {Key::letter_f, kCtrl, BrowserCommand::find},
    {Key::f3, kNone, BrowserCommand::find_next},
    {Key::letter_g, kCtrl, BrowserCommand::find_next},
    {Key::f3, kShift, BrowserCommand::find_previous},
    {Key::letter_g, kCtrlShift, BrowserCommand::find_previous},
    {Key::escape, kNone, BrowserCommand::close_find},
    {Key::letter_p, kCtrl, BrowserCommand::print},
    {Key::plus, kCtrl, BrowserCommand::zoom_in},
    {Key::plus, kCtrlShift, BrowserCommand::zoom_in},
    {Key::equal, kCtrl, BrowserCommand::zoom_in},
    {Key::keypad_add, kCtrl, BrowserCommand::zoom_in},
    {Key::minus, kCtrl, BrowserCommand::zoom_out},
    {Key::keypad_subtract, kCtrl, BrowserCommand::zoom_out},
    {Key::digit_0, kCtrl, BrowserCommand::zoom_reset},
    {Key::keypad_0, kCtrl, BrowserCommand::zoom_reset},
};

// Browsers' usual ladder, 25% to 500%.
constexpr std::array<double, 17> kZoomLadder = {1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 3.0 / 4, 0.8, 0.9, 1.0, 1.1,
                                               1.25,    1.5,     1.75,    2.0,     2.5,     3.0, 4.0, 5.0};

// Levels this close count as the same step (a level read back from the
// engine may have lost a little on the way).
constexpr double kSameLevel = 1e-3;

}  // namespace

BrowserCommand browser_command(Key key, Modifiers held) {
    if (key == Key::other) return BrowserCommand::none;
    for (const Binding& binding : kBindings) {
        if (binding.key == key && binding.held == held) return binding.command;
    }
    return BrowserCommand::none;
}

double zoom_step(double level, int direction) {
    if (direction > 0) {
        for (double step : kZoomLadder) {
            if (step > level + kSameLevel) return step;
        }
        return kZoomLadder.back();
    }
    if (direction < 0) {
        for (auto step = kZoomLadder.rbegin(); step != kZoomLadder.rend(); ++step) {
            if (*step < level - kSameLevel) return *step;
        }
        return kZoomLadder.front();
    }
    return level;
}

int WheelSteps::add(double delta) {
    if (!std::isfinite(delta)) return 0;
    // Turning back drops what was gathered the other way.
    if ((delta > 0 && pending_ < 0) || (delta < 0 && pending_ > 0)) pending_ = 0;
    pending_ += delta;
    const double whole = std::trunc(pending_);
    pending_ -= whole;
    // More steps than the ladder has lead nowhere further.
    const double most = static_cast<double>(kZoomLadder.size());
    return static_cast<int>(std::clamp(whole, -most, most));
}

void FindCount::found(unsigned count) {
    if (pending_.empty()) return;  // an answer to a request from before clear()
    const Request request = pending_.front();
    pending_.pop_front();
    if (request == Request::unheeded) return;
    if (request == Request::search) {
        if (count == 0) {
            state_ = State::none_found;
        } else if (count > most_counted_) {
            state_ = State::too_many;
        } else {
            state_ = State::counted;
            total_ = count;
            index_ = 1;
        }
        return;
    }
    // A step that found something when nothing was counted (the page changed
    // under an earlier search) leaves the place unknown.
    if (state_ != State::counted) {
        if (state_ == State::none_found) state_ = State::unknown;
        return;
    }
    if (request == Request::next) {
        index_ = index_ == total_ ? 1 : index_ + 1;
    } else {
        index_ = index_ == 1 ? total_ : index_ - 1;
    }
}

void FindCount::not_found() {
    if (pending_.empty()) return;
    const Request request = pending_.front();
    pending_.pop_front();
    if (request != Request::unheeded) state_ = State::none_found;
}

void FindCount::clear() {
    for (Request& request : pending_) request = Request::unheeded;
    state_ = State::unknown;
    total_ = index_ = 0;
}

void FindCount::abandon() {
    pending_.clear();
    clear();
}

std::string FindCount::status() const {
    switch (state_) {
        case State::unknown: return "";
        case State::counted: return std::to_string(index_) + " of " + std::to_string(total_);
        case State::too_many: return "More than " + std::to_string(most_counted_) + " matches";
        case State::none_found: return "No matches";
    }
    return "";
}

}  // namespace orv::shell
