// The browser keys of a window, apart from any toolkit: which key, with which
// modifiers held, asks for which browser command (reload, history, find,
// print, zoom), and the ladder that zoom steps along. A backend names the key
// and the modifiers; this table decides. Keys not in it belong to the page,
// the developer-tools keys among them.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace orv::shell {

// The keys the table knows; every other key is `other`.
enum class Key {
    other,
    f3,
    f5,
    escape,
    left,
    right,
    letter_f,
    letter_g,
    letter_p,
    letter_r,
    digit_0,
    plus,
    equal,
    minus,
    keypad_0,
    keypad_add,
    keypad_subtract,
    browser_back,     // the keyboard's own keys for these
    browser_forward,
    browser_refresh,
};

// The modifiers held with a key. Lock keys (caps, num) are not modifiers here;
// `other` is any further one (Super, Hyper), which no command uses.
struct Modifiers {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool other = false;
    friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

enum class BrowserCommand {
    none,
    reload,
    reload_from_network,  // the cache is not used
    back,
    forward,
    find,                 // opens the find bar, or puts the typing back in it
    find_next,
    find_previous,
    close_find,
    print,
    zoom_in,
    zoom_out,
    zoom_reset,
};

// The command of a key press; `none` unless the key and exactly these
// modifiers make one.
BrowserCommand browser_command(Key key, Modifiers held);

// The next zoom level after `level` upwards (direction > 0) or downwards
// (direction < 0) on the browsers' ladder of levels, from 25% to 500% through
// the page's own size (1); a level off the ladder goes to the nearest step
// that way, and the ends stay where they are.
double zoom_step(double level, int direction);

// Turns wheel movement held with the zoom modifier into zoom steps: a mouse
// wheel's notch is one step; a touchpad's small movements add up to one.
class WheelSteps {
public:
    // `delta` in notches, positive downwards (zoom out), negative upwards.
    // Returns the whole steps to take now, signed the same way, and keeps
    // the rest for the next movement in the same direction.
    int add(double delta);

private:
    double pending_ = 0;
};

// Where the find bar stands among the matches, as "2 of 3". The engine is
// asked for a search (it counts the matches and goes to the first one) or
// for a step to the next or previous match (it says only whether there was
// one), and answers each request in the order asked; this follows which
// match is in focus from those answers, wrapping around at either end.
class FindCount {
public:
    // The most matches counted; an answer above it is "more than".
    explicit FindCount(unsigned most_counted) : most_counted_(most_counted) {}

    // A new search was asked for; the engine starts it at the top of the page.
    void searching() { pending_.push_back(Request::search); }
    // A step was asked for.
    void stepping(bool forward) { pending_.push_back(forward ? Request::next : Request::previous); }

    // The engine's answer to the oldest request still unanswered: a match,
    // with the engine's count (for a search: how many matches there are,
    // above `most_counted` for more; a step's count is not a total).
    void found(unsigned count);
    // The engine's answer to the oldest request: nothing matches.
    void not_found();
    // No search (the bar closed, a new page). Answers still to come to
    // earlier requests are let pass unheeded.
    void clear();
    // The engine will answer nothing more that was asked (its process
    // ended): nothing is awaited, and no search is shown.
    void abandon();

    // What the bar shows: "" before any answer, "2 of 3", "No matches", or
    // "More than 1000 matches" (no place among so many is known).
    std::string status() const;
    bool nothing_found() const { return state_ == State::none_found; }
    // Requests asked and not answered yet.
    std::size_t awaited() const { return pending_.size(); }

private:
    enum class Request { search, next, previous, unheeded };
    enum class State { unknown, counted, too_many, none_found };

    unsigned most_counted_;
    std::deque<Request> pending_;
    State state_ = State::unknown;
    unsigned total_ = 0;  // when counted
    unsigned index_ = 0;  // 1-based, when counted
};

}  // namespace orv::shell
