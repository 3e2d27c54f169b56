#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/entry.hpp"

namespace orv::app {

namespace {

std::string executable_folder() {
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return {};
    path.resize(static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/'));
}

}  // namespace

int run_body(const char* orvan_url, single_instance::Claim claim) {
    const std::string body = executable_folder() + "/" + ORV_BODY_FILE;
    void* module = ::dlopen(body.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::fprintf(stderr, "error while running Orvanel: %s\n", ::dlerror());
        return 1;
    }
    auto entry = reinterpret_cast<BodyEntry>(::dlsym(module, kBodyEntry));
    if (entry == nullptr) {
        std::fprintf(stderr, "error while running Orvanel: %s\n", ::dlerror());
        return 1;
    }
    // The body stays loaded until the process ends.
    return entry(orvan_url, &claim);
}

}  // namespace orv::app
