/*
 * Checks the parts of the rendering choice that need no device folder: which words switch an
 * environment flag on, which variables software rendering sets, and that a name remembered twice
 * is listed once.
 */
#include "shell/renderer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace orv::shell {
namespace {

TEST(EnvironmentFlag, OnlyTheGlDriversYesWordsAreOn) {
    for (const char* on : {"1", "true", "TRUE", "True", "yes", "Y", "y"}) EXPECT_TRUE(environment_flag(on)) << on;
    for (const char* off : {"0", "", "false", "no", "n", "2", "on", " 1", "yes please"}) {
        EXPECT_FALSE(environment_flag(off)) << off;
    }
    EXPECT_FALSE(environment_flag(nullptr));
}

TEST(SoftwareRendering, TurnsOffCompositingAndTheDmabufRenderer) {
    std::vector<std::string> set;
    for (const EnvironmentVariable& variable : software_rendering_environment()) {
        set.push_back(std::string(variable.name) + "=" + variable.value);
    }
    // Sorting makes the comparison independent of listing order, while a missing or extra variable
    // still fails.
    std::sort(set.begin(), set.end());
    EXPECT_EQ(set, (std::vector<std::string>{"WEBKIT_DISABLE_COMPOSITING_MODE=1", "WEBKIT_DISABLE_DMABUF_RENDERER=1"}));
}

TEST(OwnVariables, EachNameIsRememberedOnce) {
    remember_own_variable("ORV_TEST_OWN_A");
    remember_own_variable("ORV_TEST_OWN_B");
    remember_own_variable("ORV_TEST_OWN_A");
    // Single names are counted because the list is not the test's own and may hold others.
    const std::vector<std::string> names = own_variables();
    EXPECT_EQ(std::count(names.begin(), names.end(), "ORV_TEST_OWN_A"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "ORV_TEST_OWN_B"), 1);
}

}  // namespace
}  // namespace orv::shell
