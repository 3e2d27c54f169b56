#include "base/executable_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/paths.hpp"

namespace orv {
namespace {

TEST(ExecutableFolder, IsTheAbsoluteFolderThatHoldsThisProgram) {
    const std::string folder = executable_folder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(path_from_utf8(folder).is_absolute()) << folder;
    EXPECT_FALSE(folder.ends_with('/') || folder.ends_with('\\')) << folder;
    EXPECT_TRUE(std::filesystem::is_regular_file(path_from_utf8(folder) / ORV_TEST_PROGRAM)) << folder;
}

const int kThisProgramsObject = 0;

TEST(ModuleFolder, OfThisProgramsOwnObjectIsTheExecutablesFolder) {
    // The executable's own entry in the list of loaded modules has no name of
    // its own: it must still come out as the executable's folder.
    EXPECT_EQ(module_folder(&kThisProgramsObject), executable_folder());
}

}  // namespace
}  // namespace orv
