#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/executable_folder.hpp"

namespace orv {
namespace {

// Attacks the way the program's body finds its web process extension: from
// inside a loaded library, the folder must be that library's, not the
// executable's (they differ once the program is installed), also when the
// library was opened by a relative path.
using Probe = void (*)(std::string*);

std::string folder_reported_by(const std::string& path) {
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        ADD_FAILURE() << ::dlerror();
        return {};
    }
    auto probe = reinterpret_cast<Probe>(::dlsym(module, "orv_probe_module_folder"));
    std::string folder;
    if (probe) probe(&folder);
    else ADD_FAILURE() << "the probe has no entry point";
    ::dlclose(module);
    return folder;
}

TEST(ModuleFolder, OfALoadedLibraryIsTheLibrarysFolder) {
    const std::filesystem::path probe = ORV_PROBE_MODULE;
    const std::string folder = probe.parent_path().string();
    ASSERT_NE(folder, executable_folder());
    EXPECT_EQ(folder_reported_by(probe.string()), folder);
}

TEST(ModuleFolder, OfALibraryOpenedByARelativePathIsAbsolute) {
    const std::filesystem::path probe = ORV_PROBE_MODULE;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(probe.parent_path().parent_path());
    const std::string relative = (probe.parent_path().filename() / probe.filename()).string();
    const std::string reported = folder_reported_by("./" + relative);
    std::filesystem::current_path(before);
    EXPECT_EQ(reported, probe.parent_path().string());
}

}  // namespace
}  // namespace orv
