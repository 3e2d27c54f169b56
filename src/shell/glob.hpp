// Wildcard patterns for permission grants: window and web-view label globs, and
// URL patterns that say which remote pages a grant applies to.
#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace orv::url {
class Url;
}

namespace orv::shell {

// Matches `text` against `pattern`, byte by byte and case-sensitively: "*"
// stands for any run of bytes (the empty one too), "?" for exactly one byte,
// every other byte for itself. Runs in O(pattern * text) at worst, without
// recursion.
bool glob_match(std::string_view pattern, std::string_view text) noexcept;

// A pattern over URLs with an authority, written like one:
//   scheme "://" host [":" port] [path-query-fragment]
// Each part is a glob (see glob_match) matched against the same part of a
// parsed URL only, so a "*" in the host can never reach into the path:
// "https://*.example.com/*" does not match "https://evil.test/x.example.com/".
//   - scheme and host are compared in lower case (a parsed URL's are);
//   - without a port the URL must be on its scheme's default port; a port glob
//     is matched against the URL's port text ("" for the default port);
//   - without a path the pattern covers every path, query and fragment of the
//     origin; otherwise the path glob is matched against path + query + fragment.
// URLs without an authority ("mailto:", "data:") match no pattern.
class UrlPattern {
public:
    // Fails with "invalid URL pattern" for a text without "://", with
    // credentials, or with an empty scheme or host.
    static Result<UrlPattern> parse(std::string_view pattern);

    bool matches(const url::Url& url) const;
    const std::string& text() const noexcept { return text_; }

private:
    UrlPattern() = default;

    std::string text_;
    std::string scheme_;
    std::string host_;
    std::string port_;
    bool has_port_ = false;
    std::string rest_;  // path, query and fragment; empty: any
};

}  // namespace orv::shell
