/*
 * Compares the window's resting geometry with the last known one and turns differences into
 * events; settled() renews that baseline silently and ends the state own_change() began.
 */
#include "shell/geometry_reports.hpp"

namespace orv::shell {

std::vector<WindowEvent> GeometryReports::burst_over(const WindowGeometry& now) {
    std::vector<WindowEvent> events;
    // An empty optional differs from every value, so an unknown size is reported.
    if (now.inner_size != last_size_) {
        last_size_ = now.inner_size;
        events.emplace_back(window_event::Resized{now.inner_size});
    }
    if (now.outer_position != last_position_) {
        last_position_ = now.outer_position;
        events.emplace_back(window_event::Moved{now.outer_position});
    }
    return events;
}

void GeometryReports::settled(const WindowGeometry& now) {
    settling_ = false;
    last_size_ = now.inner_size;
    last_position_ = now.outer_position;
}

}  // namespace orv::shell
