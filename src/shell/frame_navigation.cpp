/*
 * Parses the address and looks its scheme up in a fixed list; text that fails to parse is refused
 * like an unlisted scheme.
 */
#include "shell/frame_navigation.hpp"

#include <algorithm>
#include <array>

#include "url/url.hpp"

namespace orv::shell {

bool frame_may_load(std::string_view address) {
    static constexpr std::array<std::string_view, 5> kWebSchemes = {"http", "https", "about", "data", "blob"};
    const auto parsed = url::parse(address);
    return parsed && std::find(kWebSchemes.begin(), kWebSchemes.end(), parsed->scheme()) != kWebSchemes.end();
}

}  // namespace orv::shell
