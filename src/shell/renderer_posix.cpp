/*
 * Chooses between GPU and software drawing from the user's flag and then the names in the device
 * folder, stopping at the first render node.
 */
#include <dirent.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "shell/renderer.hpp"

namespace orv::shell {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

Result<Rendering> detect_rendering(std::string_view device_folder, const char* gl_always_software) {
    if (environment_flag(gl_always_software)) return Rendering::Software;
    const std::string folder(device_folder);
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
        // Saved at once, since the calls that build the message could change errno.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) return Rendering::Software;  // no GPU device at all
        return fail("cannot list " + folder + ": " + std::strerror(error));
    }
    constexpr std::string_view kRenderNode = "renderD";
    // readdir returns null both at the end and on failure, and leaves errno alone at the end.
    // Clearing it before each call lets the test after the loop tell the two apart.
    for (errno = 0; const dirent* entry = ::readdir(dir.get()); errno = 0) {
        if (std::string_view(entry->d_name).starts_with(kRenderNode)) return Rendering::Gpu;
    }
    if (errno != 0) return fail("cannot list " + folder + ": " + std::strerror(errno));
    return Rendering::Software;
}

}  // namespace orv::shell
