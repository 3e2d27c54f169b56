// The page bridge's access check: which page requests may run which command.
//
// A page request names a command ("plugin:" + service + "|" + command for a
// service command, a bare name for an application command) and comes from a
// window, a web view and an origin. The check turns it into a Decision that the
// bridge acts on: drop it, reject the page's call with a text, or hand it to a
// service or to the application's command handler.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/bridge_key.hpp"
#include "shell/diagnostics.hpp"
#include "shell/glob.hpp"
#include "url/url.hpp"

namespace orv::shell {

// Where a request comes from: the shell's own local origin, or a remote page.
struct RequestOrigin {
    enum class Kind { Local, Remote };

    Kind kind = Kind::Remote;
    // A remote page's URL; absent when the page's URL did not parse, in which
    // case no remote grant can match it.
    std::optional<url::Url> url;

    static RequestOrigin local() { return {Kind::Local, std::nullopt}; }
    static RequestOrigin remote(std::optional<url::Url> page_url) { return {Kind::Remote, std::move(page_url)}; }
    bool is_local() const noexcept { return kind == Kind::Local; }
};

// Classifies the URL of the document that sent a request. `served_schemes` are
// the protocols the shell serves itself (the local scheme first). A document
// is local when its URL is "<scheme>://localhost/..." or
// "http(s)://<scheme>.localhost/..." for one of them, on the default port;
// everything else is remote. A blob: document is classified by the http(s)
// URL inside its address (the page that made it); any other blob: document
// is remote with no URL, which no grant matches.
RequestOrigin classify_origin(std::string_view page_url, std::span<const std::string_view> served_schemes);

// Where a grant applies: pages on the local origin, or remote pages whose URL
// matches a pattern.
struct ExecutionContext {
    std::optional<UrlPattern> remote;  // absent: local

    static ExecutionContext local() { return {}; }
    static ExecutionContext remote_matching(UrlPattern pattern) { return {std::move(pattern)}; }
    bool matches(const RequestOrigin& origin) const;
};

// One entry of a permission table. A grant applies to a request when its
// context matches the origin, one of its window patterns matches the window
// label and one of its web-view patterns matches the web-view label (an empty
// pattern list matches nothing).
struct Grant {
    ExecutionContext context;
    std::vector<std::string> windows;   // label globs
    std::vector<std::string> webviews;  // label globs
    std::optional<std::size_t> scope;   // the command scope the command consults

    bool applies_to(std::string_view window_label, std::string_view webview_label, const RequestOrigin& origin) const;
};

// Full command text -> grants.
using CommandTable = std::map<std::string, std::vector<Grant>, std::less<>>;

struct PermissionTables {
    CommandTable allowed;
    CommandTable denied;  // consulted first
};

// A command text taken apart.
struct CommandName {
    bool is_service = false;
    std::string_view service;  // service commands only
    std::string_view command;  // the service's command, or the application command
};

// "plugin:" + service + "|" + command (up to the next "|" or the end) is a
// service command; anything else is an application command. A "plugin:" text
// without "|" names a service and an empty command.
CommandName split_command(std::string_view full) noexcept;

// The services registered with the shell, the commands each knows, and the
// application's own commands.
class CommandDirectory {
public:
    void add_service(std::string name, std::vector<std::string> commands);
    void add_app_command(std::string name);

    bool has_service(std::string_view service) const;
    bool has_command(std::string_view service, std::string_view command) const;
    bool has_app_command(std::string_view name) const;

private:
    std::map<std::string, std::set<std::string, std::less<>>, std::less<>> services_;
    std::set<std::string, std::less<>> app_commands_;
};

struct Request {
    std::string_view command;
    std::string_view window_label;
    std::string_view webview_label;
    std::optional<std::string_view> key;  // absent: the request carried none
    // False when the document that sent it is not one the window keeps as its
    // page (a foreign document that reached it anyway): it is answered nothing.
    bool from_kept_document = true;
};

struct Decision {
    enum class Kind {
        Drop,         // no answer at all
        Reject,       // reject the page's call with `message`
        Dispatch,     // run `command` of `service`
        DispatchApp,  // run the application command `command`
    };

    Kind kind = Kind::Drop;
    std::string message;
    std::string service;
    std::string command;
    std::vector<Grant> grants;  // the allowed grants that matched (none for the channel fetch)

    static Decision drop() { return {}; }
    static Decision reject(std::string text) { return {Kind::Reject, std::move(text), {}, {}, {}}; }
};

class AccessControl {
public:
    // Receives the lines written about dropped requests: at most one a second
    // for each reason, with the number dropped since the last.
    using DiagnosticSink = CollapsedCount::Sink;

    struct Options {
        // When false (the program's case), application commands from the local
        // origin bypass the tables and go straight to the command handler.
        bool app_has_permission_list = false;
        // Defaults to standard error, written without ever blocking the caller.
        DiagnosticSink diagnostics;
        // Defaults to the steady clock.
        CollapsedCount::Clock clock;
    };

    AccessControl(PermissionTables tables, CommandDirectory directory, BridgeKey key, Options options);
    AccessControl(PermissionTables tables, CommandDirectory directory, BridgeKey key);

    // The whole handling of one request, for the page bridge to act on.
    Decision decide(const Request& request, const RequestOrigin& origin) const;

    // The lookup alone: the allowed grants that match, or nothing when a denied
    // grant matches or no allowed grant does.
    std::optional<std::vector<Grant>> resolve_access(std::string_view full_command, std::string_view window_label,
                                                     std::string_view webview_label,
                                                     const RequestOrigin& origin) const;

    // Swaps in new tables, for capabilities added while running.
    void replace_tables(PermissionTables tables);

private:
    Decision dispatch(const CommandName& name, std::vector<Grant> grants) const;

    mutable std::shared_mutex tables_lock_;
    PermissionTables tables_;
    CommandDirectory directory_;
    BridgeKey key_;
    Options options_;
    // Dropping a request costs a count: a page that floods the bridge writes
    // nothing more than one line a second.
    mutable CollapsedCount without_key_;
    mutable CollapsedCount from_foreign_document_;
};

}  // namespace orv::shell
