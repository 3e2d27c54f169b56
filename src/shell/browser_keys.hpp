// The browser keys of a window, apart from any toolkit: which key, with which
// modifiers held, asks for which browser command (reload, history, find,
// print, zoom), and the ladder that zoom steps along. A backend names the key
// and the modifiers; this table decides. Keys not in it belong to the page,
// the developer-tools keys among them.
#pragma once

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

}  // namespace orv::shell
