// The window-state file on Windows: physical pixels, ten members a record. The
// process is per-monitor DPI aware, so the system's sizes and places are
// physical already.
#include "desktop/window_state_service.hpp"

namespace orv::desktop {

WindowStateConfig platform_window_state_config() { return WindowStateConfig{}; }

}  // namespace orv::desktop
