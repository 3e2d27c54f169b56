#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "app/entry.hpp"
#include "base/executable_folder.hpp"

namespace orv::app {

int run_body(const char* orvan_url, single_instance::Claim claim) {
    const std::string body = orv::executable_folder() + "/" + ORV_BODY_FILE;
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
