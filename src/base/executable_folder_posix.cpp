#include "base/executable_folder.hpp"

#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>

namespace orv {

std::string executable_folder() {
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return {};
    path.resize(static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/'));
}

std::string module_folder(const void* address) {
    Dl_info info{};
    link_map* module = nullptr;
    if (::dladdr1(address, &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) == 0 || module == nullptr) {
        return {};
    }
    // The executable's own entry has no name; a loaded library's is the path
    // it was opened by, which may be relative to the folder it was opened from.
    if (module->l_name == nullptr || module->l_name[0] == '\0') return executable_folder();
    std::unique_ptr<char, decltype(&::free)> path(::realpath(module->l_name, nullptr), &::free);
    if (!path) return {};
    const std::string text = path.get();
    return text.substr(0, text.rfind('/'));
}

}  // namespace orv
