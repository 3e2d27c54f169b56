/*
 * Exercises the decision an AccessControl makes about one page request: drop it, reject it with a
 * text, or dispatch it to a service or an application command. Most tests build a Checker from
 * permission tables, call decide with a RequestOrigin and read the Decision; others test
 * split_command, classify_origin, glob_match and UrlPattern on their own. For service commands the
 * cases fix an order: the bridge key comes first, then the tables, and only then the question
 * whether the service and the command exist. Checker also collects the report lines, so a test can
 * tell a dropped request from an answered one.
 */
#include "shell/access_check.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "shell/bridge_names.hpp"

namespace orv::shell {
namespace {

// The schemes passed to classify_origin as served by the shell. An origin can be local only
// through a scheme in this list, so a page on another scheme's localhost name stays remote.
constexpr std::array<std::string_view, 1> kServed = {kLocalScheme};

// A page that does not parse fails the test but still gives a remote origin, one without a URL.
// EXPECT is used because gtest's ASSERT macros return without a value and so cannot stand in a
// function that returns one.
RequestOrigin remote_at(std::string_view page) {
    auto parsed = url::parse(page);
    EXPECT_TRUE(parsed.has_value()) << page;
    return RequestOrigin::remote(parsed ? std::optional<url::Url>(std::move(*parsed)) : std::nullopt);
}

UrlPattern pattern(std::string_view text) {
    auto parsed = UrlPattern::parse(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return std::move(*parsed);
}

// By default a grant covers every window and webview, because "*" matches any label. Passing an
// empty list is different: it matches nothing, as the glob cases below show. The last member, the
// scope, starts unset.
Grant grant(ExecutionContext context, std::vector<std::string> windows = {"*"},
            std::vector<std::string> webviews = {"*"}) {
    return Grant{std::move(context), std::move(windows), std::move(webviews), std::nullopt};
}

// Gives the same key on each call, with bytes 0x30, 0x31 and so on. Checker relies on this: it
// hands one copy to the control and sends the text of another with its requests.
BridgeKey test_key() {
    std::array<std::uint8_t, BridgeKey::kBytes> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0x30 + i);
    return BridgeKey::from_bytes(bytes);
}

// The services the shell registers, as the program sees them.
CommandDirectory directory(bool with_app_command = false) {
    CommandDirectory out;
    out.add_service("window", {"set_title", "start_dragging", "internal_toggle_maximize"});
    out.add_service("opener", {"open_url", "open_path", "reveal_item_in_dir"});
    out.add_service("window-state", {"filename", "restore_state", "save_window_state"});
    out.add_service(std::string(kChannelService), {std::string(kChannelFetchCommandName)});
    if (with_app_command) out.add_app_command("greet");
    return out;
}

// An AccessControl together with the key it expects and the lines it reports. The report callback
// captures this, so a Checker must stay where it was built: in a copied or moved one the callback
// would still write to the old object. The empty last option is the clock, which only the flood
// test replaces.
struct Checker {
    explicit Checker(PermissionTables tables = {}, bool with_app_command = false, bool app_has_list = false)
        : control(std::move(tables), directory(with_app_command), test_key(),
                  AccessControl::Options{app_has_list, [this](std::string_view line) { lines.emplace_back(line); }, {}}) {}

    // Sends the right key each time, so a Drop is not expected from here; tests of the key build
    // their Request by hand.
    Decision decide(std::string_view command, const RequestOrigin& origin, std::string_view window = "main",
                    std::string_view webview = "main") {
        return control.decide(Request{command, window, webview, key}, origin);
    }

    // Declared before control because members are built in this order and destroyed in reverse:
    // the callback held by control appends here, so this vector has to exist for as long as
    // control does.
    std::vector<std::string> lines;
    std::string key = test_key().text();
    AccessControl control;
};

void expect_rejected(const Decision& d, std::string_view text) {
    EXPECT_EQ(d.kind, Decision::Kind::Reject);
    EXPECT_EQ(d.message, text);
}

void expect_dispatched(const Decision& d, std::string_view service, std::string_view command) {
    // Prints the message on a mismatch, since a rejection's text tells which check stopped the
    // request.
    EXPECT_EQ(d.kind, Decision::Kind::Dispatch) << d.message;
    EXPECT_EQ(d.service, service);
    EXPECT_EQ(d.command, command);
}

// --- the program's outcomes: empty tables ----------------------------------

struct OutcomeCase {
    // Becomes the last part of the gtest name, so it must be unique in the list and cannot hold
    // the colon or bar of a command text.
    const char* name;
    std::string command;
    Decision::Kind kind;
    std::string from_local;   // rejection text, or the service for a dispatch
    std::string from_remote;
};

class ProgramOutcomes : public testing::TestWithParam<OutcomeCase> {};

// Sends one command from both origins against empty tables. The two answers share a kind but may
// differ in text: a dispatch is compared by its service, anything else by its message.
TEST_P(ProgramOutcomes, FromTheLocalOriginAndTheRemoteApplication) {
    const auto& c = GetParam();
    Checker checker;
    const Decision local = checker.decide(c.command, RequestOrigin::local());
    const Decision remote = checker.decide(c.command, remote_at("https://app.orvan.example/dashboard"));
    for (const auto& [decision, expected] : {std::pair{&local, c.from_local}, std::pair{&remote, c.from_remote}}) {
        EXPECT_EQ(decision->kind, c.kind);
        const std::string& actual = c.kind == Decision::Kind::Dispatch ? decision->service : decision->message;
        EXPECT_EQ(actual, expected);
    }
    // Rejecting and dispatching leave the report empty; the lines are for dropped requests.
    EXPECT_TRUE(checker.lines.empty());
}

// With no grants, an unregistered service gets the same text as a registered one, so the answer
// does not tell them apart. Application commands differ by origin: a local "greet" passes the
// tables and fails the lookup with "not found", while a remote one is already stopped by the
// tables. The empty command leaves two spaces in its message because nothing stands between them.
// Channel fetch is let through only as an exact text; with "|x" added it needs a grant like the
// others.
INSTANTIATE_TEST_SUITE_P(
    EmptyTables, ProgramOutcomes,
    testing::Values(
        OutcomeCase{"registered_service", "plugin:window|set_title", Decision::Kind::Reject,
                    "Command plugin:window|set_title not allowed by ACL",
                    "Command plugin:window|set_title not allowed by ACL"},
        OutcomeCase{"opener_open_url", "plugin:opener|open_url", Decision::Kind::Reject,
                    "Command plugin:opener|open_url not allowed by ACL",
                    "Command plugin:opener|open_url not allowed by ACL"},
        OutcomeCase{"unregistered_service", "plugin:nosuch|run", Decision::Kind::Reject,
                    "Command plugin:nosuch|run not allowed by ACL", "Command plugin:nosuch|run not allowed by ACL"},
        OutcomeCase{"channel_fetch", std::string(kChannelFetchCommand), Decision::Kind::Dispatch,
                    std::string(kChannelService), std::string(kChannelService)},
        OutcomeCase{"application_command", "greet", Decision::Kind::Reject, "Command greet not found",
                    "Command greet not allowed by ACL"},
        OutcomeCase{"empty_command", "", Decision::Kind::Reject, "Command  not found", "Command  not allowed by ACL"},
        OutcomeCase{"plugin_without_bar", "plugin:opener", Decision::Kind::Reject,
                    "Command plugin:opener not allowed by ACL", "Command plugin:opener not allowed by ACL"},
        OutcomeCase{"extra_segment", "plugin:opener|open_url|extra", Decision::Kind::Reject,
                    "Command plugin:opener|open_url|extra not allowed by ACL",
                    "Command plugin:opener|open_url|extra not allowed by ACL"},
        OutcomeCase{"channel_fetch_with_suffix", std::string(kChannelFetchCommand) + "|x", Decision::Kind::Reject,
                    "Command " + std::string(kChannelFetchCommand) + "|x not allowed by ACL",
                    "Command " + std::string(kChannelFetchCommand) + "|x not allowed by ACL"}),
    [](const auto& info) { return std::string(info.param.name); });

// Uses the least favourable origin, a remote page without a URL, and labels that occur nowhere
// else. The dispatch still succeeds, and its grants are empty because no table entry let it
// through.
TEST(ChannelFetch, ReachesTheChannelServiceWithoutGrants) {
    Checker checker;
    const Decision d = checker.decide(kChannelFetchCommand, RequestOrigin::remote(std::nullopt), "any", "any");
    expect_dispatched(d, kChannelService, "fetch");
    EXPECT_TRUE(d.grants.empty());
}

// Channel fetch skips the tables but not the service lookup. With an empty directory it is
// therefore rejected with the text for an unknown service, not with the ACL text.
TEST(ChannelFetch, WithoutTheChannelServiceRegisteredNamesTheMissingService) {
    AccessControl control({}, CommandDirectory{}, test_key(), {false, [](std::string_view) {}, {}});
    const Decision d =
        control.decide(Request{kChannelFetchCommand, "main", "main", test_key().text()}, RequestOrigin::local());
    expect_rejected(d, "plugin " + std::string(kChannelService) + " not found");
}

// --- the bridge key ---------------------------------------------------------

TEST(BridgeKeyCheck, RequestsWithoutTheRightKeyAreDroppedWithOneLineThatNamesNoKey) {
    const std::string right = test_key().text();
    // Has the right length, so it must be refused for its content.
    const std::string wrong = std::string(right.size(), 'f');
    struct Case {
        const char* name;
        std::optional<std::string> key;
    };
    // The command is channel fetch, which needs no grant, so a Drop can come only from the key.
    // "prefix" and "longer" show that the whole text has to be equal: a comparison that stopped at
    // the shorter length would accept them.
    for (const Case& c : {Case{"missing", std::nullopt}, Case{"wrong", wrong}, Case{"empty", ""},
                          Case{"prefix", right.substr(0, right.size() - 1)}, Case{"longer", right + "0"}}) {
        // Each case needs its own control, because dropped requests that follow closely are
        // collapsed: with a shared one, the later cases would read the line of the first.
        Checker checker;
        const std::optional<std::string_view> key =
            c.key ? std::optional<std::string_view>(*c.key) : std::optional<std::string_view>{};
        const Decision d = checker.control.decide(Request{kChannelFetchCommand, "main", "main", key},
                                                  RequestOrigin::local());
        EXPECT_EQ(d.kind, Decision::Kind::Drop) << c.name;
        ASSERT_EQ(checker.lines.size(), 1u) << c.name;
        // Looks for the first eight characters only, so a shortened key in the line would be
        // caught as well.
        EXPECT_EQ(checker.lines[0].find(right.substr(0, 8)), std::string::npos) << c.name;
        // The empty key is left out because find("") returns 0 and not npos, which would fail the
        // check for any line.
        if (c.key && !c.key->empty()) {
            EXPECT_EQ(checker.lines[0].find(*c.key), std::string::npos) << c.name;
        }
        EXPECT_EQ(checker.lines[0].find('\n'), std::string::npos) << c.name;
    }
}

// A document the window does not keep as its page (a foreign one that reached
// it anyway) is answered nothing, even with the key, and its requests are
// counted apart from key-less ones.
TEST(BridgeKeyCheck, ADocumentTheWindowDoesNotKeepIsAnsweredNothing) {
    Checker checker;
    // The key is right, so the drop comes from the last field, false here: it says whether the
    // window keeps the document as its page. The other tests leave it at its default.
    Request request{"plugin:window|set_title", "main", "main", checker.key, false};
    EXPECT_EQ(checker.control.decide(request, RequestOrigin::local()).kind, Decision::Kind::Drop);
    ASSERT_EQ(checker.lines.size(), 1u);
    EXPECT_NE(checker.lines[0].find("does not keep"), std::string::npos) << checker.lines[0];
    EXPECT_EQ(checker.lines[0].find(checker.key), std::string::npos);
}

// A flood of dropped requests is one line a second, with the count since the
// last: the output stays small whatever a page sends.
TEST(BridgeKeyCheck, AFloodOfDroppedRequestsIsCollapsed) {
    // A hand-driven clock, captured by reference below, so ten seconds pass without sleeping.
    auto now = std::chrono::steady_clock::time_point{};
    std::vector<std::string> lines;
    AccessControl control({}, directory(), test_key(),
                          {false, [&](std::string_view line) { lines.emplace_back(line); }, [&] { return now; }});
    for (int i = 0; i < 10'000; ++i) {
        now += std::chrono::milliseconds(1);  // ten seconds of requests
        EXPECT_EQ(control.decide(Request{"x", "main", "main", std::nullopt}, RequestOrigin::local()).kind,
                  Decision::Kind::Drop);
    }
    // Request n arrives at n ms. The first is reported at once, at 1 ms; the next line is due a
    // second later, at 1001 ms, and covers requests 2 to 1001, hence the count of 1000. Lines then
    // follow at 2001 ms and so on up to 9001 ms, ten in all. The upper bound leaves room for one
    // more at the end.
    EXPECT_LE(lines.size(), 11u);
    EXPECT_GE(lines.size(), 10u);
    EXPECT_EQ(lines.front(), "page bridge: dropped 1 request(s) that did not carry this run's bridge key");
    EXPECT_EQ(lines[1], "page bridge: dropped 1000 request(s) that did not carry this run's bridge key");
}

TEST(BridgeKeyCheck, TheRightKeyPasses) {
    Checker checker;
    EXPECT_NE(checker.decide(kChannelFetchCommand, RequestOrigin::local()).kind, Decision::Kind::Drop);
    EXPECT_TRUE(checker.lines.empty());
}

// --- command splitting -----------------------------------------------------

struct SplitCase {
    std::string_view full;
    bool is_service;
    std::string_view service;
    std::string_view command;
};

// Only the exact lower-case prefix "plugin:" marks a service command; without it the whole text is
// the command, bars included. After the prefix, the service runs to the first bar and the command
// to the second. What follows is left out of the result, so "plugin:opener|open_url|extra" splits
// just like "plugin:opener|open_url". Missing parts come back empty and are not an error here, so
// a later check has to refuse them.
TEST(SplitCommand, TakesServiceAndCommandApart) {
    for (const SplitCase& c : {SplitCase{"plugin:opener|open_url", true, "opener", "open_url"},
                               SplitCase{"plugin:opener|open_url|extra", true, "opener", "open_url"},
                               SplitCase{"plugin:a||b", true, "a", ""},
                               SplitCase{"plugin:opener", true, "opener", ""},
                               SplitCase{"plugin:", true, "", ""},
                               SplitCase{"plugin:|x", true, "", "x"},
                               SplitCase{"greet", false, "", "greet"},
                               SplitCase{"", false, "", ""},
                               SplitCase{"Plugin:opener|open_url", false, "", "Plugin:opener|open_url"},
                               SplitCase{"opener|open_url", false, "", "opener|open_url"}}) {
        const CommandName name = split_command(c.full);
        EXPECT_EQ(name.is_service, c.is_service) << c.full;
        EXPECT_EQ(name.service, c.service) << c.full;
        EXPECT_EQ(name.command, c.command) << c.full;
    }
}

// --- grants ----------------------------------------------------------------

constexpr std::string_view kOpenUrl = "plugin:opener|open_url";
constexpr std::string_view kAppPage = "https://app.orvan.example/dashboard";

// Tables with a single allowed entry, stored under the full command text, and nothing denied.
// Tests that need a denial add it to the result.
PermissionTables allow(std::string_view command, std::vector<Grant> grants) {
    PermissionTables tables;
    tables.allowed.emplace(std::string(command), std::move(grants));
    return tables;
}

TEST(Grants, ALocalGrantLetsTheLocalOriginThroughButNotARemotePage) {
    Checker checker(allow(kOpenUrl, {grant(ExecutionContext::local(), {"main"})}));
    const Decision local = checker.decide(kOpenUrl, RequestOrigin::local());
    expect_dispatched(local, "opener", "open_url");
    EXPECT_EQ(local.grants.size(), 1u);
    expect_rejected(checker.decide(kOpenUrl, remote_at(kAppPage)), "Command plugin:opener|open_url not allowed by ACL");
}

// Both tables hold an equal grant, so only the precedence decides. The rejection reads the same as
// one for a command without any grant.
TEST(Grants, DeniedWinsOverAllowed) {
    PermissionTables tables = allow(kOpenUrl, {grant(ExecutionContext::local())});
    tables.denied.emplace(std::string(kOpenUrl), std::vector<Grant>{grant(ExecutionContext::local())});
    Checker checker(std::move(tables));
    expect_rejected(checker.decide(kOpenUrl, RequestOrigin::local()),
                    "Command plugin:opener|open_url not allowed by ACL");
}

// A denial counts only where its own patterns match. For "main" it does not apply and the allowed
// grant decides; for "other" both match and the denial wins.
TEST(Grants, ADeniedGrantForAnotherWindowDoesNotBlock) {
    PermissionTables tables = allow(kOpenUrl, {grant(ExecutionContext::local())});
    tables.denied.emplace(std::string(kOpenUrl), std::vector<Grant>{grant(ExecutionContext::local(), {"other"})});
    Checker checker(std::move(tables));
    expect_dispatched(checker.decide(kOpenUrl, RequestOrigin::local(), "main"), "opener", "open_url");
    expect_rejected(checker.decide(kOpenUrl, RequestOrigin::local(), "other"),
                    "Command plugin:opener|open_url not allowed by ACL");
}

TEST(Grants, WindowAndWebViewPatternsAreGlobs) {
    struct Case {
        std::vector<std::string> windows;
        std::vector<std::string> webviews;
        std::string_view window;
        std::string_view webview;
        bool allowed;
    };
    // One matching pattern in a list is enough, but both lists must have one: {"main"} with
    // {"side"} refuses webview "main". An empty list has no pattern that could match, so it
    // refuses everything. Matching is case-sensitive, so "Main" is not "main".
    for (const Case& c : {Case{{"main"}, {"*"}, "main", "main", true},
                          Case{{"ma?n"}, {"*"}, "main", "x", true},
                          Case{{"settings-*", "m*"}, {"*"}, "main", "x", true},
                          Case{{"settings-*"}, {"*"}, "main", "x", false},
                          Case{{"main"}, {"*"}, "Main", "x", false},
                          Case{{"main"}, {"side"}, "main", "main", false},
                          Case{{}, {"*"}, "main", "main", false},
                          Case{{"*"}, {}, "main", "main", false}}) {
        Checker checker(allow(kOpenUrl, {grant(ExecutionContext::local(), c.windows, c.webviews)}));
        const Decision d = checker.decide(kOpenUrl, RequestOrigin::local(), c.window, c.webview);
        EXPECT_EQ(d.kind, c.allowed ? Decision::Kind::Dispatch : Decision::Kind::Reject)
            << c.window << " / " << c.webview;
    }
}

TEST(Grants, ARemoteGrantMatchesPagesByUrlPattern) {
    Checker checker(allow(kOpenUrl, {grant(ExecutionContext::remote_matching(pattern("https://*.orvan.example/*")))}));
    expect_dispatched(checker.decide(kOpenUrl, remote_at(kAppPage)), "opener", "open_url");
    const std::string refused = "Command plugin:opener|open_url not allowed by ACL";
    // The granted name stands in the path here, not in the host, so the pattern's host part does
    // not match. The next lines vary the scheme, take the URL away and use the local origin: a
    // remote grant does not cover local pages either.
    expect_rejected(checker.decide(kOpenUrl, remote_at("https://evil.example/x.orvan.example/")), refused);
    expect_rejected(checker.decide(kOpenUrl, remote_at("http://app.orvan.example/dashboard")), refused);
    expect_rejected(checker.decide(kOpenUrl, RequestOrigin::remote(std::nullopt)), refused);
    expect_rejected(checker.decide(kOpenUrl, RequestOrigin::local()), refused);
}

TEST(Grants, OnlyTheMatchingAllowedGrantsAreHandedOn) {
    PermissionTables tables = allow(kOpenUrl, {grant(ExecutionContext::local(), {"main"}),
                                               grant(ExecutionContext::local(), {"other"}),
                                               grant(ExecutionContext::local(), {"m*"})});
    // The scope marks the third grant, so the result shows which grants came back: for "main" the
    // second one is left out, and the first and third keep their table order.
    tables.allowed.at(std::string(kOpenUrl))[2].scope = 7;
    Checker checker(std::move(tables));
    // Asks for the grants directly, without a Request and so without a key.
    const auto grants = checker.control.resolve_access(kOpenUrl, "main", "main", RequestOrigin::local());
    ASSERT_TRUE(grants.has_value());
    ASSERT_EQ(grants->size(), 2u);
    EXPECT_EQ((*grants)[0].windows, std::vector<std::string>{"main"});
    EXPECT_EQ((*grants)[1].scope, std::optional<std::size_t>{7});
}

// Splitting gives "opener" and "open_url" for both texts, so a table looked up by the split names
// would let a grant for the short text cover the long one. Keyed by the full text, each needs its
// own entry, although both reach the same service command.
TEST(Grants, TheTablesAreKeyedByTheFullCommandText) {
    Checker exact(allow(kOpenUrl, {grant(ExecutionContext::local())}));
    expect_rejected(exact.decide("plugin:opener|open_url|extra", RequestOrigin::local()),
                    "Command plugin:opener|open_url|extra not allowed by ACL");
    Checker with_extra(allow("plugin:opener|open_url|extra", {grant(ExecutionContext::local())}));
    expect_dispatched(with_extra.decide("plugin:opener|open_url|extra", RequestOrigin::local()), "opener",
                      "open_url");
}

// Each command here has a grant, so the lookups after the tables give the answer: first the
// service, then the command within it. These messages carry the split name, "nope", and not the
// full text. "plugin:opener" has an empty command, which again leaves two spaces.
TEST(Grants, AfterTheTablesMissingServicesAndCommandsAreNamed) {
    Checker missing_service(allow("plugin:nosuch|run", {grant(ExecutionContext::local())}));
    expect_rejected(missing_service.decide("plugin:nosuch|run", RequestOrigin::local()), "plugin nosuch not found");
    Checker missing_command(allow("plugin:opener|nope", {grant(ExecutionContext::local())}));
    expect_rejected(missing_command.decide("plugin:opener|nope", RequestOrigin::local()), "Command nope not found");
    Checker no_command(allow("plugin:opener", {grant(ExecutionContext::local())}));
    expect_rejected(no_command.decide("plugin:opener", RequestOrigin::local()), "Command  not found");
}

// A local page may call an application command without a grant, which gives DispatchApp instead of
// Dispatch. A remote page needs a grant, and so does a local one once app_has_list is set; the
// tables are empty here, so both are refused.
TEST(ApplicationCommands, LocalOnesBypassTheTablesUnlessTheAppHasItsOwnList) {
    Checker checker({}, /*with_app_command=*/true);
    const Decision local = checker.decide("greet", RequestOrigin::local());
    EXPECT_EQ(local.kind, Decision::Kind::DispatchApp);
    EXPECT_EQ(local.command, "greet");
    expect_rejected(checker.decide("greet", remote_at(kAppPage)), "Command greet not allowed by ACL");

    Checker listed({}, /*with_app_command=*/true, /*app_has_list=*/true);
    expect_rejected(listed.decide("greet", RequestOrigin::local()), "Command greet not allowed by ACL");
}

TEST(ApplicationCommands, ARemoteGrantLetsAnApplicationCommandThrough) {
    // The pattern names no path, so it covers /dashboard as well.
    Checker checker(allow("greet", {grant(ExecutionContext::remote_matching(pattern("https://app.orvan.example")))}),
                    /*with_app_command=*/true);
    const Decision d = checker.decide("greet", remote_at(kAppPage));
    EXPECT_EQ(d.kind, Decision::Kind::DispatchApp);
    EXPECT_EQ(d.grants.size(), 1u);
}

// Three threads keep asking for decisions while the tables are swapped under them. Either answer
// is right in the middle of a swap, so the loop accepts both; the test is about decide and
// replace_tables running at the same time on one control.
TEST(Tables, CanBeReplacedWhileRequestsAreChecked) {
    Checker checker;
    std::atomic<bool> stop{false};
    std::atomic<int> checked{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                // The key is right, so no request is dropped and no thread appends to the shared
                // lines vector, which has no lock of its own.
                const Decision d = checker.decide(kOpenUrl, RequestOrigin::local());
                EXPECT_TRUE(d.kind == Decision::Kind::Reject || d.kind == Decision::Kind::Dispatch);
                ++checked;
            }
        });
    }
    // Even rounds install the grant and odd ones empty the tables. All 200 may be over before the
    // threads get going, so the loop that follows waits for 100 decisions to make sure the readers
    // have run.
    for (int i = 0; i < 200; ++i) {
        checker.control.replace_tables(i % 2 ? PermissionTables{} : allow(kOpenUrl, {grant(ExecutionContext::local())}));
    }
    while (checked < 100) std::this_thread::yield();
    stop = true;
    // The threads hold references to checker, stop and checked, so they must end before these go
    // out of scope.
    for (auto& t : readers) t.join();
    // Round 199 left the tables empty, so the dispatch below shows that a replacement takes effect
    // for the next request.
    checker.control.replace_tables(allow(kOpenUrl, {grant(ExecutionContext::local())}));
    expect_dispatched(checker.decide(kOpenUrl, RequestOrigin::local()), "opener", "open_url");
}

// --- origin classification -------------------------------------------------

TEST(ClassifyOrigin, LocalOnlyForTheShellsOwnOrigins) {
    struct Case {
        std::string_view page;
        bool local;
    };
    for (const Case& c : {Case{"orvan://localhost/index.html", true},
                          Case{"orvan://localhost", true},
                          Case{"http://orvan.localhost/", true},
                          Case{"http://orvan.localhost/deep/page?q#f", true},
                          // Not what the program serves: whoever listens on the
                          // loopback interface would answer it.
                          Case{"https://orvan.localhost/", false},
                          Case{"HTTP://ORVAN.LOCALHOST/", true},
                          Case{"http://orvan.localhost:8080/", false},
                          Case{"http://evil.orvan.localhost/", false},
                          Case{"http://xorvan.localhost/", false},
                          Case{"http://localhost/", false},
                          Case{"orvan://example.com/", false},
                          Case{"other://localhost/", false},
                          Case{"ws://orvan.localhost/", false},
                          Case{"https://app.orvan.example/dashboard", false},
                          Case{"https://orvan.localhost.example/", false},
                          Case{"not a url", false},
                          Case{"", false}}) {
        EXPECT_EQ(classify_origin(c.page, kServed).is_local(), c.local) << c.page;
    }
}

TEST(ClassifyOrigin, EveryServedSchemeCountsAndRemotePagesKeepTheirUrl) {
    const std::array<std::string_view, 2> served = {kLocalScheme, "assets"};
    EXPECT_TRUE(classify_origin("http://assets.localhost/x", served).is_local());
    EXPECT_TRUE(classify_origin("assets://localhost/x", served).is_local());
    // The same page as two lines up, but with a list that lacks "assets": the result depends on
    // the list and not on the localhost name alone.
    EXPECT_FALSE(classify_origin("http://assets.localhost/x", kServed).is_local());

    const RequestOrigin remote = classify_origin("https://app.orvan.example/dashboard", kServed);
    ASSERT_TRUE(remote.url.has_value());
    EXPECT_EQ(remote.url->href(), "https://app.orvan.example/dashboard");
    // Without a URL there is nothing for a remote grant's pattern to match.
    EXPECT_FALSE(classify_origin("not a url", kServed).url.has_value());
}

// A blob: document is the page's that made it: classified by the address
// inside, and only when that is an http(s) page; a blob: address names no
// local page, whatever it holds, and no remote grant can match the rest.
TEST(ClassifyOrigin, BlobDocumentsByThePageThatMadeThem) {
    const RequestOrigin app = classify_origin("blob:https://app.orvan.example/1b4c-uuid", kServed);
    EXPECT_FALSE(app.is_local());
    ASSERT_TRUE(app.url.has_value());
    // The host comes from the address inside the blob: text, so grants written for that site apply
    // to the documents it makes.
    EXPECT_EQ(app.url->hostname(), "app.orvan.example");
    EXPECT_TRUE(ExecutionContext::remote_matching(pattern("https://app.orvan.example/*")).matches(app));
    EXPECT_FALSE(ExecutionContext::remote_matching(pattern("https://evil.example/*")).matches(app));

    for (const char* page : {"blob:orvan://localhost/1b4c-uuid", "blob:null/u",
                             "blob:file:///tmp/u", "blob:"}) {
        const RequestOrigin origin = classify_origin(page, kServed);
        EXPECT_FALSE(origin.is_local()) << page;
        EXPECT_FALSE(origin.url.has_value()) << page;
        EXPECT_FALSE(ExecutionContext::remote_matching(pattern("*://*/*")).matches(origin)) << page;
    }
    EXPECT_TRUE(classify_origin("blob:http://orvan.localhost/u", kServed).is_local());
}

// --- globs and URL patterns ------------------------------------------------

TEST(GlobMatch, StarAndQuestionMark) {
    struct Case {
        std::string_view pattern;
        std::string_view text;
        bool matches;
    };
    // A star takes any run of characters, also an empty one; a question mark takes exactly one, so
    // "m?in" refuses "min". The pattern must cover the whole text. "*ab" on "aab" needs a second
    // try: with an empty star, "a" fits but "b" meets the second "a", so the star has to grow by
    // one character.
    for (const Case& c : {Case{"", "", true},          Case{"", "a", false},        Case{"*", "", true},
                          Case{"*", "anything", true}, Case{"main", "main", true},  Case{"main", "mainx", false},
                          Case{"main", "mai", false},  Case{"m?in", "main", true},  Case{"m?in", "min", false},
                          Case{"?", "", false},        Case{"*-*", "a-b", true},    Case{"*-*", "ab", false},
                          Case{"a*b*c", "aXbYc", true}, Case{"a*b*c", "aXbY", false}, Case{"*a", "banana", true},
                          Case{"*an*an*", "banana", true}, Case{"*ab", "aab", true}, Case{"**", "x", true},
                          Case{"a*", "b", false},      Case{"M*", "main", false}}) {
        EXPECT_EQ(glob_match(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
    }
}

TEST(GlobMatch, LongTextsWithManyStarsStayFast) {
    // The text holds no "b", so the first pattern can only fail. A matcher that tried every split
    // between all the stars would practically never finish on 20000 characters. No time is
    // measured; slowness would show as a test that hangs.
    const std::string text(20000, 'a');
    EXPECT_FALSE(glob_match("*a*a*a*a*a*a*a*a*b", text));
    EXPECT_TRUE(glob_match("*a*a*a*a*a*a*a*a*", text));
}

TEST(UrlPatternParse, RefusesTextsThatAreNotUrlPatterns) {
    // A pattern needs "://" with a scheme before it and a host after it. User info is refused, and
    // a bracketed host must be closed and not run on into other text, as "[::1]x" does. All
    // failures share one message.
    for (const char* text : {"", "app.orvan.example", "https:app.orvan.example", "://host", "https://",
                             "https:///path", "https://user@app.orvan.example", "https://[::1", "https://[::1]x"}) {
        const auto parsed = UrlPattern::parse(text);
        ASSERT_FALSE(parsed.has_value()) << text;
        EXPECT_EQ(parsed.error().message, "invalid URL pattern");
    }
}

TEST(UrlPatternMatch, EachPartIsMatchedOnItsOwn) {
    struct Case {
        std::string_view pattern;
        std::string_view url;
        bool matches;
    };
    for (const Case& c : {
             Case{"https://app.orvan.example", "https://app.orvan.example/dashboard?x=1#top", true},
             Case{"HTTPS://App.Orvan.Example", "https://app.orvan.example/", true},
             Case{"https://app.orvan.example", "http://app.orvan.example/", false},
             Case{"https://app.orvan.example", "https://app.orvan.example:8443/", false},
             Case{"https://app.orvan.example", "https://app.orvan.example:443/", true},  // default port
             Case{"https://app.orvan.example:*", "https://app.orvan.example:8443/", true},
             Case{"https://app.orvan.example:8443", "https://app.orvan.example:8443/a", true},
             Case{"https://app.orvan.example:8443", "https://app.orvan.example/a", false},
             Case{"http*://app.orvan.example", "http://app.orvan.example/", true},
             Case{"https://*.orvan.example/*", "https://app.orvan.example/dashboard", true},
             Case{"https://*.orvan.example/*", "https://orvan.example/", false},
             Case{"https://*.orvan.example/*", "https://evil.example/x.orvan.example/", false},
             Case{"https://*.orvan.example", "https://evil.example?.orvan.example", false},
             Case{"https://*.orvan.example", "https://app.orvan.example@evil.example/", false},
             Case{"https://app.orvan.example/dashboard", "https://app.orvan.example/dashboard", true},
             Case{"https://app.orvan.example/dashboard", "https://app.orvan.example/dashboard/x", false},
             Case{"https://app.orvan.example/dash*", "https://app.orvan.example/dashboard?tab=1", true},
             Case{"https://app.orvan.example/*?tab=?", "https://app.orvan.example/a/b?tab=1", true},
             Case{"https://[::1]", "https://[::1]/", true},
             Case{"https://[::1]:*", "https://[::1]:8080/", true},
             Case{"https://*", "mailto:someone@orvan.example", false},
             Case{"*://*", "data:text/html,hi", false},
         }) {
        const auto parsed_url = url::parse(c.url);
        // Stops the test here, because the next line dereferences the parsed URL.
        ASSERT_TRUE(parsed_url.has_value()) << c.url;
        EXPECT_EQ(pattern(c.pattern).matches(*parsed_url), c.matches) << c.pattern << " ~ " << c.url;
    }
}

}  // namespace
}  // namespace orv::shell
