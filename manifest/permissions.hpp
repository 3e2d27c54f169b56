// The permission catalogue: for each service, the permissions a capability
// could grant and the service's default permission set. The program carries it
// but grants nothing from it; its permission tables stay empty.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::manifest {

// A scope value: a JSON object whose members are all strings, e.g. {"url": "tel:*"}.
struct ScopeEntry {
    std::vector<std::pair<std::string, std::string>> members;
    friend bool operator==(const ScopeEntry&, const ScopeEntry&) = default;
};

struct Permission {
    std::string identifier;  // "allow-open-url"
    std::vector<std::string> allowed_commands;
    std::vector<std::string> denied_commands;
    std::vector<ScopeEntry> allowed_scope;
    std::vector<ScopeEntry> denied_scope;
    std::optional<std::vector<std::string>> platforms;  // absent: every platform
};

struct PermissionSet {
    std::string identifier;                // "default"
    std::vector<std::string> permissions;  // permission or set identifiers
};

struct ServicePermissions {
    std::optional<PermissionSet> default_set;
    std::vector<Permission> permissions;
    std::vector<PermissionSet> sets;

    const Permission* find(std::string_view identifier) const;
};

// Entry name ("core", "opener", "window-state") -> its permissions.
using PermissionCatalogue = std::map<std::string, ServicePermissions, std::less<>>;

// "allow-" / "deny-" + the command with "_" written as "-".
std::string allow_identifier(std::string_view command);
std::string deny_identifier(std::string_view command);

PermissionCatalogue build_permission_catalogue();

// The shell's built-in services appear in the catalogue as "core:<name>". Their
// command lists belong to the shell and are not carried here; the program grants
// none of them, so only their sizes are recorded.
struct BuiltinCatalogueEntry {
    std::string_view name;
    std::size_t commands;
    std::size_t permissions;         // two per command
    std::size_t default_permissions;
};
inline constexpr std::array<BuiltinCatalogueEntry, 9> kBuiltinCatalogueEntries = {{
    {"core:app", 16, 32, 8},
    {"core:event", 4, 8, 4},
    {"core:image", 5, 10, 5},
    {"core:menu", 22, 44, 22},
    {"core:path", 8, 16, 8},
    {"core:resources", 1, 2, 1},
    {"core:tray", 12, 24, 12},
    {"core:webview", 18, 36, 4},
    {"core:window", 79, 158, 28},
}};

}  // namespace orv::manifest
