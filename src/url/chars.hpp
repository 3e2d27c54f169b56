// Character classes shared by the URL parser's parts.
//
// The parser works on UTF-8 bytes. Every character that steers the state
// machine is ASCII, and in UTF-8 an ASCII byte is always a whole code point, so
// byte comparisons are exact. Non-ASCII text only matters where it is
// percent-encoded or handed to IDNA; those places decode it with `utf8_step`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/utf8.hpp"

namespace orv::url::detail {

constexpr bool is_ascii_alpha(unsigned char c) noexcept {
    return static_cast<unsigned char>((c | 0x20) - 'a') < 26;
}
constexpr bool is_ascii_digit(unsigned char c) noexcept {
    return static_cast<unsigned char>(c - '0') < 10;
}
constexpr bool is_ascii_hex_digit(unsigned char c) noexcept {
    return is_ascii_digit(c) || static_cast<unsigned char>((c | 0x20) - 'a') < 6;
}
constexpr bool is_ascii_alphanumeric(unsigned char c) noexcept {
    return is_ascii_alpha(c) || is_ascii_digit(c);
}
constexpr char ascii_lower(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c;
}
constexpr int hex_value(unsigned char c) noexcept {
    if (is_ascii_digit(c)) return c - '0';
    return ((c | 0x20) - 'a') + 10;
}

// "C0 control or space": what is trimmed from both ends of the input.
constexpr bool is_c0_control_or_space(unsigned char c) noexcept { return c <= 0x20; }
constexpr bool is_ascii_tab_or_newline(unsigned char c) noexcept {
    return c == '\t' || c == '\n' || c == '\r';
}

// Code points that may not appear in any host; opaque hosts are checked
// against this set.
constexpr bool is_forbidden_host_code_point(unsigned char c) noexcept {
    switch (c) {
        case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
        case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

// The stricter set for domains (after IDNA): adds the C0 controls, "%" and DEL.
constexpr bool is_forbidden_domain_code_point(unsigned char c) noexcept {
    return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// Two code points, an ASCII letter then ":" or "|": "C:" or "C|".
constexpr bool is_windows_drive_letter(std::string_view s) noexcept {
    return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) &&
           (s[1] == ':' || s[1] == '|');
}
// The normalized form has ":" only.
constexpr bool is_normalized_windows_drive_letter(std::string_view s) noexcept {
    return is_windows_drive_letter(s) && s[1] == ':';
}

// UTF-8 decoding is the program's one decoder (base/utf8.hpp).
using orv::is_valid_utf8;
using orv::utf8_decode;
using orv::utf8_step;

inline bool is_ascii(std::string_view s) noexcept {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// ASCII case-insensitive comparison against a lower-case ASCII literal.
constexpr bool equals_ascii_lower(std::string_view s, std::string_view lower) noexcept {
    if (s.size() != lower.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (ascii_lower(s[i]) != lower[i]) return false;
    return true;
}

}  // namespace orv::url::detail
