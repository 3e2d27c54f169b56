#include "desktop/window_state.hpp"

#include <array>
#include <span>
#include <utility>

#include "desktop/atomic_file.hpp"
#include "desktop/window_state_file.hpp"

namespace orv::desktop {
namespace {

using Flags = WindowStateFlags;

template <class T>
unexpected<Error> error_of(const Result<T>& result) {
    return unexpected<Error>(result.error());
}

// The answer of a yes/no query, where a failed query counts as "no".
bool yes(const Result<bool>& answer) { return answer.has_value() && *answer; }

bool corner_on_monitor(std::int64_t px, std::int64_t py, const Monitor& monitor) {
    const std::int64_t mx = monitor.position.x;
    const std::int64_t my = monitor.position.y;
    return mx <= px && px < mx + monitor.size.width && my <= py && py < my + monitor.size.height;
}

// Joins a folder and a file name with the separator the folder already uses.
std::string join_path(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    const char last = folder.back();
    if (last == '/' || last == '\\') return folder + name;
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
    for (const Monitor& monitor : monitors) {
        for (const auto& [px, py] : corners) {
            if (corner_on_monitor(px, py, monitor)) return true;
        }
    }
    return false;
}

Result<> capture_window_state(const StateWindow& window, SavedWindowState& record, WindowStateFlags mask) {
    bool maximized = false;
    bool minimized = false;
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
    if (has_any(mask, Flags::Maximized)) record.maximized = maximized;

    static constexpr FlagQuery kPlainFlags[] = {
        {Flags::Fullscreen, &StateWindow::is_fullscreen, &SavedWindowState::fullscreen},
        {Flags::Decorations, &StateWindow::is_decorated, &SavedWindowState::decorated},
        {Flags::Visible, &StateWindow::is_visible, &SavedWindowState::visible},
    };
    if (auto copied = copy_flag_answers(window, record, mask, kPlainFlags); !copied) return copied;

    // A maximized or minimized window's geometry is not the one to come back to.
    const bool normal = !maximized && !minimized;
    if (has_any(mask, Flags::Size) && normal) {
        const auto size = window.inner_size();
        if (!size) return error_of(size);
        if (size->width != 0 && size->height != 0) {
            record.width = size->width;
            record.height = size->height;
        }
    }
    if (has_any(mask, Flags::Position) && normal) {
        const auto position = window.outer_position();
        if (!position) return error_of(position);
        record.x = position->x;
        record.y = position->y;
    }
    return {};
}

// ---------------------------------------------------------------------------

void RestoreLock::lock() noexcept {
    while (held_.exchange(true, std::memory_order_acquire)) held_.wait(true, std::memory_order_relaxed);
}

bool RestoreLock::try_lock() noexcept { return !held_.exchange(true, std::memory_order_acquire); }

void RestoreLock::unlock() noexcept {
    held_.store(false, std::memory_order_release);
    held_.notify_one();
}

// ---------------------------------------------------------------------------

TrackedWindow::TrackedWindow(WindowStateService& service, StateWindow& window, std::string label,
                             WindowStateFlags mask)
    : service_(&service), window_(&window), label_(std::move(label)), mask_(mask) {}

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

Result<std::string> WindowStateService::state_file_path() {
    auto folder = host_.config_folder();
    if (!folder) return error_of(folder);
    return join_path(*folder, config_.file_name);
}

void WindowStateService::load() {
    WindowStateTable loaded;
    if (const auto path = state_file_path()) {
        if (auto table = read_window_state_file(*path)) loaded = std::move(*table);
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
    if (found != table_.end() && !found->second.is_fresh()) {
        const SavedWindowState saved = found->second;
        return apply_saved_state(window, saved, mask);
    }
    return record_first_state(window, label, mask);
}

Result<> WindowStateService::apply_saved_state(StateWindow& window, const SavedWindowState& saved,
                                               WindowStateFlags mask) {
    if (has_any(mask, Flags::Decorations)) {
        if (auto done = window.set_decorations(saved.decorated); !done) return done;
    }
    if (has_any(mask, Flags::Position)) {
        const auto monitors = host_.monitors();
        if (!monitors) return error_of(monitors);
        // A rectangle on no present monitor (one was unplugged) is left where
        // the window system put the window, so that it cannot open off-screen.
        if (saved_rectangle_on_monitor(saved, *monitors)) {
            // A maximized window goes to its last normal place, so that it
            // returns there when it is un-maximized.
            const auto x = saved.maximized ? saved.prev_x : saved.x;
            const auto y = saved.maximized ? saved.prev_y : saved.y;
            if (auto done = window.set_outer_position(x, y); !done) return done;
        }
    }
    if (has_any(mask, Flags::Size)) {
        if (auto done = window.set_inner_size(saved.width, saved.height); !done) return done;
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
    if (has_any(mask, Flags::Size)) {
        const auto size = window.inner_size();
        if (!size) return error_of(size);
        record.width = size->width;
        record.height = size->height;
    }
    if (has_any(mask, Flags::Position)) {
        const auto position = window.outer_position();
        if (!position) return error_of(position);
        record.x = position->x;
        record.y = position->y;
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
        table_.try_emplace(window.label());
    }
    return track(window, config_.mask);
}

bool WindowStateService::restore_running() {
    if (!restore_lock_.try_lock()) return true;
    restore_lock_.unlock();
    return false;
}

// The restore lock is tested before anything else: a restore's own setters may
// call in here on the restoring thread, which already holds the table lock.
void WindowStateService::window_resized(StateWindow& window, const std::string& label, WindowStateFlags mask,
                                        PhysicalSize size) {
    if (!has_any(mask, Flags::Size) || restore_running()) return;
    const bool maximized = yes(window.is_maximized());
    const bool minimized = yes(window.is_minimized());
    if (maximized || minimized) return;
    const std::lock_guard table_lock(table_mutex_);
    const auto found = table_.find(label);
    if (found == table_.end()) return;
    found->second.width = size.width;
    found->second.height = size.height;
}

// Moves are recorded while maximized too: maximizing moves the window, which
// leaves the last normal place in prev_x and prev_y.
void WindowStateService::window_moved(StateWindow& window, const std::string& label, WindowStateFlags mask,
                                      PhysicalPosition position) {
    if (!has_any(mask, Flags::Position) || restore_running()) return;
    if (yes(window.is_minimized())) return;
    const bool maximized = yes(window.is_maximized());
    const std::lock_guard table_lock(table_mutex_);
    const auto found = table_.find(label);
    if (found == table_.end()) return;
    SavedWindowState& record = found->second;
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
    record.x = position.x;
    record.y = position.y;
}

void WindowStateService::window_close_requested(StateWindow& window, const std::string& label,
                                                WindowStateFlags mask) {
    const std::lock_guard table_lock(table_mutex_);
    const auto found = table_.find(label);
    if (found == table_.end()) return;
    (void)capture_window_state(window, found->second, mask);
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
        if (auto captured = capture_window_state(*window->second, record, mask); !captured) return captured;
    }
    return write_file_atomically(*path, format_window_state_table(table_));
}

void WindowStateService::application_exiting() {
    const auto saved = save_all_window_states(config_.mask);
    if (saved || save_failure_reported_.exchange(true)) return;
    std::string line = "the window's size and place could not be saved";
    if (const auto path = state_file_path()) line += " to " + *path;
    host_.report(line + ": " + saved.error().message);
}

}  // namespace orv::desktop
