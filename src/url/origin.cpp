// Origins: the scheme, host and port that decide what is same-origin.
#include <string>

#include "url/url.hpp"

namespace orv::url {

std::string Origin::serialize() const {
    if (opaque) return "null";
    std::string out;
    out.reserve(scheme.size() + 3 + host.size() + 6);
    out.append(scheme).append("://").append(host);
    if (port) out.append(":").append(std::to_string(*port));
    return out;
}

Origin Url::origin() const {
    const std::string_view s = scheme();
    if (s == "blob") {
        // A blob URL made by a page carries that page's origin in its path:
        // "blob:https://app.example/uuid". Only http(s) origins are taken
        // over; anything else, and a path that is no URL, is opaque.
        const expected<Url, ParseError> inner = parse(pathname());
        if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return inner->origin();
        return Origin{};
    }
    if (s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp")
        return Origin{false, std::string(s), std::string(hostname()), port_number()};
    // file: and every non-special scheme get an opaque origin.
    return Origin{};
}

}  // namespace orv::url
