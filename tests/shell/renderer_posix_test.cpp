// detect_rendering against made-up device folders.
#include "shell/renderer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/temp_folder_posix.hpp"

namespace orv::shell {
namespace {

namespace fs = std::filesystem;

// Every test starts from its own temporary folder holding an empty dri folder, fills it with add
// and then asks detect for the verdict.
class DeviceFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so no test works on a folder that
        // was never made.
        ASSERT_TRUE(root_.made());
        dri_ = fs::path(root_.path()) / "dri";
        fs::create_directory(dri_);
    }

    // Makes a plain one-byte file, not a device node, so only its name can mark it. A name with a
    // folder in it needs that folder created first, as the stream creates none and its failure
    // goes unreported.
    void add(const std::string& name) { std::ofstream(dri_ / name).put('\0'); }

    Rendering detect(const char* gl_always_software = nullptr) {
        auto got = detect_rendering(dri_.string(), gl_always_software);
        // An error fails the test without ending it; the value returned below only lets the caller
        // carry on.
        EXPECT_TRUE(got) << got.error().message;
        return got ? *got : Rendering::Gpu;
    }

    orv::testing::TempFolder root_{"orv-dri"};
    fs::path dri_;
};

TEST_F(DeviceFolder, ARenderNodeMeansTheGpu) {
    add("card0");
    add("renderD128");
    fs::create_directory(dri_ / "by-path");
    EXPECT_EQ(detect(), Rendering::Gpu);
}

TEST_F(DeviceFolder, ARenderNodeAloneIsEnough) {
    add("renderD129");
    EXPECT_EQ(detect(), Rendering::Gpu);
}

TEST_F(DeviceFolder, ACardWithoutARenderNodeIsSoftware) {
    // A plain framebuffer (simpledrm, a virtual machine's display) has a
    // card node and nothing to render with.
    add("card0");
    fs::create_directory(dri_ / "by-path");
    EXPECT_EQ(detect(), Rendering::Software);
}

TEST_F(DeviceFolder, AnEmptyFolderIsSoftware) { EXPECT_EQ(detect(), Rendering::Software); }

TEST_F(DeviceFolder, NamesThatOnlyLookAlikeAreNotRenderNodes) {
    add("card0");
    add("xrenderD128");
    add("render");
    fs::create_directory(dri_ / "by-path");
    add("by-path/pci-0000:00:02.0-render");
    EXPECT_EQ(detect(), Rendering::Software);
}

TEST_F(DeviceFolder, NoFolderAtAllIsSoftware) {
    // This remove succeeds only because the folder is still empty.
    fs::remove(dri_);
    EXPECT_EQ(detect(), Rendering::Software);
    std::ofstream(dri_).put('\0');  // a file where the folder would be
    EXPECT_EQ(detect(), Rendering::Software);
}

TEST_F(DeviceFolder, LibglAlwaysSoftwareWinsOverARenderNode) {
    add("renderD128");
    EXPECT_EQ(detect("1"), Rendering::Software);
    EXPECT_EQ(detect("true"), Rendering::Software);
    EXPECT_EQ(detect("0"), Rendering::Gpu);
    EXPECT_EQ(detect(""), Rendering::Gpu);
    EXPECT_EQ(detect("false"), Rendering::Gpu);
}

TEST_F(DeviceFolder, AFolderThatCannotBeListedIsAnErrorNotAGuess) {
    // A name this long makes listing fail for a reason other than absence, and does so even for
    // root, whom permissions would not stop.
    const std::string too_long = dri_.string() + "/" + std::string(5000, 'x');
    const auto got = detect_rendering(too_long, nullptr);
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().message.find("cannot list"), std::string::npos) << got.error().message;
}

}  // namespace
}  // namespace orv::shell
