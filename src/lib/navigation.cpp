#include "lib/navigation.hpp"

#include <algorithm>
#include <utility>

namespace orv::lib {

namespace {

bool is_one_of(std::string_view value, const auto& list) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

bool allow_navigation(const url::Url& target, std::string_view app_host, std::string_view local_scheme,
                      ExternalOpener* opener) {
    // Comparisons are exact: the parser has already lower-cased schemes and
    // special hosts, so anything that still differs is a different place.
    const std::string_view scheme = target.scheme();
    const std::array<std::string_view, 4> kept_schemes = {local_scheme, "about", "data", "blob"};
    if (is_one_of(scheme, kept_schemes)) {
        return true;
    }

    // Whole host texts: a subdomain or the parent domain of an allowed host is
    // another host. The port, scheme, path, query and fragment play no part.
    const std::string_view host = target.hostname();
    if (host == app_host || is_one_of(host, kFixedHosts)) {
        return true;
    }

    if (is_one_of(scheme, kExternalSchemes) && opener != nullptr) {
        // Whether the desktop could open it or not, the window stays where it is.
        (void)opener->open_external(target.href(), std::nullopt);
    }
    return false;
}

NavigationRule::NavigationRule(const url::Url& app_origin, std::string local_scheme, OpenerLookup opener)
    : app_host_(app_origin.hostname()), local_scheme_(std::move(local_scheme)), opener_(std::move(opener)) {}

bool NavigationRule::operator()(const url::Url& target) const {
    return allow_navigation(target, app_host_, local_scheme_, opener_ ? opener_() : nullptr);
}

std::vector<std::string> NavigationRule::kept_hosts() const {
    std::vector<std::string> hosts;
    if (!app_host_.empty()) hosts.push_back(app_host_);
    hosts.insert(hosts.end(), kFixedHosts.begin(), kFixedHosts.end());
    return hosts;
}

}  // namespace orv::lib
