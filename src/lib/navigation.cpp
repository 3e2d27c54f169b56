#include "lib/navigation.hpp"

#include <algorithm>
#include <utility>

namespace orv::lib {

namespace {

bool is_one_of(std::string_view value, const auto& list) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

shell::NavigationScope navigation_scope(std::string_view app_host, std::string_view local_scheme) {
    shell::NavigationScope scope;
    scope.schemes = {"about"};
    scope.local_schemes = {std::string(local_scheme)};
    if (!app_host.empty()) scope.hosts.emplace_back(app_host);
    scope.hosts.insert(scope.hosts.end(), kFixedHosts.begin(), kFixedHosts.end());
    return scope;
}

bool allow_navigation(const url::Url& target, const shell::NavigationScope& scope, desktop::ExternalOpener* opener) {
    // Comparisons are exact: the parser has already lower-cased schemes and
    // special hosts, so anything that still differs is a different place. A
    // subdomain or the parent domain of an allowed host is another host; the
    // port, scheme, path, query and fragment of a kept host play no part.
    if (scope.keeps(target)) return true;

    // blob: and data: addresses that are not kept are no one's to open.
    if (is_one_of(target.scheme(), kExternalSchemes) && opener != nullptr) {
        // Whether the desktop could open it or not, the window stays where it is.
        (void)opener->open_external(target.href(), std::nullopt);
    }
    return false;
}

NavigationRule::NavigationRule(const url::Url& app_origin, std::string local_scheme, OpenerLookup opener)
    : scope_(navigation_scope(app_origin.hostname(), local_scheme)), opener_(std::move(opener)) {}

bool NavigationRule::operator()(const url::Url& target) const {
    return allow_navigation(target, scope_, opener_ ? opener_() : nullptr);
}

}  // namespace orv::lib
