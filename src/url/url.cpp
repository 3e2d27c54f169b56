// URL API getters and the small public helpers.
#include "url/url.hpp"

#include "url/idna.hpp"

namespace orv::url {

std::string_view describe(ParseError e) noexcept {
    switch (e) {
        case ParseError::MissingSchemeNonRelativeUrl: return "relative URL without a base";
        case ParseError::InvalidCredentials: return "credentials without a host";
        case ParseError::HostMissing: return "missing host";
        case ParseError::HostInvalid: return "invalid host";
        case ParseError::PortOutOfRange: return "port out of range";
        case ParseError::PortInvalid: return "invalid port";
        case ParseError::TooLong: return "URL too long";
    }
    // Reached only for a value outside the enumerators. With no default in the switch, a compiler
    // can warn when a new enumerator lacks a case.
    return "invalid URL";
}

namespace {

// A view of href_[begin, end), empty where the range does not fit, so that a
// default-constructed Url answers "" everywhere.
std::string_view slice(const std::string& s, std::uint32_t begin, std::uint32_t end) noexcept {
    // Clamping comes first: afterwards begin < end also proves begin is inside the string, so
    // substr cannot throw out of this noexcept function.
    if (end > s.size()) end = static_cast<std::uint32_t>(s.size());
    if (begin >= end) return {};
    return std::string_view(s).substr(begin, end - begin);
}

}  // namespace

// The query is tested first because it precedes the fragment when both are present.
std::uint32_t Url::path_end() const noexcept {
    if (query_start_ != npos) return query_start_;
    if (fragment_start_ != npos) return fragment_start_;
    return static_cast<std::uint32_t>(href_.size());
}

// Like the other string_view getters, this points into href_, so the result must not outlive the
// Url or a change to it.
std::string_view Url::scheme() const noexcept { return slice(href_, 0, scheme_end_); }

std::string_view Url::protocol() const noexcept {
    return href_.empty() ? std::string_view() : slice(href_, 0, scheme_end_ + 1);
}

bool Url::is_special() const noexcept { return special_; }

std::string_view Url::username() const noexcept { return slice(href_, username_start_, username_end_); }

std::string_view Url::password() const noexcept {
    // href_[username_end_] is the ':' that separates the two.
    return password_end_ > username_end_ ? slice(href_, username_end_ + 1, password_end_) : std::string_view();
}

std::string_view Url::host() const noexcept {
    // With a host there is never a "/." before the path, so the host and port
    // run up to the path.
    return has_host() ? slice(href_, host_start_, path_start_) : std::string_view();
}

std::string_view Url::hostname() const noexcept { return slice(href_, host_start_, host_end_); }

std::string_view Url::port() const noexcept {
    // The offsets alone cannot tell that a port is absent: in "x:/.//p" host_end_ is 2 and
    // path_start_ is 4, so the slice would be ".".
    return port_value_ != npos ? slice(href_, host_end_ + 1, path_start_) : std::string_view();
}

std::optional<std::uint16_t> Url::port_number() const noexcept {
    // This must precede the cast, which would turn npos into 65535, a valid port number.
    if (port_value_ == npos) return std::nullopt;
    return static_cast<std::uint16_t>(port_value_);
}

std::string_view Url::pathname() const noexcept { return slice(href_, path_start_, path_end()); }

std::string_view Url::query() const noexcept {
    if (query_start_ == npos) return {};
    const std::uint32_t end = fragment_start_ != npos ? fragment_start_ : static_cast<std::uint32_t>(href_.size());
    return slice(href_, query_start_ + 1, end);
}

std::string_view Url::fragment() const noexcept {
    if (fragment_start_ == npos) return {};
    return slice(href_, fragment_start_ + 1, static_cast<std::uint32_t>(href_.size()));
}

std::string_view Url::search() const noexcept {
    const std::string_view q = query();
    // Steps back over the '?' that query() skips. A bare "?" gives "" here, the same as no query;
    // has_query() tells the two apart.
    return q.empty() ? std::string_view() : slice(href_, query_start_, query_start_ + 1 + static_cast<std::uint32_t>(q.size()));
}

std::string_view Url::hash() const noexcept {
    const std::string_view f = fragment();
    // A bare "#" likewise gives "", while has_fragment() is still true.
    return f.empty() ? std::string_view() : slice(href_, fragment_start_, static_cast<std::uint32_t>(href_.size()));
}

std::optional<std::string> domain_to_ascii(std::string_view domain) {
    std::string out;
    // The helper appends, so `out` starts empty and holds just this domain's result.
    if (!detail::domain_to_ascii_append(domain, out)) return std::nullopt;
    return out;
}

}  // namespace orv::url
