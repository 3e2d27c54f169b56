// What a launch is given by whoever started it, so that the window it brings
// up is allowed in front and the desktop's "starting..." feedback ends: on X11
// the startup notification id (DESKTOP_STARTUP_ID, which carries the time of
// the user's click as "_TIME<n>"), on Wayland the activation token of the
// compositor (XDG_ACTIVATION_TOKEN; GTK 3 takes one only as DESKTOP_STARTUP_ID).
// A later launch hands both to the running copy, which presents its window
// with them; the first launch gives them to the toolkit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orv::shell {

// The environment variables that carry them.
inline constexpr const char* kDesktopStartupIdVariable = "DESKTOP_STARTUP_ID";
inline constexpr const char* kActivationTokenVariable = "XDG_ACTIVATION_TOKEN";

// Longer than any id a desktop makes (a host name, a program name, a pid and
// a time), short enough that a hostile one costs nothing.
inline constexpr std::size_t kMaxStartupIdSize = 512;

// Empty strings when the launch was given none.
struct StartupIds {
    std::string desktop_startup_id;  // X11's
    std::string activation_token;    // Wayland's
    bool empty() const noexcept { return desktop_startup_id.empty() && activation_token.empty(); }
    friend bool operator==(const StartupIds&, const StartupIds&) = default;
};

// Whether `id` may be passed on to the display: 1 to kMaxStartupIdSize bytes
// of printable ASCII, with no space, quote or backslash. Desktops make them
// so; anything else (a control character, what the X message would have to
// escape, bytes that are not UTF-8) is not an id of theirs and is dropped
// rather than sent.
bool valid_startup_id(std::string_view id);

// The ids of a launch from its two variables (null when unset); an invalid
// value counts as unset.
StartupIds startup_ids_from(const char* desktop_startup_id, const char* activation_token);

enum class DisplayKind { X11, Wayland, Other };

// The id to put on a display of `kind` before the window is presented: on
// Wayland the token, or else the startup id (a launcher that follows GTK 3
// passes the token under that name); on X11 the startup id, or else the token
// (a desktop may pass only the one). Empty when there is none, and on a
// display that knows neither.
std::string_view startup_id_for(DisplayKind kind, const StartupIds& ids);

}  // namespace orv::shell
