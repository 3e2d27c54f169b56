// The host parser and serializers: domains, IPv4, IPv6 and opaque hosts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace orv::url::detail {

using IPv6Address = std::array<std::uint16_t, 8>;

// Parses the host text of an authority (between the userinfo and the port) and
// appends its serialization to `out`. Special URLs get domains and IPv4
// addresses; other schemes get opaque hosts. Returns the kind of host, or no
// value (with `out` unchanged) when the text is not a valid host.
std::optional<HostKind> append_host(std::string_view input, bool special, std::string& out);

// The parts, exposed for tests.
std::optional<std::uint32_t> parse_ipv4(std::string_view input) noexcept;
std::optional<IPv6Address> parse_ipv6(std::string_view input) noexcept;
bool ends_in_a_number(std::string_view domain) noexcept;
void append_ipv4(std::string& out, std::uint32_t address);
void append_ipv6(std::string& out, const IPv6Address& address);

}  // namespace orv::url::detail
