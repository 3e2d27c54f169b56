#include "shell/navigation_scope.hpp"

#include <gtest/gtest.h>

namespace orv::shell {
namespace {

const NavigationScope kScope{{"about"}, {"app.orvan.example", "checkout.stripe.com"}, {"orvan"}};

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
             Case{"http://orvan.localhost/index.html", true},
             Case{"https://orvan.localhost/", false},
             Case{"orvan://elsewhere/", false},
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
    EXPECT_FALSE(keeps(NavigationScope{{}, {""}, {}}, "mailto:a"));
}

TEST(NavigationScope, TwoWindowsShareOnlyWhatBothKeep) {
    const NavigationScope other{{"about", "other"}, {"checkout.stripe.com", "app2.example"}, {}};
    const NavigationScope both = kScope.intersect(other);
    EXPECT_EQ(both, (NavigationScope{{"about"}, {"checkout.stripe.com"}, {}}));
    EXPECT_EQ(other.intersect(kScope), both);
    EXPECT_FALSE(keeps(both, "https://app.orvan.example/"));
    EXPECT_TRUE(keeps(both, "https://checkout.stripe.com/"));
}

// Attacks the standing of documents that a page can put in a frame: only the
// application's hosts and the local origin speak for it; a kept scheme
// (about:) and every opaque origin do not, whatever the frame holds.
TEST(NavigationScope, TrustsOnlyTheApplicationsOwnDocuments) {
    struct Case {
        const char* document;
        bool trusted;
    };
    for (const Case& c : {
             Case{"https://app.orvan.example/dashboard", true},
             Case{"http://app.orvan.example:8080/x", true},
             Case{"https://checkout.stripe.com/pay", true},
             Case{"blob:https://app.orvan.example/uuid", true},
             Case{"orvan://localhost/index.html", true},
             Case{"http://orvan.localhost/index.html", true},
             Case{"https://evil.example/", false},
             Case{"https://sub.app.orvan.example/", false},
             Case{"blob:https://evil.example/uuid", false},
             Case{"about:blank", false},
             Case{"about:srcdoc", false},
             Case{"data:text/html,<script>prompt()</script>", false},
             Case{"ws://app.orvan.example/", false},
             Case{"ftp://app.orvan.example/", false},
             Case{"file:///etc/passwd", false},
             Case{"javascript:prompt()", false},
         }) {
        const auto parsed = url::parse(c.document);
        ASSERT_TRUE(parsed) << c.document;
        EXPECT_EQ(kScope.trusts(*parsed), c.trusted) << c.document;
    }
    EXPECT_FALSE(NavigationScope{}.trusts(*url::parse("https://app.orvan.example/")));
}

// Attacks the drop: only what the engine then puts to the navigation rule is
// given to it; whatever it would run or show unjudged is not.
TEST(Droppable, OnlyAddressesTheNavigationRuleJudges) {
    struct Case {
        const char* address;
        bool droppable;
    };
    for (const Case& c : {
             Case{"https://elsewhere.example/x", true},
             Case{"http://app.orvan.example/", true},
             Case{"mailto:a@b.example", true},
             Case{"tel:+351123", true},
             Case{"file:///home/u/report.csv", true},
             Case{"javascript:alert(1)", false},
             Case{"JavaScript:alert(1)", false},
             Case{"data:text/html,<script>x()</script>", false},
             Case{"blob:https://app.orvan.example/u", false},
             Case{"about:blank", false},
             Case{"orvan://localhost/", false},
             Case{"vbscript:x", false},
             Case{"custom-app://launch", false},
         }) {
        const auto parsed = url::parse(c.address);
        ASSERT_TRUE(parsed) << c.address;
        EXPECT_EQ(droppable(*parsed), c.droppable) << c.address;
    }
}

// Attacks the dialog's title: it names who asks, never more of the address
// than its origin, so a path cannot pose as a trusted name.
TEST(DialogTitle, NamesTheOriginOfTheAskingDocument) {
    struct Case {
        const char* document;
        const char* title;
    };
    for (const Case& c : {
             Case{"https://app.orvan.example/dashboard?q#f", "https://app.orvan.example"},
             Case{"http://127.0.0.1:47623/x", "http://127.0.0.1:47623"},
             Case{"https://evil.example/app.orvan.example/login", "https://evil.example"},
             Case{"blob:https://evil.example/uuid", "https://evil.example"},
             Case{"orvan://localhost/index.html", "orvan://localhost"},
             Case{"data:text/html,Your session expired", "data:"},
             Case{"about:blank", "about:"},
         }) {
        const auto parsed = url::parse(c.document);
        ASSERT_TRUE(parsed) << c.document;
        EXPECT_EQ(dialog_title(*parsed), c.title) << c.document;
    }
}

}  // namespace
}  // namespace orv::shell
