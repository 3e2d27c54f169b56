// Window-state persistence: every window comes back with the size, position and
// state it had when it was last closed.
//
// The service keeps one SavedWindowState per window label in memory, updates it
// while windows are moved, resized and closed, writes the whole table to
// ".window-state.json" in the configuration folder at exit, and re-applies a
// window's record right after the window has been created. It knows no toolkit:
// the shell gives it windows through StateWindow and everything else through
// WindowStateHost, and calls its handlers from its own notifications.
//
// The windows speak physical (device) pixels. The file counts the pixels the
// platform's file does (StatePixels): physical ones on Windows, logical ones
// with the scale they were measured at on Linux, so that a record made at one
// scale makes sense at another.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "shell/types.hpp"

namespace orv::desktop {

// Selects what is captured into a record and what is re-applied from it. Only
// the low six bits mean something.
enum class WindowStateFlags : std::uint32_t {
    None = 0,
    Size = 1,          // width, height  <->  inner size
    Position = 2,      // x, y (prev_x, prev_y through moves)  <->  outer position
    Maximized = 4,     // maximized  <->  maximize
    Visible = 8,       // visible  <->  show and focus
    Decorations = 16,  // decorated  <->  frame on or off
    Fullscreen = 32,   // fullscreen  <->  full-screen on or off
    All = 63,
};

constexpr WindowStateFlags operator|(WindowStateFlags a, WindowStateFlags b) noexcept {
    return static_cast<WindowStateFlags>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}

// True when any bit of `flags` is set in `mask`.
constexpr bool has_any(WindowStateFlags mask, WindowStateFlags flags) noexcept {
    return (static_cast<std::uint32_t>(mask) & static_cast<std::uint32_t>(flags)) != 0;
}

// What the numbers of a platform's state file count.
enum class StatePixels : std::uint8_t {
    // Physical pixels: ten members a record (the Windows file).
    Physical,
    // Logical pixels, each record with an eleventh member, "scale", the scale
    // factor of the window they were measured on. A record without it is of
    // an older version, in physical pixels at a scale nobody wrote down (the
    // Linux file).
    Logical,
};

// What is remembered of one window.
struct SavedWindowState {
    std::uint32_t width = 0;   // inner (client-area) width
    std::uint32_t height = 0;  // inner height
    std::int32_t x = 0;        // left edge of the outer frame, screen coordinates
    std::int32_t y = 0;        // top edge of the outer frame
    std::int32_t prev_x = 0;   // x before the last recorded move
    std::int32_t prev_y = 0;   // y before the last recorded move
    bool maximized = false;
    bool visible = true;
    bool decorated = true;
    bool fullscreen = false;
    // In a file of logical pixels, the scale factor the numbers were measured
    // at (at least 1); 0 where the numbers are physical pixels.
    std::uint32_t scale = 0;

    friend bool operator==(const SavedWindowState&, const SavedWindowState&) = default;

    // A record whose ten fields equal a default-constructed one's stands for
    // "nothing saved", whatever its scale.
    bool is_fresh() const noexcept {
        SavedWindowState unscaled = *this;
        unscaled.scale = 0;
        return unscaled == SavedWindowState{};
    }
};

// Window label -> record. Sorted, so the file's label order is stable.
using WindowStateTable = std::map<std::string, SavedWindowState, std::less<>>;

using shell::Monitor;  // only its rectangle on the virtual screen (position, size) counts here
using shell::PhysicalPosition;
using shell::PhysicalSize;

// One window as the service sees it, in physical pixels. Every query and every
// change may fail.
class StateWindow {
public:
    virtual ~StateWindow() = default;

    virtual std::string label() const = 0;

    virtual Result<PhysicalSize> inner_size() const = 0;
    virtual Result<PhysicalPosition> outer_position() const = 0;
    virtual Result<bool> is_maximized() const = 0;
    virtual Result<bool> is_minimized() const = 0;
    virtual Result<bool> is_fullscreen() const = 0;
    virtual Result<bool> is_decorated() const = 0;
    virtual Result<bool> is_visible() const = 0;
    // Physical pixels a logical pixel of the window takes.
    virtual Result<double> scale_factor() const = 0;
    // Whether the window can be put at a place of the program's choosing, and
    // reports the place it is at (not on Wayland).
    virtual Result<bool> can_be_placed() const = 0;

    virtual Result<> set_decorations(bool decorated) = 0;
    virtual Result<> set_outer_position(std::int32_t x, std::int32_t y) = 0;
    virtual Result<> set_inner_size(std::uint32_t width, std::uint32_t height) = 0;
    virtual Result<> maximize() = 0;
    virtual Result<> set_fullscreen(bool fullscreen) = 0;
    virtual Result<> show() = 0;
    virtual Result<> set_focus() = 0;
};

// What the service needs of the application around the windows.
class WindowStateHost {
public:
    virtual ~WindowStateHost() = default;

    // The per-user configuration folder of this application (UTF-8), e.g. the
    // roaming application-data folder joined with the application identifier.
    virtual Result<std::string> config_folder() = 0;

    // The monitors that are present now, in physical pixels.
    virtual Result<std::vector<Monitor>> monitors() = 0;

    // The windows that are open now. The pointers stay valid for the call that
    // asked for them.
    virtual std::vector<StateWindow*> open_windows() = 0;

    // Tells the user, in one line on standard error, what went wrong.
    virtual void report(std::string line) = 0;
};

inline constexpr char kWindowStateFileName[] = ".window-state.json";

struct WindowStateConfig {
    std::string file_name = kWindowStateFileName;
    WindowStateFlags mask = WindowStateFlags::All;
    StatePixels pixels = StatePixels::Physical;
    // A restored size is held to the work area of the monitor it comes back
    // on, and its place moved onto it (the Linux file, whose sizes come back
    // at another scale); otherwise both are applied as saved (Windows).
    bool hold_to_work_area = false;
};

// True when a corner of the saved rectangle (x, y, width, height) lies on one of
// the monitors. A monitor covers [x, x + width) by [y, y + height) of its
// position and size.
bool saved_rectangle_on_monitor(const SavedWindowState& state, const std::vector<Monitor>& monitors);

// The monitors in the pixels of the file: as they are for physical pixels,
// each divided by its own scale factor for logical ones.
std::vector<Monitor> monitors_in(StatePixels pixels, std::vector<Monitor> monitors);

// The rectangle a record's window may take: the work area of the monitor that
// holds most of the saved rectangle, or, when none holds any of it, of the
// primary monitor (the first one when none is marked). A monitor whose work
// area is not known counts as a whole. Empty without monitors.
struct WorkArea {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
};
std::optional<WorkArea> work_area_for(const SavedWindowState& state, const std::vector<Monitor>& monitors);

// The record's size no larger than the work area, and, when `place` is set,
// its place moved the least that puts the rectangle in the work area. A
// maximized record's place is prev_x, prev_y.
SavedWindowState fit_to_work_area(SavedWindowState state, const WorkArea& area, bool place);

// Refreshes `record` from the open `window` for the parts in `mask`. Size and
// position are left alone while the window is maximized, full-screen or
// minimized (the normal geometry beneath is the one to come back to), the
// position also where the window cannot be placed (its place there is not
// known), and a size with a zero side is not stored. With logical pixels the
// window's pixels are divided by its scale factor and the record takes the
// scale. The first failing query ends the capture with its error; fields
// written before it stay written.
Result<> capture_window_state(const StateWindow& window, SavedWindowState& record, WindowStateFlags mask,
                              StatePixels pixels = StatePixels::Physical);

// The lock held while a restore runs. The move and resize handlers test it
// without waiting, and they do so on the restoring thread itself whenever a
// toolkit reports the restore's own changes synchronously; std::mutex leaves a
// try_lock by its owner undefined, so this lock answers "held" to anyone.
class RestoreLock {
public:
    void lock() noexcept;
    bool try_lock() noexcept;
    void unlock() noexcept;

private:
    std::atomic<bool> held_{false};
};

class WindowStateService;

// A window the service follows. The shell keeps it beside the window and calls
// it from the window's notifications; it remembers the window, its label at
// creation and the mask. The service and the window must outlive it.
class TrackedWindow {
public:
    void resized(std::uint32_t width, std::uint32_t height);
    void moved(std::int32_t x, std::int32_t y);
    void close_requested();

    const std::string& label() const noexcept { return label_; }

private:
    friend class WindowStateService;
    TrackedWindow(WindowStateService& service, StateWindow& window, std::string label, WindowStateFlags mask);

    WindowStateService* service_;
    StateWindow* window_;
    std::string label_;
    WindowStateFlags mask_;
};

// The `window-state` service. All methods may be called from any thread; the
// shell calls them on its main thread.
class WindowStateService {
public:
    explicit WindowStateService(WindowStateHost& host, WindowStateConfig config = {});
    WindowStateService(const WindowStateService&) = delete;
    WindowStateService& operator=(const WindowStateService&) = delete;

    const WindowStateConfig& config() const noexcept { return config_; }

    // Set-up: replaces the table with the state file's content. A missing
    // folder, a missing file and a file that cannot be read or parsed all give
    // an empty table, silently.
    void load();

    // Applies the window's saved record, or captures a first record when there
    // is none (or only a fresh one) and then shows and focuses the window.
    Result<> restore_window_state(StateWindow& window, WindowStateFlags mask);

    // Refreshes the records of all open windows and replaces the state file.
    // Nothing is written when a capture fails.
    Result<> save_all_window_states(WindowStateFlags mask);

    // A window was created: restore it (a failure is dropped), make sure it has
    // a record, and start following it with the configured mask.
    TrackedWindow window_created(StateWindow& window);

    // Starts following a window without restoring it.
    TrackedWindow track(StateWindow& window, WindowStateFlags mask);

    // The application is exiting: save everything. A save that fails (a
    // read-only or full disk) is reported through the host, with the file's
    // path and the reason, once in the service's life however often it fails.
    void application_exiting();

    // A copy of the table as it is now.
    WindowStateTable table() const;

    // The state file's path, or why the folder cannot be found.
    Result<std::string> state_file_path();

private:
    friend class TrackedWindow;

    void window_resized(StateWindow& window, const std::string& label, WindowStateFlags mask, PhysicalSize size);
    void window_moved(StateWindow& window, const std::string& label, WindowStateFlags mask, PhysicalPosition position);
    void window_close_requested(StateWindow& window, const std::string& label, WindowStateFlags mask);

    // True while a restore runs (on this thread or another).
    bool restore_running();

    Result<> apply_saved_state(StateWindow& window, SavedWindowState& saved, WindowStateFlags mask);
    Result<> record_first_state(StateWindow& window, const std::string& label, WindowStateFlags mask);

    WindowStateHost& host_;
    const WindowStateConfig config_;
    RestoreLock restore_lock_;         // taken before table_mutex_
    mutable std::mutex table_mutex_;   // guards table_ and maximized_moves_
    WindowStateTable table_;
    // Labels whose last recorded move happened while the window was maximized.
    std::set<std::string, std::less<>> maximized_moves_;
    std::atomic<bool> save_failure_reported_{false};
};

}  // namespace orv::desktop
