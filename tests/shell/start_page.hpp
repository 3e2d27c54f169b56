// What the tests of the asset store and the local origin share: the start page
// as it must come out, byte for byte (CR LF line ends, U+2026 before "</p>").
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace orv::shell::testing {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::string_view kStartPage =
    "<!doctype html>\r\n"
    "<meta charset=\"utf-8\" />\r\n"
    "<title>Orvan</title>\r\n"
    "<p>A abrir o Orvan\xE2\x80\xA6</p>\r\n";

inline Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

}  // namespace orv::shell::testing
