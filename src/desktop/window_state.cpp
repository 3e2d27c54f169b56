#include "desktop/window_state.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <utility>

#include "desktop/atomic_file.hpp"
#include "desktop/window_state_file.hpp"

namespace orv::desktop {
namespace {

using Flags = WindowStateFlags;

// Rewraps the error so that a failed Result<T> can leave a function with another result type. The
// caller must have checked that the result failed.
template <class T>
unexpected<Error> error_of(const Result<T>& result) {
    return unexpected<Error>(result.error());
}

// The answer of a yes/no query, where a failed query counts as "no".
bool yes(const Result<bool>& answer) { return answer.has_value() && *answer; }

// The sums run in 64 bits, and the right and bottom edges are exclusive: on a monitor at 0 that is
// 1920 wide, px 1919 is inside and 1920 is not.
bool corner_on_monitor(std::int64_t px, std::int64_t py, const Monitor& monitor) {
    const std::int64_t mx = monitor.position.x;
    const std::int64_t my = monitor.position.y;
    return mx <= px && px < mx + monitor.size.width && my <= py && py < my + monitor.size.height;
}

// `value` times `by`, rounded, and held to what Int can take.
template <class Int>
Int scaled(Int value, double by) {
    const double product = std::round(static_cast<double>(value) * by);
    constexpr double low = static_cast<double>(std::numeric_limits<Int>::min());
    constexpr double high = static_cast<double>(std::numeric_limits<Int>::max());
    return static_cast<Int>(std::clamp(product, low, high));
}

// How many of the window's pixels one of the file's pixels is: 1 for a file of
// physical pixels, the window's scale factor for one of logical pixels.
Result<double> pixel_factor(const StateWindow& window, StatePixels pixels) {
    if (pixels == StatePixels::Physical) return 1.0;
    const auto factor = window.scale_factor();
    if (!factor) return error_of(factor);
    if (!std::isfinite(*factor) || *factor <= 0) return fail("the window's scale factor is not a scale");
    return *factor;
}

// The scale written beside logical pixels measured at `factor`.
std::uint32_t scale_of(double factor) {
    return static_cast<std::uint32_t>(std::clamp(std::round(factor), 1.0, 1000.0));
}

// A record of an older file of logical pixels holds physical ones, measured at
// a scale it does not say. They are taken at the window's own scale (which is
// how that version applied them), and the record holds logical pixels from then.
void to_logical_if_older(SavedWindowState& record, StatePixels pixels, double factor) {
    if (pixels != StatePixels::Logical || record.scale != 0) return;
    const double by = 1.0 / factor;
    record.width = scaled(record.width, by);
    record.height = scaled(record.height, by);
    record.x = scaled(record.x, by);
    record.y = scaled(record.y, by);
    record.prev_x = scaled(record.prev_x, by);
    record.prev_y = scaled(record.prev_y, by);
    record.scale = scale_of(factor);
}

std::int64_t overlap(std::int64_t a, std::int64_t a_length, std::int64_t b, std::int64_t b_length) {
    return std::max<std::int64_t>(0, std::min(a + a_length, b + b_length) - std::max(a, b));
}

// Where the window is put: a maximized one at its last normal place.
std::int32_t& place_x(SavedWindowState& s) { return s.maximized ? s.prev_x : s.x; }
std::int32_t& place_y(SavedWindowState& s) { return s.maximized ? s.prev_y : s.y; }

// Where the window cannot be placed, no move tells that maximizing put it
// elsewhere. The last normal place known is in x, y while the record is normal
// and in prev_x, prev_y while it is maximized, as the moves would have left it.
void keep_normal_place(SavedWindowState& record, bool maximized) {
    if (maximized == record.maximized) return;
    if (maximized) {
        record.prev_x = record.x;
        record.prev_y = record.y;
    } else {
        record.x = record.prev_x;
        record.y = record.prev_y;
    }
}

// Joins a folder and a file name with the separator the folder already uses.
std::string join_path(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    const char last = folder.back();
    if (last == '/' || last == '\\') return folder + name;
    // A backslash is used only when the folder has one and no slash: C:\cfg is joined with a
    // backslash, while C:/a\b and a bare cfg get a slash.
    const bool backslashes = folder.find('\\') != std::string::npos && folder.find('/') == std::string::npos;
    return folder + (backslashes ? '\\' : '/') + name;
}

// A yes/no query of the window and the record field its answer goes to.
struct FlagQuery {
    Flags flag;
    Result<bool> (StateWindow::*query)() const;
    bool SavedWindowState::*field;
};

// Copies the answers of the queries whose flag is in `mask`, in the given
// order. The first failing query ends the copy with its error.
Result<> copy_flag_answers(const StateWindow& window, SavedWindowState& record, WindowStateFlags mask,
                           std::span<const FlagQuery> queries) {
    for (const FlagQuery& q : queries) {
        if (!has_any(mask, q.flag)) continue;
        const auto answer = (window.*q.query)();
        // Fields copied before the failure stay changed, so a caller that wants all or nothing
        // passes a scratch record, as record_first_state does.
        if (!answer) return error_of(answer);
        record.*q.field = *answer;
    }
    return {};
}

// Shows the window, then gives it the keyboard focus.
Result<> show_and_focus(StateWindow& window) {
    if (auto shown = window.show(); !shown) return shown;
    return window.set_focus();
}

}  // namespace

bool saved_rectangle_on_monitor(const SavedWindowState& state, const std::vector<Monitor>& monitors) {
    // Widened before the additions below, because x near 2147483647 plus a width would overflow
    // 32-bit arithmetic.
    const std::int64_t left = state.x;
    const std::int64_t top = state.y;
    const std::int64_t right = left + state.width;
    const std::int64_t bottom = top + state.height;
    const std::array<std::pair<std::int64_t, std::int64_t>, 4> corners{{
        {left, top},
        {right, top},
        {left, bottom},
        {right, bottom},
    }};
    // One corner on one monitor is enough: with x -100, width 800 and a monitor starting at 0, the
    // left corners miss but the right ones, at 700, can hit. An empty monitor list gives false.
    for (const Monitor& monitor : monitors) {
        for (const auto& [px, py] : corners) {
            if (corner_on_monitor(px, py, monitor)) return true;
        }
    }
    return false;
}

std::vector<Monitor> monitors_in(StatePixels pixels, std::vector<Monitor> monitors) {
    if (pixels == StatePixels::Physical) return monitors;
    for (Monitor& m : monitors) {
        const double by = std::isfinite(m.scale_factor) && m.scale_factor > 0 ? 1.0 / m.scale_factor : 1.0;
        m.position = {scaled(m.position.x, by), scaled(m.position.y, by)};
        m.size = {scaled(m.size.width, by), scaled(m.size.height, by)};
        m.work_position = {scaled(m.work_position.x, by), scaled(m.work_position.y, by)};
        m.work_size = {scaled(m.work_size.width, by), scaled(m.work_size.height, by)};
    }
    return monitors;
}

std::optional<WorkArea> work_area_for(const SavedWindowState& state, const std::vector<Monitor>& monitors) {
    if (monitors.empty()) return std::nullopt;
    SavedWindowState placed = state;
    const std::int64_t x = place_x(placed);
    const std::int64_t y = place_y(placed);
    const Monitor* best = nullptr;
    std::int64_t best_overlap = 0;
    for (const Monitor& m : monitors) {
        const std::int64_t shared = overlap(x, state.width, m.position.x, m.size.width) *
                                    overlap(y, state.height, m.position.y, m.size.height);
        if (shared > best_overlap) {
            best = &m;
            best_overlap = shared;
        }
    }
    if (best == nullptr) {
        const auto primary = std::find_if(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.primary; });
        best = primary != monitors.end() ? &*primary : &monitors.front();
    }
    if (best->work_size.width == 0 || best->work_size.height == 0) {
        return WorkArea{best->position.x, best->position.y, best->size.width, best->size.height};
    }
    return WorkArea{best->work_position.x, best->work_position.y, best->work_size.width, best->work_size.height};
}

SavedWindowState fit_to_work_area(SavedWindowState state, const WorkArea& area, bool place) {
    if (area.width <= 0 || area.height <= 0) return state;
    state.width = static_cast<std::uint32_t>(std::min<std::int64_t>(state.width, area.width));
    state.height = static_cast<std::uint32_t>(std::min<std::int64_t>(state.height, area.height));
    if (place) {
        // The size fits, so the far edge of the range is not before the near one.
        place_x(state) = static_cast<std::int32_t>(std::clamp<std::int64_t>(
            place_x(state), area.x, area.x + area.width - state.width));
        place_y(state) = static_cast<std::int32_t>(std::clamp<std::int64_t>(
            place_y(state), area.y, area.y + area.height - state.height));
    }
    return state;
}

Result<> capture_window_state(const StateWindow& window, SavedWindowState& record, WindowStateFlags mask,
                              StatePixels pixels) {
    bool maximized = false;
    bool minimized = false;
    bool fullscreen = false;
    if (has_any(mask, Flags::Size | Flags::Position | Flags::Maximized)) {
        const auto answer = window.is_maximized();
        if (!answer) return error_of(answer);
        maximized = *answer;
    }
    if (has_any(mask, Flags::Size | Flags::Position)) {
        const auto answer = window.is_minimized();
        if (!answer) return error_of(answer);
        minimized = *answer;
    }
    if (has_any(mask, Flags::Size | Flags::Position | Flags::Fullscreen)) {
        const auto answer = window.is_fullscreen();
        if (!answer) return error_of(answer);
        fullscreen = *answer;
    }
    if (has_any(mask, Flags::Maximized)) {
        if (has_any(mask, Flags::Position) && maximized != record.maximized) {
            const auto placeable = window.can_be_placed();
            if (!placeable) return error_of(placeable);
            if (!*placeable) keep_normal_place(record, maximized);
        }
        record.maximized = maximized;
    }
    if (has_any(mask, Flags::Fullscreen)) record.fullscreen = fullscreen;

    static constexpr FlagQuery kPlainFlags[] = {
        {Flags::Decorations, &StateWindow::is_decorated, &SavedWindowState::decorated},
        {Flags::Visible, &StateWindow::is_visible, &SavedWindowState::visible},
    };
    if (auto copied = copy_flag_answers(window, record, mask, kPlainFlags); !copied) return copied;

    // A maximized, full-screen or minimized window's geometry is not the one to
    // come back to: the normal one beneath it is.
    const bool normal = !maximized && !minimized && !fullscreen;
    if (!normal || !has_any(mask, Flags::Size | Flags::Position)) return {};
    const auto factor = pixel_factor(window, pixels);
    if (!factor) return error_of(factor);
    to_logical_if_older(record, pixels, *factor);
    const double by = 1.0 / *factor;
    if (has_any(mask, Flags::Size)) {
        const auto size = window.inner_size();
        if (!size) return error_of(size);
        if (size->width != 0 && size->height != 0) {
            record.width = scaled(size->width, by);
            record.height = scaled(size->height, by);
        }
    }
    if (has_any(mask, Flags::Position)) {
        // Where the window cannot be placed, its place is not known either:
        // the last one known stays.
        const auto placeable = window.can_be_placed();
        if (!placeable) return error_of(placeable);
        if (*placeable) {
            const auto position = window.outer_position();
            if (!position) return error_of(position);
            record.x = scaled(position->x, by);
            record.y = scaled(position->y, by);
        }
    }
    if (pixels == StatePixels::Logical) record.scale = scale_of(*factor);
    return {};
}

// ---------------------------------------------------------------------------

void RestoreLock::lock() noexcept {
    while (held_.exchange(true, std::memory_order_acquire)) held_.wait(true, std::memory_order_relaxed);
}

// exchange returns the former value: false means this call took the lock, true means it was
// already held, and then writing true over true changes nothing.
bool RestoreLock::try_lock() noexcept { return !held_.exchange(true, std::memory_order_acquire); }

// The release store pairs with the acquire exchange in lock and try_lock, so the next holder sees
// what was written under the lock. It must precede the notify, or a woken waiter could still read
// true and sleep again.
void RestoreLock::unlock() noexcept {
    held_.store(false, std::memory_order_release);
    held_.notify_one();
}

// ---------------------------------------------------------------------------

TrackedWindow::TrackedWindow(WindowStateService& service, StateWindow& window, std::string label,
                             WindowStateFlags mask)
    : service_(&service), window_(&window), label_(std::move(label)), mask_(mask) {}

// The label kept since tracking began is the table key, so updates go on reaching the same record
// whatever window.label() answers later.
void TrackedWindow::resized(std::uint32_t width, std::uint32_t height) {
    service_->window_resized(*window_, label_, mask_, PhysicalSize{width, height});
}

void TrackedWindow::moved(std::int32_t x, std::int32_t y) {
    service_->window_moved(*window_, label_, mask_, PhysicalPosition{x, y});
}

void TrackedWindow::close_requested() { service_->window_close_requested(*window_, label_, mask_); }

// ---------------------------------------------------------------------------

WindowStateService::WindowStateService(WindowStateHost& host, WindowStateConfig config)
    : host_(host), config_(std::move(config)) {}

// The host is asked on each call. load turns a failure into an empty table, while
// save_all_window_states returns it.
Result<std::string> WindowStateService::state_file_path() {
    auto folder = host_.config_folder();
    if (!folder) return error_of(folder);
    return join_path(*folder, config_.file_name);
}

void WindowStateService::load() {
    WindowStateTable loaded;
    if (const auto path = state_file_path()) {
        if (auto table = read_window_state_file(*path, config_.pixels)) loaded = std::move(*table);
    }
    const std::lock_guard table_lock(table_mutex_);
    table_ = std::move(loaded);
}

WindowStateTable WindowStateService::table() const {
    const std::lock_guard table_lock(table_mutex_);
    return table_;
}

Result<> WindowStateService::restore_window_state(StateWindow& window, WindowStateFlags mask) {
    const std::lock_guard restore_lock(restore_lock_);
    const std::lock_guard table_lock(table_mutex_);
    const std::string label = window.label();
    const auto found = table_.find(label);
    if (found != table_.end() && !found->second.is_fresh()) return apply_saved_state(window, found->second, mask);
    return record_first_state(window, label, mask);
}

// `saved` is the table's record: an older one is turned into the file's
// pixels here, for good.
Result<> WindowStateService::apply_saved_state(StateWindow& window, SavedWindowState& saved, WindowStateFlags mask) {
    const bool geometry = has_any(mask, Flags::Size | Flags::Position);
    double factor = 1.0;
    if (geometry) {
        const auto answer = pixel_factor(window, config_.pixels);
        if (!answer) return error_of(answer);
        factor = *answer;
        to_logical_if_older(saved, config_.pixels, factor);
    }
    if (has_any(mask, Flags::Decorations)) {
        if (auto done = window.set_decorations(saved.decorated); !done) return done;
    }
    if (geometry) {
        std::vector<Monitor> screens;
        if (has_any(mask, Flags::Position) || config_.hold_to_work_area) {
            const auto monitors = host_.monitors();
            if (!monitors) return error_of(monitors);
            screens = monitors_in(config_.pixels, *monitors);
        }
        // Where the window system alone places windows, the place is its own.
        // A rectangle on no present monitor (one was unplugged) is left where
        // the window system put the window, so that it cannot open off-screen.
        const bool place = has_any(mask, Flags::Position) && yes(window.can_be_placed()) &&
                           saved_rectangle_on_monitor(saved, screens);
        // A size made on a larger monitor, or at another scale, is held to the
        // work area of the monitor it comes back on, and so is its place,
        // where the platform's file asks for it.
        SavedWindowState fitted = saved;
        if (config_.hold_to_work_area) {
            if (const auto area = work_area_for(saved, screens)) fitted = fit_to_work_area(saved, *area, place);
        }
        if (place) {
            // A maximized window goes to its last normal place, so that it
            // returns there when it is un-maximized.
            const auto x = scaled(place_x(fitted), factor);
            const auto y = scaled(place_y(fitted), factor);
            if (auto done = window.set_outer_position(x, y); !done) return done;
        }
        if (has_any(mask, Flags::Size)) {
            const auto width = scaled(fitted.width, factor);
            const auto height = scaled(fitted.height, factor);
            if (auto done = window.set_inner_size(width, height); !done) return done;
        }
    }
    if (has_any(mask, Flags::Maximized) && saved.maximized) {
        if (auto done = window.maximize(); !done) return done;
    }
    if (has_any(mask, Flags::Fullscreen)) {
        if (auto done = window.set_fullscreen(saved.fullscreen); !done) return done;
    }
    if (has_any(mask, Flags::Visible) && saved.visible) return show_and_focus(window);
    return {};
}

Result<> WindowStateService::record_first_state(StateWindow& window, const std::string& label,
                                                WindowStateFlags mask) {
    SavedWindowState record;
    if (has_any(mask, Flags::Size | Flags::Position)) {
        const auto factor = pixel_factor(window, config_.pixels);
        if (!factor) return error_of(factor);
        const double by = 1.0 / *factor;
        if (config_.pixels == StatePixels::Logical) record.scale = scale_of(*factor);
        if (has_any(mask, Flags::Size)) {
            const auto size = window.inner_size();
            if (!size) return error_of(size);
            record.width = scaled(size->width, by);
            record.height = scaled(size->height, by);
        }
        if (has_any(mask, Flags::Position)) {
            const auto placeable = window.can_be_placed();
            if (!placeable) return error_of(placeable);
            if (*placeable) {
                const auto position = window.outer_position();
                if (!position) return error_of(position);
                record.x = scaled(position->x, by);
                record.y = scaled(position->y, by);
            }
        }
    }
    static constexpr FlagQuery kFirstRecordFlags[] = {
        {Flags::Maximized, &StateWindow::is_maximized, &SavedWindowState::maximized},
        {Flags::Visible, &StateWindow::is_visible, &SavedWindowState::visible},
        {Flags::Decorations, &StateWindow::is_decorated, &SavedWindowState::decorated},
        {Flags::Fullscreen, &StateWindow::is_fullscreen, &SavedWindowState::fullscreen},
    };
    if (auto copied = copy_flag_answers(window, record, mask, kFirstRecordFlags); !copied) return copied;
    table_.insert_or_assign(label, record);
    if (has_any(mask, Flags::Visible)) return show_and_focus(window);
    return {};
}

TrackedWindow WindowStateService::track(StateWindow& window, WindowStateFlags mask) {
    return TrackedWindow(*this, window, window.label(), mask);
}

TrackedWindow WindowStateService::window_created(StateWindow& window) {
    (void)restore_window_state(window, config_.mask);
    {
        const std::lock_guard table_lock(table_mutex_);
        // Leaves an existing record alone and adds a default one where the restore stored nothing.
        // The handlers drop events for a label without a record, so this entry is what lets them
        // follow the window.
        table_.try_emplace(window.label());
    }
    return track(window, config_.mask);
}

// Tests the lock by taking it and giving it back at once. False is true for that moment only: a
// restore may start right after, and table_mutex_ then orders the two updates.
bool WindowStateService::restore_running() {
    if (!restore_lock_.try_lock()) return true;
    restore_lock_.unlock();
    return false;
}

// The restore lock is tested before anything else: a restore's own setters may
// call in here on the restoring thread, which already holds the table lock.
// A full-screen window's size is not recorded, as a maximized one's is not:
// leaving full screen returns to the normal size beneath it.
void WindowStateService::window_resized(StateWindow& window, const std::string& label, WindowStateFlags mask,
                                        PhysicalSize size) {
    if (!has_any(mask, Flags::Size) || restore_running()) return;
    const bool maximized = yes(window.is_maximized());
    const bool minimized = yes(window.is_minimized());
    if (maximized || minimized || yes(window.is_fullscreen())) return;
    const auto factor = pixel_factor(window, config_.pixels);
    if (!factor) return;
    const std::lock_guard table_lock(table_mutex_);
    const auto found = table_.find(label);
    if (found == table_.end()) return;
    SavedWindowState& record = found->second;
    to_logical_if_older(record, config_.pixels, *factor);
    record.width = scaled(size.width, 1.0 / *factor);
    record.height = scaled(size.height, 1.0 / *factor);
    if (config_.pixels == StatePixels::Logical) record.scale = scale_of(*factor);
}

// Moves are recorded while maximized too: maximizing moves the window, which
// leaves the last normal place in prev_x and prev_y. A full-screen window's
// moves are not (its normal place stays in x and y), nor are those of a window
// that cannot be placed, whose reported place is not where it is: the last
// place known stays.
void WindowStateService::window_moved(StateWindow& window, const std::string& label, WindowStateFlags mask,
                                      PhysicalPosition position) {
    if (!has_any(mask, Flags::Position) || restore_running()) return;
    if (!yes(window.can_be_placed())) return;
    if (yes(window.is_minimized()) || yes(window.is_fullscreen())) return;
    const bool maximized = yes(window.is_maximized());
    const auto factor = pixel_factor(window, config_.pixels);
    if (!factor) return;
    const std::lock_guard table_lock(table_mutex_);
    const auto found = table_.find(label);
    if (found == table_.end()) return;
    SavedWindowState& record = found->second;
    to_logical_if_older(record, config_.pixels, *factor);
    // prev_x and prev_y keep the last normal position, which a restore of a
    // maximized window returns to. Some window managers maximize through more
    // than one move (by way of (-1, -1), say): only the first move of a
    // maximized stretch may shift the normal position into prev.
    const bool continues_maximized_stretch = maximized && maximized_moves_.contains(label);
    if (!continues_maximized_stretch) {
        record.prev_x = record.x;
        record.prev_y = record.y;
    }
    if (maximized) {
        maximized_moves_.insert(std::string(label));
    } else if (auto it = maximized_moves_.find(label); it != maximized_moves_.end()) {
        maximized_moves_.erase(it);
    }
    record.x = scaled(position.x, 1.0 / *factor);
    record.y = scaled(position.y, 1.0 / *factor);
    if (config_.pixels == StatePixels::Logical) record.scale = scale_of(*factor);
}

void WindowStateService::window_close_requested(StateWindow& window, const std::string& label,
                                                WindowStateFlags mask) {
    const std::lock_guard table_lock(table_mutex_);
    const auto found = table_.find(label);
    if (found == table_.end()) return;
    (void)capture_window_state(window, found->second, mask, config_.pixels);
}

Result<> WindowStateService::save_all_window_states(WindowStateFlags mask) {
    const auto path = state_file_path();
    if (!path) return error_of(path);

    std::map<std::string, StateWindow*, std::less<>> open;
    for (StateWindow* window : host_.open_windows()) {
        if (window != nullptr) open.try_emplace(window->label(), window);
    }

    const std::lock_guard table_lock(table_mutex_);
    for (auto& [label, record] : table_) {
        const auto window = open.find(label);
        if (window == open.end()) continue;  // a closed window's record is kept as it is
        if (auto captured = capture_window_state(*window->second, record, mask, config_.pixels); !captured) {
            return captured;
        }
    }
    return write_file_atomically(*path, format_window_state_table(table_, config_.pixels));
}

void WindowStateService::application_exiting() {
    const auto saved = save_all_window_states(config_.mask);
    if (saved || save_failure_reported_.exchange(true)) return;
    std::string line = "the window's size and place could not be saved";
    if (const auto path = state_file_path()) line += " to " + *path;
    host_.report(line + ": " + saved.error().message);
}

}  // namespace orv::desktop
