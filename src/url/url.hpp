// URL parsing by the WHATWG URL Standard: the same host, path and origin that a
// browser engine sees for the same text. Bad input never throws; parse() returns
// an error value instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.hpp"

namespace orv::url {

// Why a text is not a URL. Names follow the Standard's validation errors that
// end the basic URL parser with failure.
enum class ParseError : std::uint8_t {
    MissingSchemeNonRelativeUrl,  // "relative URL without a base", or base with an opaque path
    InvalidCredentials,           // "@" with nothing after it in the authority
    HostMissing,                  // special URL with an empty host
    HostInvalid,                  // forbidden code point, bad IPv4/IPv6, IDNA failure
    PortOutOfRange,
    PortInvalid,
    TooLong,                      // input beyond what a URL may hold here (1 GiB)
};

// A short English description, e.g. "relative URL without a base".
std::string_view describe(ParseError e) noexcept;

enum class HostKind : std::uint8_t { None, Empty, Domain, IPv4, IPv6, Opaque };

struct Origin {
    bool opaque = true;
    std::string scheme;  // "https"
    std::string host;    // serialized host: "example.com", "[::1]", "1.2.3.4"
    std::optional<std::uint16_t> port;  // absent for the scheme's default port

    // "https://example.com:8080", or "null" for an opaque origin.
    std::string serialize() const;
    friend bool operator==(const Origin&, const Origin&) = default;
};

class Url {
public:
    // The serialization, as the href getter of the URL API returns it.
    const std::string& href() const noexcept { return href_; }

    // URL API getters (the same strings as the JavaScript URL object).
    std::string_view protocol() const noexcept;  // "https:"
    std::string_view username() const noexcept;
    std::string_view password() const noexcept;
    std::string_view host() const noexcept;      // hostname plus ":port" when there is one
    std::string_view hostname() const noexcept;  // "" when there is no host
    std::string_view port() const noexcept;      // "" for none or the default port
    std::string_view pathname() const noexcept;
    std::string_view search() const noexcept;    // "?q" or "" (also "" for an empty query)
    std::string_view hash() const noexcept;      // "#f" or "" (also "" for an empty fragment)
    Origin origin() const;

    // Record-level views, for code that needs more than the getters.
    std::string_view scheme() const noexcept;    // "https", without the colon
    bool is_special() const noexcept;            // http, https, ws, wss, ftp, file
    HostKind host_kind() const noexcept { return host_kind_; }
    bool has_host() const noexcept { return host_kind_ != HostKind::None; }
    std::optional<std::uint16_t> port_number() const noexcept;  // explicit, non-default port
    bool has_opaque_path() const noexcept { return opaque_path_; }
    bool has_query() const noexcept { return query_start_ != npos; }
    bool has_fragment() const noexcept { return fragment_start_ != npos; }
    std::string_view query() const noexcept;     // without "?"; "" when absent
    std::string_view fragment() const noexcept;  // without "#"; "" when absent

    friend bool operator==(const Url& a, const Url& b) noexcept { return a.href_ == b.href_; }

private:
    friend class Parser;
    static constexpr std::uint32_t npos = 0xFFFFFFFFu;

    // Where the authority ends: the path follows it, possibly after "/.".
    std::uint32_t authority_end() const noexcept { return has_host() ? path_start_ : scheme_end_ + 1; }
    // End of the path, i.e. where the query or fragment (or the text) starts.
    std::uint32_t path_end() const noexcept;

    // One buffer holds the whole serialization; components are offsets into it:
    //   scheme ":" ["//" [username [":" password] "@"] host [":" port]] ["/."] path ["?" query] ["#" fragment]
    std::string href_;
    std::uint32_t scheme_end_ = 0;      // index of ':' after the scheme
    std::uint32_t username_start_ = 0;  // all four of these are scheme_end_ + 1 without a host
    std::uint32_t username_end_ = 0;
    std::uint32_t password_end_ = 0;    // == username_end_ when no password; else href_[username_end_] == ':'
    std::uint32_t host_start_ = 0;
    std::uint32_t host_end_ = 0;        // the port, if any, follows as ":" digits
    std::uint32_t path_start_ = 0;      // where pathname() begins (after "/." if present)
    std::uint32_t query_start_ = npos;  // index of '?'
    std::uint32_t fragment_start_ = npos;  // index of '#'
    std::uint32_t port_value_ = npos;   // npos: no port (or the scheme's default)
    HostKind host_kind_ = HostKind::None;
    bool special_ = false;
    bool opaque_path_ = false;
};

// The basic URL parser with no state override. `base` is an already parsed URL.
expected<Url, ParseError> parse(std::string_view input, const Url* base = nullptr);

// Convenience: parse `base_text` first; a failing base fails the whole parse.
expected<Url, ParseError> parse(std::string_view input, std::string_view base_text);

// The Standard's "domain to ASCII" with beStrict false, for the toascii tests and
// for callers that hold a bare host name. Empty optional on failure.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace orv::url
