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

}  // namespace
}  // namespace orv
