/*
 * Builds the permission catalogue afresh on each call, one entry per service. For the opener and
 * window-state entries a shared helper turns each command name into an allow and a deny
 * permission, while the core entry only refers to other entries by name. Default sets are plain
 * lists of identifiers, and nothing here checks that they exist, so a renamed command must be
 * changed in its default list too.
 */
#include "manifest/permissions.hpp"

#include <algorithm>
#include <initializer_list>

namespace orv::manifest {

namespace {

constexpr std::string_view kDefaultSet = "default";

// Works on a copy, so the command keeps its underscores where a permission lists it: "open_url"
// gives the identifier "allow-open-url" but stays "open_url" in allowed_commands.
std::string hyphenated(std::string_view command) {
    std::string out(command);
    std::replace(out.begin(), out.end(), '_', '-');
    return out;
}

Permission allowing(std::string_view command) {
    return {allow_identifier(command), {std::string(command)}, {}, {}, {}, std::nullopt};
}

Permission denying(std::string_view command) {
    return {deny_identifier(command), {}, {std::string(command)}, {}, {}, std::nullopt};
}

// A service's two permissions per command: first every "allow-", then `extra`,
// then every "deny-".
ServicePermissions service_permissions(std::initializer_list<std::string_view> commands,
                                       std::vector<Permission> extra,
                                       std::initializer_list<std::string_view> default_set) {
    // The order is fixed: three commands and one extra give seven permissions, with the allows at
    // 0 to 2, the extra at 3 and the denies at 4 to 6.
    ServicePermissions out;
    for (const auto command : commands) out.permissions.push_back(allowing(command));
    for (auto& permission : extra) out.permissions.push_back(std::move(permission));
    for (const auto command : commands) out.permissions.push_back(denying(command));
    out.default_set = PermissionSet{std::string(kDefaultSet), {default_set.begin(), default_set.end()}};
    return out;
}

ServicePermissions core_permissions() {
    ServicePermissions out;
    // These names are whole default sets of other services, not permissions. The entry's own
    // permission list stays empty, so find() on it returns null for every identifier.
    out.default_set = PermissionSet{std::string(kDefaultSet),
                                    {"core:path", "core:event", "core:window", "core:webview", "core:app",
                                     "core:image", "core:resources", "core:menu", "core:tray"}};
    return out;
}

ScopeEntry url_scope(std::string_view pattern) { return {{{"url", std::string(pattern)}}}; }

ServicePermissions opener_permissions() {
    // This permission names no command; it carries only the URL patterns.
    Permission default_urls{"allow-default-urls", {}, {}, {}, {}, std::nullopt};
    default_urls.allowed_scope = {url_scope("mailto:*"), url_scope("tel:*"), url_scope("http://*"),
                                  url_scope("https://*")};
    std::vector<Permission> extra;
    extra.push_back(std::move(default_urls));
    // open_path gets its allow and deny pair like the others, but its allow is left out of the
    // default list.
    return service_permissions({"open_url", "open_path", "reveal_item_in_dir"}, std::move(extra),
                               {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"});
}

ServicePermissions window_state_permissions() {
    return service_permissions({"filename", "restore_state", "save_window_state"}, {},
                               {"allow-filename", "allow-restore-state", "allow-save-window-state"});
}

}  // namespace

const Permission* ServicePermissions::find(std::string_view identifier) const {
    // A linear search that returns the first match. The pointer refers into the vector, so it is
    // good only while that vector lives and is not changed.
    const auto it = std::find_if(permissions.begin(), permissions.end(),
                                 [&](const Permission& p) { return p.identifier == identifier; });
    return it == permissions.end() ? nullptr : &*it;
}

std::string allow_identifier(std::string_view command) { return "allow-" + hyphenated(command); }
std::string deny_identifier(std::string_view command) { return "deny-" + hyphenated(command); }

PermissionCatalogue build_permission_catalogue() {
    PermissionCatalogue catalogue;
    catalogue.emplace("core", core_permissions());
    catalogue.emplace("opener", opener_permissions());
    catalogue.emplace("window-state", window_state_permissions());
    return catalogue;
}

}  // namespace orv::manifest
