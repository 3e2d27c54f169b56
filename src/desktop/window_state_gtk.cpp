// The window-state file on Linux: logical pixels, with the scale they were
// measured at. GTK itself works in logical pixels, and a desktop's scale is
// changed by its user (a new monitor, a setting): a size kept in device pixels
// came back twice as large, or half, at another scale.
#include "desktop/window_state_service.hpp"

namespace orv::desktop {

WindowStateConfig platform_window_state_config() {
    WindowStateConfig config;
    config.pixels = StatePixels::Logical;
    config.hold_to_work_area = true;
    return config;
}

}  // namespace orv::desktop
