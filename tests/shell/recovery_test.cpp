#include "shell/recovery.hpp"

#include <gtest/gtest.h>

namespace orv::shell {
namespace {

using namespace std::chrono_literals;
using Clock = RecoveryBudget::Clock;

// Attacks the budget the way a page that kills its engine on load would:
// recoveries as fast as they can come, then at the edges of the minute.
TEST(RecoveryBudget, ThreeAMinuteOverASlidingMinute) {
    RecoveryBudget budget;
    const Clock::time_point t0{};
    EXPECT_TRUE(budget.take(t0));
    EXPECT_TRUE(budget.take(t0 + 1s));
    EXPECT_TRUE(budget.take(t0 + 2s));
    EXPECT_FALSE(budget.take(t0 + 3s));
    EXPECT_FALSE(budget.take(t0 + 59s));  // refusals are not counted, but the minute is not over
    EXPECT_TRUE(budget.take(t0 + 60s));   // the first has left the minute
    EXPECT_FALSE(budget.take(t0 + 60s + 500ms));
    EXPECT_TRUE(budget.take(t0 + 61s));
    EXPECT_FALSE(budget.take(t0 + 61s));
}

TEST(RecoveryBudget, AQuietHourGivesAFreshBudget) {
    RecoveryBudget budget;
    const Clock::time_point t0{};
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(budget.take(t0));
    EXPECT_FALSE(budget.take(t0 + 10s));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(budget.take(t0 + 1h)) << i;
    EXPECT_FALSE(budget.take(t0 + 1h));
}

// Attacks the page with an address that tries to leave the attribute it is
// written into: it must come out as text, with the button still a link.
TEST(RecoveryPage, TheAddressCannotBreakOutOfTheButton) {
    const std::string page = recovery_page_html(R"(https://app.example/x?a="><script>alert(1)</script>&b='c')");
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    const std::string href =
        R"(href="https://app.example/x?a=&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;&amp;b=&#39;c&#39;")";
    EXPECT_NE(page.find(href), std::string::npos) << page;
    EXPECT_NE(page.find(">Reload</a>"), std::string::npos);
    EXPECT_NE(page.find("This page stopped working"), std::string::npos);
}

}  // namespace
}  // namespace orv::shell
