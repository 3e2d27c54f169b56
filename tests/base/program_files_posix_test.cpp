#include "base/program_files.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace orv {
namespace {

// Attacks the choice between a build tree and an installed program: a build
// tree must run the body beside its executable even when the program is also
// installed, and an installed launcher must reach lib/<multiarch>/orvanel from
// bin/ whatever prefix it sits under.
struct Files {
    std::set<std::string> present;
    bool operator()(const std::string& path) const { return present.count(path) > 0; }
};

constexpr const char* kLibrary = "../lib/x86_64-linux-gnu/orvanel";

TEST(ProgramLibraryFolder, ABuildTreeKeepsItsBodyBesideTheExecutable) {
    Files files{{"/home/dev/orvanel/build/ci/src/app/orvanel-app.so",
                 // The same program installed on the machine must not be taken.
                 "/usr/lib/x86_64-linux-gnu/orvanel/orvanel-app.so"}};
    EXPECT_EQ(program_library_folder("/home/dev/orvanel/build/ci/src/app", kLibrary, "orvanel-app.so", files),
              "/home/dev/orvanel/build/ci/src/app");
}

TEST(ProgramLibraryFolder, AnInstalledProgramTakesItsLibraryFolderRelativeToTheExecutable) {
    Files nothing;
    EXPECT_EQ(program_library_folder("/usr/bin", kLibrary, "orvanel-app.so", nothing),
              "/usr/lib/x86_64-linux-gnu/orvanel");
    // Unpacked into a staging folder, or installed under another prefix.
    EXPECT_EQ(program_library_folder("/tmp/stage/usr/bin", kLibrary, "orvanel-app.so", nothing),
              "/tmp/stage/usr/lib/x86_64-linux-gnu/orvanel");
    EXPECT_EQ(program_library_folder("/opt/orvan/bin", "../lib/orvanel/", "orvanel-app.so", nothing),
              "/opt/orvan/lib/orvanel");
}

TEST(ProgramLibraryFolder, AnAbsoluteLibraryFolderIsTakenAsItIs) {
    EXPECT_EQ(program_library_folder("/usr/bin", "/opt/orvan/lib", "orvanel-app.so", Files{}), "/opt/orvan/lib");
}

TEST(ProgramLibraryFolder, WithoutAnInstalledFolderTheExecutablesFolderIsTheOnlyPlace) {
    EXPECT_EQ(program_library_folder("/usr/bin", "", "orvanel-app.so", Files{}), "/usr/bin");
}

TEST(ProgramLibraryFolder, AnUnknownExecutableFolderGivesNoFolder) {
    // Not "/" + the library folder, which would be looked up from the root.
    EXPECT_EQ(program_library_folder("", kLibrary, "orvanel-app.so", Files{}), "");
}

// The launcher normalises the path as text: attacks the ".." at the root, a
// relative start, repeated and trailing slashes, "." segments and names that
// only look like dots, each against what std::filesystem's lexically_normal
// gives on POSIX.
TEST(ProgramLibraryFolder, PathsAreNormalisedAsTheFilesystemLibraryWould) {
    const struct {
        const char* path;
        const char* normal;
    } cases[] = {
        {"/usr/bin/../lib/x86_64-linux-gnu/orvanel", "/usr/lib/x86_64-linux-gnu/orvanel"},
        {"/usr/bin/../lib/orvanel/", "/usr/lib/orvanel"},
        {"/opt//orvan/./bin/../lib", "/opt/orvan/lib"},
        {"/bin/../../../lib", "/lib"},
        {"/..", "/"},
        {"/", "/"},
        {"bin/../../lib", "../lib"},
        {"../../a", "../../a"},
        {"a/./b/.", "a/b"},
        {"a/..", "."},
        {"/a/...", "/a/..."},
        {"/a/..b/c", "/a/..b/c"},
        {"/a/b/../../..", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(lexically_normal_path(c.path), c.normal) << c.path;
    EXPECT_EQ(path_in("/usr/bin/", "orvanel-app.so"), "/usr/bin/orvanel-app.so");
    EXPECT_EQ(path_in("/usr/bin", "/opt/lib"), "/opt/lib");
}

}  // namespace
}  // namespace orv
