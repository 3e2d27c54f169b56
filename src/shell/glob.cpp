/*
 * Matches URLs against permission patterns part by part. UrlPattern::parse() cuts the pattern into
 * scheme, host, port and rest once, lowering the first two, and matches() runs glob_match over the
 * same parts of a parsed URL. glob_match goes back only to the latest star, so two saved positions
 * replace recursion.
 */
#include "shell/glob.hpp"

#include <algorithm>
#include <cstddef>

#include "url/url.hpp"

namespace orv::shell {

bool glob_match(std::string_view pattern, std::string_view text) noexcept {
    std::size_t p = 0;
    std::size_t t = 0;
    // Where to resume after the last "*": the pattern just past it, and the
    // text position that "*" currently swallows up to.
    std::size_t star = std::string_view::npos;
    std::size_t star_text = 0;
    while (t < text.size()) {
        // A "*" in the pattern is kept out of the literal comparison, or it would stand for a
        // single byte wherever the text holds "*" too.
        if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && pattern[p] == text[t]))) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = ++p;
            star_text = t;
        } else if (star != std::string_view::npos) {
            // The latest star swallows one more byte and the rest is tried again. With "*ab" on
            // "aab" it first takes nothing, fails at the second "a", then takes one byte and
            // matches.
            p = star;
            t = ++star_text;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

namespace {

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

// Splits "host[:port]" with bracketed IPv6 hosts in mind. Returns false when a
// bracket is left open or followed by anything but a port.
bool split_host_port(std::string_view authority, std::string_view& host, std::string_view& port, bool& has_port) {
    std::size_t colon = std::string_view::npos;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return false;
            // Brackets stay with the host: "[::1]:80" splits into "[::1]" and "80", and the colons
            // inside are not mistaken for the port's.
            colon = close + 1;
        }
    } else {
        colon = authority.rfind(':');
    }
    has_port = colon != std::string_view::npos;
    host = authority.substr(0, colon);
    port = has_port ? authority.substr(colon + 1) : std::string_view{};
    return true;
}

}  // namespace

Result<UrlPattern> UrlPattern::parse(std::string_view pattern) {
    const auto invalid = [] { return fail("invalid URL pattern"); };
    const std::size_t scheme_end = pattern.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0) return invalid();
    const std::string_view after = pattern.substr(scheme_end + 3);
    // Without a path the search gives npos, which min turns into the full length; rest_ is then
    // empty and covers any path.
    const std::size_t authority_end = std::min(after.find_first_of("/?#"), after.size());
    const std::string_view authority = after.substr(0, authority_end);
    if (authority.find('@') != std::string_view::npos) return invalid();

    UrlPattern out;
    std::string_view host;
    std::string_view port;
    if (!split_host_port(authority, host, port, out.has_port_) || host.empty()) return invalid();
    out.text_ = std::string(pattern);
    out.scheme_ = ascii_lower(pattern.substr(0, scheme_end));
    out.host_ = ascii_lower(host);
    out.port_ = std::string(port);
    out.rest_ = std::string(after.substr(authority_end));
    return out;
}

bool UrlPattern::matches(const url::Url& url) const {
    if (!url.has_host() || url.has_opaque_path()) return false;
    if (!glob_match(scheme_, url.scheme()) || !glob_match(host_, url.hostname())) return false;
    if (has_port_ ? !glob_match(port_, url.port()) : !url.port().empty()) return false;
    if (rest_.empty()) return true;
    std::string rest(url.pathname());
    rest += url.search();
    rest += url.hash();
    return glob_match(rest_, rest);
}

}  // namespace orv::shell
