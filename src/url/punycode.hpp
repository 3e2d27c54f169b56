// Punycode (RFC 3492): the Bootstring encoding of a label's code points in
// ASCII letters, digits and hyphens, without the "xn--" prefix.
//
// Integers are 32-bit unsigned and every step that would overflow them is a
// failure, as the RFC's sample code does. Both directions take O(n log n)
// time in the label's length (the RFC's plain algorithms are quadratic, which
// a long label would make a denial of service).
#pragma once

#include <string>
#include <string_view>

namespace orv::url::detail::punycode {

// Appends the encoding of `label` to `out` (lower-case letters). Returns false
// on overflow, leaving `out` as it was.
bool encode(std::u32string_view label, std::string& out);

// Appends the code points that `encoded` (ASCII code points, upper or lower
// case) stands for to `out`. Returns false, leaving `out` as it was, when it
// is not Punycode: a character that is not a digit of the encoding, a number
// cut short, an overflow, or a code point beyond U+10FFFF or a surrogate.
bool decode(std::u32string_view encoded, std::u32string& out);

}  // namespace orv::url::detail::punycode
