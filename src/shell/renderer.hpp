// How the web engine draws pages: with the GPU, or, on a machine without
// one (a virtual machine, a remote desktop, Xvfb), in software. Software GL
// costs the engine most of its start-up there: it loads Mesa and LLVM to
// probe EGL before the first web process starts, and composites the first
// frames through llvmpipe. Without a GPU the engine's plain path (pages
// painted into an image, no compositing) is cheaper in time and memory; with
// one, the engine keeps its default.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace orv::shell {

enum class Rendering {
    Gpu,       // the engine's default: composited, hardware accelerated
    Software,  // no GPU to render with: the engine's plain, uncomposited path
};

// Where the kernel lists the GPUs' device nodes, on Linux.
inline constexpr std::string_view kGpuDeviceFolder = "/dev/dri";

// Decides without starting any graphics library, by looking for a DRM render
// node (renderD*) in `device_folder`: without one no GL driver can render on
// a GPU (only a card* node is what a plain framebuffer such as simpledrm
// offers). `gl_always_software` is the LIBGL_ALWAYS_SOFTWARE variable (null
// when unset): the user asking the GL drivers for software rendering means
// software even with a GPU. A folder that does not exist means software; one
// that cannot be read is an error, and the caller keeps the engine's default.
Result<Rendering> detect_rendering(std::string_view device_folder, const char* gl_always_software);

// Whether a boolean environment variable is on, as the GL drivers read one:
// "1", "true", "yes", "y" in any case.
bool environment_flag(const char* value);

struct EnvironmentVariable {
    const char* name;
    const char* value;
};

// What makes the engine take its software path, set in the program's own
// environment before the engine starts: compositing off (pages painted in the
// web process into shared memory, no GL at all for the frames) and the
// DMA-BUF renderer off (no EGL probe of the display before the first web
// process is started).
std::span<const EnvironmentVariable> software_rendering_environment();

// The variables the program has set in its own environment for its own use
// (the engine's, above). Programs it starts, such as the user's browser for a
// link, must not inherit them: remember each one set, and leave them out of
// the environment of every program started.
void remember_own_variable(std::string name);
std::vector<std::string> own_variables();

}  // namespace orv::shell
