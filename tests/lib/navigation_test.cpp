#include "lib/navigation.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/url_testing.hpp"

namespace orv::lib {
namespace {

using ::testing::ElementsAre;
using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;

class RecordingOpener : public desktop::ExternalOpener {
public:
    Result<> open_external(std::string_view target, std::optional<std::string_view> program) override {
        opened.emplace_back(target);
        if (program) programs.emplace_back(*program);
        if (refuse) return fail("no handler");
        return {};
    }
    std::vector<std::string> opened;
    std::vector<std::string> programs;
    bool refuse = false;
};

using testing_support::must_parse;

struct Case {
    const char* target;
    bool allowed;
    const char* opened;  // what reaches the opener, or nullptr for nothing
};

class NavigationTest : public ::testing::TestWithParam<Case> {
protected:
    RecordingOpener opener;
    NavigationRule rule{must_parse("https://app.orvan.example"), "orvan", [this] { return &opener; }};
};

TEST_P(NavigationTest, DecidesAndHandsOn) {
    const Case& c = GetParam();
    EXPECT_EQ(rule(must_parse(c.target)), c.allowed) << c.target;
    if (c.opened) {
        EXPECT_THAT(opener.opened, ElementsAre(c.opened)) << c.target;
    } else {
        EXPECT_THAT(opener.opened, IsEmpty()) << c.target;
    }
    EXPECT_THAT(opener.programs, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    AppHost, NavigationTest,
    ::testing::Values(
        Case{"https://app.orvan.example/dashboard", true, nullptr},
        Case{"https://app.orvan.example/other/path?q=1#frag", true, nullptr},
        Case{"https://app.orvan.example:8443/x", true, nullptr},
        Case{"http://app.orvan.example/", true, nullptr},
        // The parser lower-cases the host before the rule sees it.
        Case{"https://APP.Orvan.EXAMPLE/Dash", true, nullptr},
        // A backslash ends the host in a special URL: the host is the app's.
        Case{"https://app.orvan.example\\@evil.example/", true, nullptr}));

INSTANTIATE_TEST_SUITE_P(
    KeptSchemes, NavigationTest,
    ::testing::Values(Case{"about:blank", true, nullptr}, Case{"orvan://localhost/index.html", true, nullptr}));

// A blob: document belongs to the origin that made it, and any frame can make
// one: only the kept hosts' own blobs may be the window's page. A top-level
// data: document has no origin of its own to judge. Neither is anyone's to open.
INSTANTIATE_TEST_SUITE_P(
    BlobAndData, NavigationTest,
    ::testing::Values(Case{"blob:https://app.orvan.example/1b4c-uuid", true, nullptr},
                      Case{"blob:http://app.orvan.example:8080/1b4c-uuid", true, nullptr},
                      Case{"blob:https://checkout.stripe.com/1b4c-uuid", true, nullptr},
                      Case{"blob:https://evil.example/1b4c-uuid", false, nullptr},
                      Case{"blob:https://sub.app.orvan.example/1b4c-uuid", false, nullptr},
                      // Origins that are opaque, whatever host they name.
                      Case{"blob:file://app.orvan.example/1b4c-uuid", false, nullptr},
                      Case{"blob:ftp://app.orvan.example/1b4c-uuid", false, nullptr},
                      Case{"blob:orvan://localhost/1b4c-uuid", false, nullptr},
                      Case{"blob:not a url", false, nullptr},
                      Case{"blob:app.orvan.example", false, nullptr},
                      Case{"data:text/html,<p>hi</p>", false, nullptr},
                      Case{"data:text/html;base64,PHA+aGk8L3A+", false, nullptr}));

INSTANTIATE_TEST_SUITE_P(
    FixedHosts, NavigationTest,
    ::testing::Values(Case{"https://checkout.stripe.com/c/pay/cs_test_a1", true, nullptr},
                      Case{"https://billing.stripe.com/p/session/test_x", true, nullptr},
                      Case{"https://accounts.google.com/o/oauth2/v2/auth?client_id=1", true, nullptr},
                      Case{"http://checkout.stripe.com/", true, nullptr},
                      Case{"https://dashboard.stripe.com/", false, "https://dashboard.stripe.com/"},
                      Case{"https://stripe.com/", false, "https://stripe.com/"},
                      Case{"https://mail.google.com/", false, "https://mail.google.com/"}));

INSTANTIATE_TEST_SUITE_P(
    OpenedOutside, NavigationTest,
    ::testing::Values(
        Case{"https://example.com/page?x=1#y", false, "https://example.com/page?x=1#y"},
        Case{"http://example.com", false, "http://example.com/"},
        // One label more or less is another host.
        Case{"https://sub.app.orvan.example/", false, "https://sub.app.orvan.example/"},
        Case{"https://orvan.example/", false, "https://orvan.example/"},
        Case{"https://xapp.orvan.example/", false, "https://xapp.orvan.example/"},
        // A trailing dot names another origin to the engine: not ours.
        Case{"https://app.orvan.example./", false, "https://app.orvan.example./"},
        // Forms that fool naive code: the real host is the one after "@",
        // and a fragment cannot carry a host.
        Case{"https://app.orvan.example@evil.example/", false, "https://app.orvan.example@evil.example/"},
        Case{"https://evil.example#@app.orvan.example", false, "https://evil.example/#@app.orvan.example"},
        Case{"https://evil.example?.app.orvan.example", false, "https://evil.example/?.app.orvan.example"},
        // An IDN that only looks like the app's host.
        Case{"https://\xC3\xA1pp.orvan.example/", false, "https://xn--pp-lia.orvan.example/"},
        Case{"mailto:team@orvan.example?subject=Hi", false, "mailto:team@orvan.example?subject=Hi"},
        Case{"tel:+351210000000", false, "tel:+351210000000"}));

INSTANTIATE_TEST_SUITE_P(
    NeitherKeptNorOpened, NavigationTest,
    ::testing::Values(Case{"file:///etc/passwd", false, nullptr}, Case{"ftp://app.orvan.example.net/", false, nullptr},
                      Case{"ssh://example.com/", false, nullptr}, Case{"javascript:alert(1)", false, nullptr},
                      Case{"customapp://open?x", false, nullptr}));

TEST(Navigation, IpHostsCompareInTheirSerialisedForm) {
    RecordingOpener opener;
    const NavigationRule rule(must_parse("http://127.0.0.1:4000"), "orvan", [&] { return &opener; });
    // Every IPv4 number form serialises to the same dotted quad.
    for (const char* target : {"http://127.0.0.1:4000/a", "http://0x7f.1/b", "http://2130706433/c", "http://0177.0.0.1/d"}) {
        EXPECT_TRUE(rule(must_parse(target))) << target;
    }
    EXPECT_FALSE(rule(must_parse("http://127.0.0.2/")));
    EXPECT_THAT(opener.opened, ElementsAre("http://127.0.0.2/"));
}

TEST(Navigation, IpV6HostMatchesItsCompressedForm) {
    RecordingOpener opener;
    const NavigationRule rule(must_parse("https://[::1]:8443"), "orvan", [&] { return &opener; });
    EXPECT_TRUE(rule(must_parse("https://[0:0:0:0:0:0:0:1]/x")));
    EXPECT_FALSE(rule(must_parse("https://[::2]/")));
}

TEST(Navigation, AFailingOpenerStillCancels) {
    RecordingOpener opener;
    opener.refuse = true;
    const NavigationRule rule(must_parse("https://app.orvan.example"), "orvan", [&] { return &opener; });
    EXPECT_FALSE(rule(must_parse("https://example.com/")));
    EXPECT_THAT(opener.opened, ElementsAre("https://example.com/"));
}

TEST(Navigation, NoOpenerCancelsWithoutCrashing) {
    const NavigationRule rule(must_parse("https://app.orvan.example"), "orvan", [] { return nullptr; });
    EXPECT_FALSE(rule(must_parse("https://example.com/")));
    EXPECT_TRUE(rule(must_parse("https://app.orvan.example/x")));
}

TEST(Navigation, TheLocalSchemeIsTheOneGiven) {
    RecordingOpener opener;
    const NavigationRule rule(must_parse("https://app.orvan.example"), "other", [&] { return &opener; });
    EXPECT_FALSE(rule(must_parse("orvan://localhost/")));
    EXPECT_TRUE(rule(must_parse("other://localhost/")));
    EXPECT_TRUE(rule(must_parse("http://other.localhost/")));
    EXPECT_FALSE(rule(must_parse("http://orvan.localhost/")));
    EXPECT_THAT(opener.opened, ElementsAre("http://orvan.localhost/"));
}

// Attacks the local origin's standing on Windows, where the engine serves it
// as a filtered host: it stays in the window in the form each engine serves it,
// and no other form of it (another port, a prefix, a plain "localhost") does.
TEST(Navigation, TheLocalOriginStaysInTheWindowInEitherEnginesForm) {
    struct Case {
        const char* target;
        bool kept;
        const char* opened;  // handed to the opener, or null
    };
    for (const Case& c : {
             Case{"orvan://localhost/index.html", true, nullptr},
             Case{"http://orvan.localhost/index.html?x#y", true, nullptr},
             Case{"http://ORVAN.localhost/", true, nullptr},
             Case{"https://orvan.localhost/", false, "https://orvan.localhost/"},
             Case{"http://orvan.localhost:8080/", false, "http://orvan.localhost:8080/"},
             Case{"http://evil.orvan.localhost/", false, "http://evil.orvan.localhost/"},
             Case{"http://localhost/", false, "http://localhost/"},
             Case{"orvan://elsewhere/", false, nullptr},
             Case{"ws://orvan.localhost/", false, nullptr},
         }) {
        RecordingOpener opener;
        const NavigationRule rule(must_parse("https://app.orvan.example"), "orvan", [&] { return &opener; });
        EXPECT_EQ(rule(must_parse(c.target)), c.kept) << c.target;
        if (c.opened) {
            EXPECT_THAT(opener.opened, ElementsAre(c.opened)) << c.target;
        } else {
            EXPECT_THAT(opener.opened, IsEmpty()) << c.target;
        }
    }
}

// The scope is a promise the rule must honour both ways: it is what the shell
// applies where the rule cannot be asked (in the web process, at commit, in the
// page bridge), so for every address the two must agree. The app's host is
// listed in the form the rule compares (lower-case, punycode, serialised IP).
TEST(Navigation, TheScopeIsExactlyWhatTheRuleKeeps) {
    const struct {
        const char* origin;
        const char* app_host;
        const char* neighbour;  // a near miss the rule refuses
    } cases[] = {
        {"https://app.orvan.example", "app.orvan.example", "https://sub.app.orvan.example/"},
        {"https://APP.Orvan.Example:8443", "app.orvan.example", "https://orvan.example/"},
        {"https://\xC3\xA1pp.orvan.example", "xn--pp-lia.orvan.example", "https://app.orvan.example/"},
        {"http://0x7f.1:4000", "127.0.0.1", "http://127.0.0.2:4000/"},
        {"https://[0:0:0:0:0:0:0:1]", "[::1]", "https://[::2]/"},
    };
    for (const auto& c : cases) {
        RecordingOpener opener;
        const NavigationRule rule(must_parse(c.origin), "orvan", [&] { return &opener; });
        std::vector<std::string> expected{c.app_host};
        expected.insert(expected.end(), kFixedHosts.begin(), kFixedHosts.end());
        EXPECT_EQ(rule.scope().hosts, expected) << c.origin;
        EXPECT_THAT(rule.scope().schemes, ElementsAre("about")) << c.origin;
        EXPECT_THAT(rule.scope().local_schemes, ElementsAre("orvan")) << c.origin;

        std::vector<std::string> targets = {c.neighbour, "about:blank", "orvan://localhost/", "data:,x",
                                            "mailto:a@b.example", "file:///etc/passwd", "blob:https://evil.example/u",
                                            "http://orvan.localhost/index.html", "https://orvan.localhost/",
                                            "http://orvan.localhost:8080/", "orvan://elsewhere/"};
        for (const std::string& host : rule.scope().hosts) {
            for (const char* scheme : {"http://", "https://", "blob:https://", "ws://"}) {
                targets.push_back(scheme + host + "/any/path?q=1");
            }
        }
        for (const std::string& target : targets) {
            const url::Url address = must_parse(target);
            const std::size_t opened_before = opener.opened.size();
            EXPECT_EQ(rule(address), rule.scope().keeps(address)) << c.origin << " " << target;
            if (rule.scope().keeps(address)) {
                EXPECT_EQ(opener.opened.size(), opened_before) << "a kept address was opened outside: " << target;
            }
        }
        EXPECT_FALSE(rule.scope().keeps(must_parse(c.neighbour))) << c.origin;
    }
}

}  // namespace
}  // namespace orv::lib
