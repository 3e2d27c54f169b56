/*
 * Checks how one configured URL text becomes two addresses. The origin keeps whatever path, query
 * and fragment the text had, while the start address is "/dashboard" resolved against that origin.
 * Texts that parse run through the table; separate tests cover texts that fail, whose message
 * joins a set prefix to the parser's reason, and an origin that has no path to resolve against.
 */
#include "lib/start_address.hpp"

#include <gtest/gtest.h>

namespace orv::lib {
namespace {

struct Case {
    const char* orvan_url;
    const char* origin_href;
    const char* start_href;
};

class StartAddressTest : public ::testing::TestWithParam<Case> {};

TEST_P(StartAddressTest, ResolvesDashboardAtTheRootOfTheHost) {
    const Case& c = GetParam();
    auto addresses = start_addresses(c.orvan_url);
    ASSERT_TRUE(addresses.has_value()) << c.orvan_url;
    EXPECT_EQ(addresses->app_origin.href(), c.origin_href);
    EXPECT_EQ(addresses->start_address.href(), c.start_href);
}

INSTANTIATE_TEST_SUITE_P(
    Origins, StartAddressTest,
    ::testing::Values(
        Case{"https://app.orvan.example", "https://app.orvan.example/", "https://app.orvan.example/dashboard"},
        // Scheme and host are lower-cased and the default port dropped.
        Case{"HTTPS://App.Orvan.Example:443", "https://app.orvan.example/", "https://app.orvan.example/dashboard"},
        // A port stays; a path of its own is replaced.
        Case{"https://app.orvan.example:8443/app/v2/", "https://app.orvan.example:8443/app/v2/",
             "https://app.orvan.example:8443/dashboard"},
        // Query and fragment are dropped.
        Case{"http://127.0.0.1:4000/?next=1#top", "http://127.0.0.1:4000/?next=1#top",
             "http://127.0.0.1:4000/dashboard"}));

TEST(StartAddress, NotAFullUrlIsAnError) {
    // None of these has a scheme, so they are relative references; the empty text gets the same
    // message, not one of its own.
    for (const char* text : {"app.orvan.example", "", "/dashboard", "//app.orvan.example"}) {
        auto addresses = start_addresses(text);
        ASSERT_FALSE(addresses.has_value()) << text;
        EXPECT_EQ(addresses.error().message, "ORVAN_URL must be a full URL: relative URL without a base") << text;
    }
}

TEST(StartAddress, AnUnparsableHostNamesTheParsersReason) {
    auto addresses = start_addresses("https://exa mple.com");
    ASSERT_FALSE(addresses.has_value());
    EXPECT_TRUE(addresses.error().message.starts_with("ORVAN_URL must be a full URL: "));
    // The prefix alone is not enough: some reason must follow, though its wording is left to the
    // parser.
    EXPECT_GT(addresses.error().message.size(), std::string_view("ORVAN_URL must be a full URL: ").size());
}

TEST(StartAddress, AnOriginThatCannotTakeAPathOpensOnItself) {
    // A URL with an opaque path cannot resolve "/dashboard": the origin itself is used.
    auto addresses = start_addresses("mailto:team@orvan.example");
    ASSERT_TRUE(addresses.has_value());
    EXPECT_EQ(addresses->start_address.href(), "mailto:team@orvan.example");
}

}  // namespace
}  // namespace orv::lib
