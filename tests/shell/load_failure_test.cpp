#include "shell/load_failure.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/recovery.hpp"

namespace orv::shell {
namespace {

using namespace std::chrono_literals;

NavigationScope app_scope() {
    NavigationScope scope;
    scope.schemes = {"orvan", "about", "data", "blob"};
    scope.hosts = {"app.orvan.example", "checkout.stripe.com"};
    scope.local_schemes = {"orvan"};
    return scope;
}

url::Url parsed(const char* text) {
    auto address = url::parse(text);
    EXPECT_TRUE(address) << text;
    return address ? *address : *url::parse("about:blank");
}

// Attacks the line between the program's failures and the engine's: only the
// window's own web hosts count, whatever the port or the path; a foreign
// host, a near miss of a kept host, a kept scheme without a host (about:,
// data:), the local origin and a mail address do not.
TEST(LoadFailure, OnlyTheWindowsOwnWebHostsCount) {
    const NavigationScope scope = app_scope();
    const struct {
        const char* address;
        bool counts;
    } cases[] = {
        {"https://app.orvan.example/dashboard", true},
        {"http://app.orvan.example:8080/x?y#z", true},
        {"https://checkout.stripe.com/c/pay", true},
        {"https://elsewhere.example/", false},
        {"https://www.app.orvan.example/", false},
        {"https://orvan.example/", false},
        {"about:blank", false},
        {"data:text/html,x", false},
        {"orvan://localhost/index.html", false},
        {"ftp://app.orvan.example/", false},
        {"mailto:someone@app.orvan.example", false},
    };
    for (const auto& c : cases) EXPECT_EQ(answers_load_failure(scope, parsed(c.address)), c.counts) << c.address;
    // A window without a rule of its own has no hosts: the engine's pages.
    EXPECT_FALSE(answers_load_failure(NavigationScope{}, parsed("https://app.orvan.example/")));
}

// Attacks the schedule the way a server that stays down does: the pauses
// double up to the minute and stay there however long it lasts; a success
// starts them over.
TEST(LoadFailure, RetriesBackOffToAMinuteAndStartOverAfterASuccess) {
    RetrySchedule schedule;
    std::vector<std::chrono::seconds> pauses;
    for (int i = 0; i < 8; ++i) pauses.push_back(schedule.next());
    EXPECT_EQ(pauses, (std::vector<std::chrono::seconds>{2s, 4s, 8s, 16s, 32s, 60s, 60s, 60s}));
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(schedule.next(), 60s);
    schedule.succeeded();
    EXPECT_EQ(schedule.next(), 2s);
    EXPECT_EQ(schedule.next(), 4s);
}

TEST(LoadFailure, ThePagesSpeakTheUsersLanguageElseEnglish) {
    using L = PageLanguage;
    const struct {
        std::vector<std::string> preferred;
        PageLanguage language;
    } cases[] = {
        {{"pt_PT.UTF-8", "pt_PT", "pt", "C.UTF-8", "C"}, L::Portuguese},  // as GLib lists LANGUAGE=pt_PT
        {{"pt-BR"}, L::Portuguese},                                          // as Windows names it
        {{"PT"}, L::Portuguese},
        {{"en_GB.UTF-8", "en_GB", "en", "C"}, L::English},
        {{"de_DE.UTF-8", "de", "pt_PT", "en"}, L::Portuguese},               // the first the pages speak
        {{"fr_FR", "en_US", "pt"}, L::English},
        {{"de_DE", "C"}, L::English},
        {{"ptx", "pl"}, L::English},                                         // not Portuguese by its first letters
        {{}, L::English},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(page_language(c.preferred), c.language) << (c.preferred.empty() ? "" : c.preferred.front());
    }
}

// Attacks the page with an address that tries to leave the text and the
// attribute it is written into: it comes out as text, the button is still a
// plain link to it, and the page carries no script and allows none.
TEST(LoadFailure, ThePageWritesTheAddressEscapedAndRunsNoScript) {
    const std::string hostile = R"(https://app.orvan.example/x?a="><script>alert(1)</script>&b='c'<img onerror=x>)";
    for (const PageLanguage language : {PageLanguage::English, PageLanguage::Portuguese}) {
        for (const LoadFailure why : {LoadFailure::Refused, LoadFailure::Reset, LoadFailure::NameNotResolved,
                                      LoadFailure::Offline, LoadFailure::SecureConnection, LoadFailure::TimedOut}) {
            const std::string page = load_failure_page_html(hostile, why, language);
            EXPECT_EQ(page.find("<script"), std::string::npos);
            EXPECT_EQ(page.find("<img"), std::string::npos);
            EXPECT_NE(page.find("content=\"default-src 'none'; style-src 'unsafe-inline'\""), std::string::npos);
            const std::string escaped =
                "https://app.orvan.example/x?a=&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;&amp;b=&#39;c&#39;"
                "&lt;img onerror=x&gt;";
            EXPECT_NE(page.find("<span>" + escaped + "</span>"), std::string::npos) << page;
            EXPECT_NE(page.find("id=\"retry\" href=\"" + escaped + "\""), std::string::npos) << page;
            EXPECT_NE(page.find("prefers-color-scheme: dark"), std::string::npos);
        }
    }
}

TEST(LoadFailure, ThePageSaysWhatHappenedInTheUsersLanguage) {
    const char* address = "https://app.orvan.example/dashboard";
    const struct {
        LoadFailure why;
        PageLanguage language;
        const char* says;
    } cases[] = {
        {LoadFailure::Refused, PageLanguage::English, "The server refused the connection."},
        {LoadFailure::Reset, PageLanguage::English, "The connection to the server was lost"},
        {LoadFailure::NameNotResolved, PageLanguage::English, "name could not be found"},
        {LoadFailure::Offline, PageLanguage::English, "not connected to the network"},
        {LoadFailure::SecureConnection, PageLanguage::English, "A secure connection"},
        {LoadFailure::TimedOut, PageLanguage::English, "did not answer in time"},
        {LoadFailure::Refused, PageLanguage::Portuguese, "O servidor recusou a liga\u00e7\u00e3o."},
        {LoadFailure::NameNotResolved, PageLanguage::Portuguese, "encontrar o nome do servidor"},
        {LoadFailure::Offline, PageLanguage::Portuguese, "n\u00e3o est\u00e1 ligado \u00e0 rede"},
        {LoadFailure::TimedOut, PageLanguage::Portuguese, "n\u00e3o respondeu a tempo"},
    };
    for (const auto& c : cases) {
        const std::string page = load_failure_page_html(address, c.why, c.language);
        EXPECT_NE(page.find(c.says), std::string::npos) << c.says;
        const bool pt = c.language == PageLanguage::Portuguese;
        EXPECT_NE(page.find(pt ? "<html lang=\"pt\">" : "<html lang=\"en\">"), std::string::npos);
        EXPECT_NE(page.find(pt ? ">Tentar de novo</a>" : ">Retry</a>"), std::string::npos);
        EXPECT_NE(page.find(pt ? "Endere\u00e7o: <span>" : "Address: <span>"), std::string::npos);
    }
    // One pattern for both of the program's pages: the recovery page keeps its own words.
    const std::string recovery = recovery_page_html(address);
    EXPECT_NE(recovery.find(">Reload</a>"), std::string::npos);
    EXPECT_EQ(recovery.find("Address:"), std::string::npos);
    EXPECT_NE(recovery.find("prefers-color-scheme: dark"), std::string::npos);
}

}  // namespace
}  // namespace orv::shell
