#include "shell/icon_files.hpp"

#include <gtest/gtest.h>

namespace orv::shell {
namespace {

struct Case {
    const char* name;
    int scale;
    bool wanted;
};

// The build tree's icons at each display scale, and names that are not window
// icons at all (another file in the folder, a malformed or hostile name) and
// must never be decoded.
TEST(IconFiles, TakesOnlyTheSizesTheDisplaysScaleUses) {
    const Case cases[] = {
        {"32x32.png", 1, true},
        {"128x128.png", 1, true},
        {"128x128@2x.png", 1, false},  // 256 pixels: no title bar or switcher at scale 1 shows it
        {"128x128@2x.png", 2, true},
        {"128x128@2x.png", 3, true},
        {"32x32.png", 2, true},
        {"64x64@3x.png", 2, false},
        {"128x128@2x.png", 0, false},  // an unknown scale counts as 1
        {"128x128@2x.png", -4, false},
        {"32x32.png", 0, true},
        {"icon.ico", 1, false},
        {"icon.icns", 2, false},
        {".png", 1, false},
        {"32x32.PNG", 1, false},
        {"32x32.png.bak", 1, false},
        {"x32.png", 1, false},
        {"32x.png", 1, false},
        {"32.png", 1, false},
        {"0x0.png", 1, false},
        {"032x32.png", 1, false},
        {"-1x32.png", 1, false},
        {"32x32@.png", 1, false},
        {"32x32@x.png", 1, false},
        {"32x32@0x.png", 1, false},
        {"32x32@2.png", 2, false},
        {"32x32@1x.png", 1, true},
        {"999999x32.png", 1, false},  // a number too long to be a size
        {"32x32@99999999999x.png", 1, false},
        {"a32x32.png", 1, false},
        {"32x32 .png", 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wanted_icon_file(c.name, c.scale), c.wanted) << c.name << " at scale " << c.scale;
    }
}

}  // namespace
}  // namespace orv::shell
