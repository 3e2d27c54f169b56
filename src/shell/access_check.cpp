/*
 * Decides whether a page's request is dropped, rejected with a message or dispatched to a command.
 * The page's URL is classified as local or remote, and AccessControl::decide takes such an origin
 * along with the request. It checks the key and the document, looks up the grants that fit window,
 * webview and origin, and lastly confirms in the directory that the command exists. The permission
 * tables can be replaced between requests, so lookups share their lock and a replacement holds it
 * alone.
 */
#include "shell/access_check.hpp"

#include <algorithm>
#include <mutex>

#include "shell/bridge_names.hpp"
#include "shell/navigation_scope.hpp"

namespace orv::shell {

namespace {

// An empty pattern list matches nothing, so a grant that lists no windows or no webviews never
// applies.
bool any_glob_matches(const std::vector<std::string>& patterns, std::string_view text) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& pattern) { return glob_match(pattern, text); });
}

}  // namespace

// A page URL that cannot be parsed becomes a remote origin without a URL, which fits neither local
// nor remote grants.
RequestOrigin classify_origin(std::string_view page_url, std::span<const std::string_view> served_schemes) {
    auto parsed = url::parse(page_url);
    if (!parsed) return RequestOrigin::remote(std::nullopt);
    if (parsed->scheme() == "blob") {
        // A blob: document belongs to the page that made it, named inside its
        // address; only an http(s) one is taken (as its origin is), the rest
        // match nothing.
        auto inner = url::parse(parsed->pathname());
        if (!inner || (inner->scheme() != "http" && inner->scheme() != "https")) return RequestOrigin::remote(std::nullopt);
        parsed = std::move(inner);
    }
    if (is_local_address(*parsed, served_schemes)) return RequestOrigin::local();
    return RequestOrigin::remote(std::move(*parsed));
}

// A grant without `remote` fits only local origins; one with it never fits a local page, even if
// its pattern would match the address.
bool ExecutionContext::matches(const RequestOrigin& origin) const {
    if (!remote) return origin.is_local();
    return !origin.is_local() && origin.url && remote->matches(*origin.url);
}

bool Grant::applies_to(std::string_view window_label, std::string_view webview_label,
                       const RequestOrigin& origin) const {
    return context.matches(origin) && any_glob_matches(windows, window_label) &&
           any_glob_matches(webviews, webview_label);
}

// The results are views into `full`, which must outlive them. With S as the separator, the prefix
// followed by `aSbSc` gives service `a` and command `b`; the rest is left out. Without a separator
// the command is empty.
CommandName split_command(std::string_view full) noexcept {
    if (!full.starts_with(kCommandPrefix)) return {false, {}, full};
    const std::string_view rest = full.substr(kCommandPrefix.size());
    const std::size_t bar = rest.find(kCommandSeparator);
    if (bar == std::string_view::npos) return {true, rest, {}};
    const std::string_view after = rest.substr(bar + 1);
    return {true, rest.substr(0, bar), after.substr(0, after.find(kCommandSeparator))};
}

// Adding a name again merges the new commands into those already known.
void CommandDirectory::add_service(std::string name, std::vector<std::string> commands) {
    auto& known = services_[std::move(name)];
    for (auto& command : commands) known.insert(std::move(command));
}

void CommandDirectory::add_app_command(std::string name) { app_commands_.insert(std::move(name)); }

bool CommandDirectory::has_service(std::string_view service) const { return services_.find(service) != services_.end(); }

bool CommandDirectory::has_command(std::string_view service, std::string_view command) const {
    const auto it = services_.find(service);
    return it != services_.end() && it->second.find(command) != it->second.end();
}

bool CommandDirectory::has_app_command(std::string_view name) const {
    return app_commands_.find(name) != app_commands_.end();
}

// The two counters read the member `options_`, since the parameter has been moved from; `options_`
// must therefore be declared before them.
AccessControl::AccessControl(PermissionTables tables, CommandDirectory directory, BridgeKey key, Options options)
    : tables_(std::move(tables)),
      directory_(std::move(directory)),
      key_(std::move(key)),
      options_(std::move(options)),
      // The lines name neither the expected nor the received key: either would
      // hand this run's key to whoever can read the output.
      without_key_("page bridge: dropped %u request(s) that did not carry this run's bridge key",
                   options_.diagnostics, options_.clock),
      from_foreign_document_("page bridge: dropped %u request(s) from a document the window does not keep",
                             options_.diagnostics, options_.clock) {}

AccessControl::AccessControl(PermissionTables tables, CommandDirectory directory, BridgeKey key)
    : AccessControl(std::move(tables), std::move(directory), std::move(key), Options{}) {}

// One applicable denial outweighs every allowance, so denials are looked at first. The grants are
// returned as copies, which stay valid after the lock is released and the tables are replaced. No
// match gives null, not an empty list.
std::optional<std::vector<Grant>> AccessControl::resolve_access(std::string_view full_command,
                                                                std::string_view window_label,
                                                                std::string_view webview_label,
                                                                const RequestOrigin& origin) const {
    const auto applies = [&](const Grant& grant) { return grant.applies_to(window_label, webview_label, origin); };
    std::shared_lock lock(tables_lock_);
    if (const auto denied = tables_.denied.find(full_command); denied != tables_.denied.end()) {
        if (std::any_of(denied->second.begin(), denied->second.end(), applies)) return std::nullopt;
    }
    const auto allowed = tables_.allowed.find(full_command);
    if (allowed == tables_.allowed.end()) return std::nullopt;
    std::vector<Grant> matching;
    std::copy_if(allowed->second.begin(), allowed->second.end(), std::back_inserter(matching), applies);
    if (matching.empty()) return std::nullopt;
    return matching;
}

void AccessControl::replace_tables(PermissionTables tables) {
    std::unique_lock lock(tables_lock_);
    tables_ = std::move(tables);
}

Decision AccessControl::decide(const Request& request, const RequestOrigin& origin) const {
    if (!request.key || !key_.matches(*request.key)) {
        without_key_.add();
        return Decision::drop();
    }
    if (!request.from_kept_document) {
        from_foreign_document_.add();
        return Decision::drop();
    }

    const CommandName name = split_command(request.command);
    // Without an application permission list, a local page's application commands skip the tables
    // and carry no grants.
    if (!name.is_service && origin.is_local() && !options_.app_has_permission_list) {
        return dispatch(name, {});
    }

    auto grants = resolve_access(request.command, request.window_label, request.webview_label, origin);
    if (!grants) {
        // Null stands for a denial as well as for no match; in both cases the channel fetch
        // command goes on with an empty grant list.
        if (request.command != kChannelFetchCommand) {
            return Decision::reject("Command " + std::string(request.command) + " not allowed by ACL");
        }
        grants.emplace();
    }
    return dispatch(name, std::move(*grants));
}

// Runs after the permission check, so a command without permission is normally reported as not
// allowed, whether or not it exists.
Decision AccessControl::dispatch(const CommandName& name, std::vector<Grant> grants) const {
    if (!name.is_service) {
        if (!directory_.has_app_command(name.command)) {
            return Decision::reject("Command " + std::string(name.command) + " not found");
        }
        return {Decision::Kind::DispatchApp, {}, {}, std::string(name.command), std::move(grants)};
    }
    if (!directory_.has_service(name.service)) {
        return Decision::reject("plugin " + std::string(name.service) + " not found");
    }
    if (!directory_.has_command(name.service, name.command)) {
        return Decision::reject("Command " + std::string(name.command) + " not found");
    }
    return {Decision::Kind::Dispatch, {}, std::string(name.service), std::string(name.command), std::move(grants)};
}

}  // namespace orv::shell
