#include "shell/engine_profile.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orv::shell {
namespace {

// Attacks a message that leaves the user guessing: the folder unnamed, the
// system's line break or full stop in the middle of the line, no reason at all.
TEST(ProfileFolderFailure, NamesTheFolderTheReasonAndItsNumber) {
    struct Case {
        std::string folder;
        std::string reason;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {"/home/u/.local/share/pt.orvan.desktop", "Read-only file system", 30,
         "could not create the folder /home/u/.local/share/pt.orvan.desktop: Read-only file system (os error 30)"},
        {"C:\\Users\\u\\AppData\\Local\\pt.orvan.desktop", "Access is denied.\r\n", 5,
         "could not create the folder C:\\Users\\u\\AppData\\Local\\pt.orvan.desktop: Access is denied (os error 5)"},
        {"/full/pt.orvan.desktop", "No space left on device", 28,
         "could not create the folder /full/pt.orvan.desktop: No space left on device (os error 28)"},
        {"/x/pt.orvan.desktop", " .\n", 1,
         "could not create the folder /x/pt.orvan.desktop: the system gave no reason (os error 1)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(profile_folder_failure(c.folder, c.reason, c.code).message, c.message) << c.folder;
    }
}

}  // namespace
}  // namespace orv::shell
