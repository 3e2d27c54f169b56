#include "shell/navigation_scope.hpp"

#include <algorithm>
#include <string_view>

namespace orv::shell {

namespace {

bool contains(const std::vector<std::string>& list, std::string_view value) {
    return !value.empty() && std::find(list.begin(), list.end(), value) != list.end();
}

std::vector<std::string> common(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::string> out;
    std::copy_if(a.begin(), a.end(), std::back_inserter(out), [&](const std::string& item) { return contains(b, item); });
    return out;
}

}  // namespace

bool NavigationScope::keeps(const url::Url& address) const {
    const std::string_view scheme = address.scheme();
    if (contains(schemes, scheme)) return true;
    if (scheme == "blob") {
        // A blob: document belongs to whoever made it: a frame of any origin can
        // make one, so the address alone says nothing.
        const url::Origin origin = address.origin();
        return !origin.opaque && contains(hosts, origin.host);
    }
    return contains(hosts, address.hostname());
}

NavigationScope NavigationScope::intersect(const NavigationScope& other) const {
    return {common(schemes, other.schemes), common(hosts, other.hosts)};
}

}  // namespace orv::shell
