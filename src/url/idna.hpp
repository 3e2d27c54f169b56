// Domain to ASCII: the step of host parsing that turns a Unicode domain into
// the ASCII form a browser engine resolves.
#pragma once

#include <string>
#include <string_view>

namespace orv::url::detail {

// UTS #46 ToASCII with the URL Standard's options: CheckHyphens false,
// CheckBidi true, CheckJoiners true, UseSTD3ASCIIRules false,
// Transitional_Processing false, VerifyDnsLength false. Appends the result to
// `out` and returns true, or returns false (leaving `out` as it was) when the
// domain has an error that the URL Standard does not ignore.
//
// `domain` is well-formed UTF-8. Implemented in uts46.cpp on the tables of
// idna_tables.cpp (see unicode_data.hpp), the same on every platform; its time
// is linear in the length of `domain`.
bool uts46_to_ascii(std::string_view domain, std::string& out);

// The URL Standard's checks on a domain after IDNA: it is not empty and holds
// no forbidden domain code point.
bool is_acceptable_ascii_domain(std::string_view ascii) noexcept;

// The whole of domain to ASCII (beStrict false) on a percent-decoded, UTF-8
// domain, appending the result to `out`: an ASCII domain (Punycode labels
// included) is only lower-cased; anything else goes through `uts46_to_ascii`. Then
// an empty result or one holding a forbidden domain code point is a failure.
// On failure `out` is left as it was.
bool domain_to_ascii_append(std::string_view domain, std::string& out);

}  // namespace orv::url::detail
