#include "shell/navigation_scope.hpp"

#include <gtest/gtest.h>

namespace orv::shell {
namespace {

const NavigationScope kScope{{"orvan", "about"}, {"app.orvan.example", "checkout.stripe.com"}};

bool keeps(const NavigationScope& scope, std::string_view address) {
    const auto parsed = url::parse(address);
    EXPECT_TRUE(parsed.has_value()) << address;
    return parsed && scope.keeps(*parsed);
}

TEST(NavigationScope, KeepsSchemesHostsAndBlobsByTheirOrigin) {
    struct Case {
        const char* address;
        bool kept;
    };
    for (const Case& c : {
             Case{"orvan://localhost/index.html", true},
             Case{"about:blank", true},
             Case{"https://app.orvan.example/dashboard", true},
             Case{"ws://app.orvan.example:9/socket", true},  // a kept host, whatever the scheme
             Case{"https://checkout.stripe.com/c/pay", true},
             Case{"blob:https://app.orvan.example/uuid", true},
             Case{"blob:https://evil.example/uuid", false},
             Case{"blob:about:blank", false},  // the scheme of what it holds does not carry over
             Case{"blob:orvan://localhost/uuid", false},
             Case{"data:text/html,hi", false},
             Case{"https://sub.app.orvan.example/", false},
             Case{"mailto:someone@app.orvan.example", false},
             Case{"orvan-stopped:", false},
             Case{"ORVAN://localhost/", true},  // schemes are lower-cased by the parser
         }) {
        EXPECT_EQ(keeps(kScope, c.address), c.kept) << c.address;
    }
}

TEST(NavigationScope, AnEmptyScopeKeepsNothingNotEvenAddressesWithoutAHost) {
    for (const char* address : {"about:blank", "mailto:a", "https://app.orvan.example/", "data:,x", "blob:x"}) {
        EXPECT_FALSE(keeps(NavigationScope{}, address)) << address;
    }
    // An empty host in the list never matches addresses that have none.
    EXPECT_FALSE(keeps(NavigationScope{{}, {""}}, "mailto:a"));
}

TEST(NavigationScope, TwoWindowsShareOnlyWhatBothKeep) {
    const NavigationScope other{{"about", "other"}, {"checkout.stripe.com", "app2.example"}};
    const NavigationScope both = kScope.intersect(other);
    EXPECT_EQ(both, (NavigationScope{{"about"}, {"checkout.stripe.com"}}));
    EXPECT_EQ(other.intersect(kScope), both);
    EXPECT_FALSE(keeps(both, "https://app.orvan.example/"));
    EXPECT_TRUE(keeps(both, "https://checkout.stripe.com/"));
}

}  // namespace
}  // namespace orv::shell
