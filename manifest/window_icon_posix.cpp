#include "manifest/window_icon.hpp"

namespace orv::manifest {

// Executables here carry no icon resources; the desktop entry names the icon.
std::optional<RgbaImage> load_default_window_icon() { return std::nullopt; }

}  // namespace orv::manifest
