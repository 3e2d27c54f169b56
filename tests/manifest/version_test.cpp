/*
 * Runs parse_version over two tables, one of texts that must give an exact SemanticVersion and one
 * of texts that must be refused. Each table entry becomes its own gtest case, so covering another
 * text takes one more entry. Accepted texts are compared as a whole value and refused ones by
 * their error message.
 */
#include "manifest/version.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv::manifest {
namespace {

struct ValidCase {
    const char* text;
    // Filled by position: the three numbers, the pre-release identifiers, then the build metadata.
    SemanticVersion expected;
};

class ValidVersion : public testing::TestWithParam<ValidCase> {};

TEST_P(ValidVersion, ParsesIntoItsParts) {
    const auto parsed = parse_version(GetParam().text);
    ASSERT_TRUE(parsed.has_value()) << GetParam().text;
    EXPECT_EQ(*parsed, GetParam().expected);
}

// The first hyphen after the numbers opens the pre-release and later ones belong to the
// identifier, so 1.2.3-- gives "-". Build metadata may keep leading zeros, as in 001.
INSTANTIATE_TEST_SUITE_P(
    Grammar, ValidVersion,
    testing::Values(ValidCase{"1.0.0", {1, 0, 0, {}, {}}},
                    ValidCase{"0.0.0", {0, 0, 0, {}, {}}},
                    ValidCase{"10.20.30", {10, 20, 30, {}, {}}},
                    ValidCase{"1.2.3-alpha", {1, 2, 3, {"alpha"}, {}}},
                    ValidCase{"1.2.3-alpha.1.0.x-y", {1, 2, 3, {"alpha", "1", "0", "x-y"}, {}}},
                    ValidCase{"1.2.3-0a.01b", {1, 2, 3, {"0a", "01b"}, {}}},  // not all digits: zeros allowed
                    ValidCase{"1.2.3--", {1, 2, 3, {"-"}, {}}},
                    ValidCase{"1.2.3-rc-1+build-5", {1, 2, 3, {"rc-1"}, {"build-5"}}},
                    ValidCase{"1.2.3+001.sha-5114f85", {1, 2, 3, {}, {"001", "sha-5114f85"}}},
                    ValidCase{"1.0.0-x.7.z.92+exp.sha.5114f85", {1, 0, 0, {"x", "7", "z", "92"}, {"exp", "sha", "5114f85"}}},
                    ValidCase{"18446744073709551615.0.0", {18446744073709551615ull, 0, 0, {}, {}}}));

class InvalidVersion : public testing::TestWithParam<const char*> {};

TEST_P(InvalidVersion, FailsWithTheVersionText) {
    const auto parsed = parse_version(GetParam());
    ASSERT_FALSE(parsed.has_value()) << GetParam();
    EXPECT_EQ(parsed.error().message, "invalid application version");
}

// 18446744073709551616 is one above the largest 64-bit value, so it must be refused and not wrap
// to 0. In 1.0.0-+ the pre-release is empty.
INSTANTIATE_TEST_SUITE_P(Grammar, InvalidVersion,
                         testing::Values("", "1", "1.0", "1.0.0.0", "1..0", ".1.0", "1.0.", "01.0.0", "1.00.0",
                                         "1.0.01", "v1.0.0", " 1.0.0", "1.0.0 ", "1.0.a", "-1.0.0", "1.0.0-",
                                         "1.0.0+", "1.0.0-01", "1.0.0-a..b", "1.0.0-a.", "1.0.0-a_b", "1.0.0+a..b",
                                         "1.0.0+a+b", "1.0.0+a_b", "1.0.0-é", "18446744073709551616.0.0",
                                         "99999999999999999999.0.0", "1.0.0-+"));

TEST(Version, TheBuiltInVersionParses) {
    const auto parsed = parse_version("1.0.0");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->major, 1u);
    EXPECT_TRUE(parsed->pre_release.empty());
    EXPECT_TRUE(parsed->build_metadata.empty());
}

}  // namespace
}  // namespace orv::manifest
