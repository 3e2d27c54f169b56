/*
 * Judges addresses by comparing their parts with the lists in a NavigationScope. Keeping an
 * address and trusting a document are separate questions: both accept the local origin first, but
 * the scheme list counts only for keeping. The comparisons are exact and case-sensitive, so list
 * entries must be spelled the way url::Url returns them. The free functions at the end use no
 * scope and look only at the address they are given.
 */
#include "shell/navigation_scope.hpp"

#include <algorithm>
#include <string_view>

namespace orv::shell {

namespace {

// An empty value never matches, so an address without a host is not kept even if an empty string
// got into the list.
bool contains(const std::vector<std::string>& list, std::string_view value) {
    return !value.empty() && std::find(list.begin(), list.end(), value) != list.end();
}

// The result follows the order of `a`, and empty entries drop out because contains() refuses them.
std::vector<std::string> common(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::string> out;
    std::copy_if(a.begin(), a.end(), std::back_inserter(out), [&](const std::string& item) { return contains(b, item); });
    return out;
}

constexpr std::string_view kLocalHost = "localhost";
constexpr std::string_view kLocalHostSuffix = ".localhost";

template <class Text>
bool local_for(const url::Url& address, std::span<const Text> served_schemes) {
    if (!address.port().empty()) return false;
    const std::string_view host = address.hostname();
    return std::any_of(served_schemes.begin(), served_schemes.end(), [&](std::string_view scheme) {
        if (scheme.empty()) return false;
        if (address.scheme() == scheme) return host == kLocalHost;
        // The length test makes the host exactly the scheme plus the suffix: for "orvan" that is 5
        // + 10 characters, "orvan.localhost". With the prefix and suffix tests alone,
        // "orvan.other.localhost" would pass too.
        return address.scheme() == "http" && host.size() == scheme.size() + kLocalHostSuffix.size() &&
               host.starts_with(scheme) && host.ends_with(kLocalHostSuffix);
    });
}

bool is_web_scheme(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

}  // namespace

bool is_local_address(const url::Url& address, std::span<const std::string> served_schemes) {
    return local_for(address, served_schemes);
}

bool is_local_address(const url::Url& address, std::span<const std::string_view> served_schemes) {
    return local_for(address, served_schemes);
}

bool NavigationScope::keeps(const url::Url& address) const {
    if (is_local_address(address, local_schemes)) return true;
    const std::string_view scheme = address.scheme();
    // This comes before the blob: case, so listing "blob" here would keep every blob: address
    // whatever its origin.
    if (contains(schemes, scheme)) return true;
    if (scheme == "blob") {
        // A blob: document belongs to whoever made it: a frame of any origin can
        // make one, so the address alone says nothing.
        const url::Origin origin = address.origin();
        return !origin.opaque && contains(hosts, origin.host);
    }
    return contains(hosts, address.hostname());
}

bool NavigationScope::trusts(const url::Url& document) const {
    if (is_local_address(document, local_schemes)) return true;
    const url::Origin origin = document.origin();
    // `schemes` is deliberately not consulted: a window may keep "about" pages without letting
    // them speak for the application.
    return !origin.opaque && is_web_scheme(origin.scheme) && contains(hosts, origin.host);
}

NavigationScope NavigationScope::intersect(const NavigationScope& other) const {
    // The three members have the same type, so a wrong order here would still compile; it must
    // follow their declaration in the struct.
    return {common(schemes, other.schemes), common(hosts, other.hosts), common(local_schemes, other.local_schemes)};
}

bool droppable(const url::Url& address) {
    const std::string_view scheme = address.scheme();
    return is_web_scheme(scheme) || scheme == "mailto" || scheme == "tel" || scheme == "file";
}

std::string dialog_title(const url::Url& document) {
    const url::Origin origin = document.origin();
    if (!origin.opaque) return origin.serialize();
    // data:, about:, a custom scheme: the scheme and what names the place,
    // without the path, which the page chooses freely.
    std::string title(document.scheme());
    // "data:text/html,x" has no host and becomes just "data:".
    title += ':';
    if (!document.hostname().empty()) title += "//" + std::string(document.host());
    return title;
}

}  // namespace orv::shell
