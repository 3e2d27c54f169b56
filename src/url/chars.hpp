// Character classes and UTF-8 stepping shared by the URL parser's parts.
//
// The parser works on UTF-8 bytes. Every character that steers the state
// machine is ASCII, and in UTF-8 an ASCII byte is always a whole code point, so
// byte comparisons are exact. Non-ASCII text only matters where it is
// percent-encoded or handed to IDNA; those places decode it with `utf8_step`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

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

// One step of UTF-8 decoding at `s[i]` (which must be a non-ASCII byte).
// Returns the number of bytes of a well-formed sequence, or the negated length
// of the maximal ill-formed subpart, which a decoder replaces by one U+FFFD.
// This is the WHATWG Encoding Standard's UTF-8 decoder, one code point at a time.
inline int utf8_step(std::string_view s, std::size_t i) noexcept {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    int needed;
    unsigned char lower = 0x80, upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        if (lead == 0xE0) lower = 0xA0;  // overlong
        if (lead == 0xED) upper = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        if (lead == 0xF0) lower = 0x90;  // overlong
        if (lead == 0xF4) upper = 0x8F;  // above U+10FFFF
    } else {
        return -1;  // stray continuation byte or a lead byte that never occurs
    }
    for (int k = 1; k <= needed; ++k) {
        if (i + k >= s.size()) return -k;
        const unsigned char b = byte(i + k);
        if (b < lower || b > upper) return -k;
        lower = 0x80;
        upper = 0xBF;
    }
    return needed + 1;
}

// The code point of the well-formed sequence of `length` bytes (as returned
// by `utf8_step`) at `s[i]`.
inline char32_t utf8_decode(std::string_view s, std::size_t i, int length) noexcept {
    static constexpr unsigned char kLeadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
    char32_t cp = static_cast<unsigned char>(s[i]) & kLeadMask[length];
    for (int k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return cp;
}

// Whether `s` is entirely well-formed UTF-8.
inline bool is_valid_utf8(std::string_view s) noexcept {
    for (std::size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const int n = utf8_step(s, i);
        if (n < 0) return false;
        i += static_cast<std::size_t>(n);
    }
    return true;
}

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
