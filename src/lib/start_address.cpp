#include "lib/start_address.hpp"

#include <string>

namespace orv::lib {

Result<StartAddresses> start_addresses(std::string_view orvan_url) {
    auto origin = url::parse(orvan_url);
    if (!origin) {
        return fail("ORVAN_URL must be a full URL: " + std::string(url::describe(origin.error())));
    }
    // An absolute-path reference replaces the whole path and drops any query and
    // fragment; scheme, host and port stay.
    auto start = url::parse("/dashboard", &*origin);
    url::Url start_address = start ? std::move(*start) : *origin;
    return StartAddresses{std::move(*origin), std::move(start_address)};
}

}  // namespace orv::lib
