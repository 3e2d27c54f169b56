// The engine's renderer, chosen before GTK and the engine start: on a machine
// without a GPU the engine takes its software path (shell/renderer.hpp).
#include "shell/renderer.hpp"

#include "shell/gtk/backend_gtk.hpp"

namespace orv::shell::gtk {

void choose_renderer() {
    const auto rendering = detect_rendering(kGpuDeviceFolder, g_getenv("LIBGL_ALWAYS_SOFTWARE"));
    // A device folder that cannot be read tells nothing: the engine decides.
    if (!rendering || *rendering == Rendering::Gpu) return;
    for (const EnvironmentVariable& variable : software_rendering_environment()) {
        if (g_getenv(variable.name)) continue;  // the user's own setting stands, and is the user's to pass on
        g_setenv(variable.name, variable.value, TRUE);
        remember_own_variable(variable.name);
    }
}

}  // namespace orv::shell::gtk
