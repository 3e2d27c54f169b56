// Domain to ASCII around the UTS #46 call: the ASCII fast path and the checks
// the URL Standard adds after IDNA.
#include "url/chars.hpp"
#include "url/idna.hpp"

namespace orv::url::detail {

bool is_acceptable_ascii_domain(std::string_view ascii) noexcept {
    if (ascii.empty()) return false;
    for (char c : ascii)
        if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return false;
    return true;
}

bool domain_to_ascii_append(std::string_view domain, std::string& out) {
    const std::size_t start = out.size();
    if (is_ascii(domain)) {
        // UTS #46 maps ASCII to itself apart from upper case, and with
        // UseSTD3ASCIIRules false it rejects no ASCII code point, so lower-casing
        // is the whole of ToASCII for such a domain. Punycode labels stay as
        // written, as browser engines keep them.
        out.reserve(start + domain.size());
        for (char c : domain) out.push_back(ascii_lower(c));
    } else if (!is_valid_utf8(domain) || !uts46_to_ascii(domain, out)) {
        // An ill-formed sequence decodes to U+FFFD, which UTS #46 disallows.
        return false;
    }

    if (!is_acceptable_ascii_domain(std::string_view(out).substr(start))) {
        out.resize(start);
        return false;
    }
    return true;
}

}  // namespace orv::url::detail
