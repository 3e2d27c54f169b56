#include "shell/renderer.hpp"

namespace orv::shell {

// WebView2 chooses its renderer itself, software included: its default is kept.
Result<Rendering> detect_rendering(std::string_view, const char*) { return Rendering::Gpu; }

}  // namespace orv::shell
