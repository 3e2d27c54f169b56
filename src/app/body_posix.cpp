#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

#include "app/entry.hpp"
#include "base/executable_folder.hpp"
#include "base/program_files.hpp"

namespace orv::app {

int run_body(const char* orvan_url, single_instance::Claim claim) {
    // ORV_PROGRAM_LIBRARY_FOLDER: the installed library folder, relative to
    // the installed executable's folder, fixed by the build.
    const std::string folder = orv::program_library_folder(
        orv::executable_folder(), ORV_PROGRAM_LIBRARY_FOLDER, ORV_BODY_FILE,
        [](const std::string& path) { return ::access(path.c_str(), F_OK) == 0; });
    if (folder.empty()) {
        std::fprintf(stderr, "error while running Orvanel: cannot find the program's own folder\n");
        return 1;
    }
    const std::string body = folder + "/" + ORV_BODY_FILE;
    void* module = ::dlopen(body.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::fprintf(stderr, "error while running Orvanel: %s\n", ::dlerror());
        return 1;
    }
    auto entry = reinterpret_cast<OrvBodyEntry>(::dlsym(module, kBodyEntry));
    if (entry == nullptr) {
        std::fprintf(stderr, "error while running Orvanel: %s\n", ::dlerror());
        return 1;
    }
    // The body stays loaded until the process ends.
    return enter_body(entry, orvan_url, std::move(claim));
}

}  // namespace orv::app
