// The web application's origin and the address the main window opens on.
#pragma once

#include <string_view>

#include "base/error.hpp"
#include "url/url.hpp"

namespace orv::lib {

struct StartAddresses {
    url::Url app_origin;     // the ORVAN_URL build setting, parsed
    url::Url start_address;  // "/dashboard" resolved against it
};

// Parses `orvan_url` as an absolute URL and resolves "/dashboard" against it.
// A value that is not an absolute URL is an error ("ORVAN_URL must be a full
// URL: " and the parser's reason); a failed resolution falls back to the origin.
Result<StartAddresses> start_addresses(std::string_view orvan_url);

}  // namespace orv::lib
