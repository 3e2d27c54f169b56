// UTF-8: the one decoder of the program, shared by everything that takes text
// from outside (the URL parser, the window-state file, JSON text, file names).
//
// Its rule is the WHATWG Encoding Standard's UTF-8 decoder: a lead byte says
// how many continuation bytes follow and which range the first of them lies in
// (which rules out overlong forms, surrogates and code points above U+10FFFF);
// an ill-formed sequence is replaced, one maximal subpart at a time, by U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orv {

// What a byte announces as the first of a multi-byte sequence: how many
// continuation bytes follow (0 when it cannot start one: ASCII, a continuation
// byte, C0, C1, F5..FF), and the range the first continuation byte must lie
// in. Later continuation bytes lie in 0x80..0xBF.
struct Utf8Lead {
    int continuation = 0;
    unsigned char first_low = 0x80;
    unsigned char first_high = 0xBF;
};

constexpr Utf8Lead utf8_lead(unsigned char b) noexcept {
    Utf8Lead lead;
    if (b >= 0xC2 && b <= 0xDF) {
        lead.continuation = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        lead.continuation = 2;
        if (b == 0xE0) lead.first_low = 0xA0;   // no overlong forms
        if (b == 0xED) lead.first_high = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        lead.continuation = 3;
        if (b == 0xF0) lead.first_low = 0x90;   // no overlong forms
        if (b == 0xF4) lead.first_high = 0x8F;  // nothing above U+10FFFF
    }
    return lead;
}

namespace detail {

// The `Continuation` bytes after the lead at `s[i]`, the first in low..high:
// the step's answer (see utf8_step). A constant count lets the compiler unroll
// each length on its own.
template <int Continuation>
inline int utf8_tail(std::string_view s, std::size_t i, unsigned char low, unsigned char high) noexcept {
    for (int k = 1; k <= Continuation; ++k) {
        if (i + k >= s.size()) return -k;
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (b < low || b > high) return -k;
        low = 0x80;
        high = 0xBF;
    }
    return Continuation + 1;
}

}  // namespace detail

// One step of decoding at `s[i]`, which must be a non-ASCII byte. Returns the
// number of bytes of a well-formed sequence, or the negated length of the
// maximal ill-formed subpart, which a decoder replaces by one U+FFFD.
inline int utf8_step(std::string_view s, std::size_t i) noexcept {
    const Utf8Lead lead = utf8_lead(static_cast<unsigned char>(s[i]));
    switch (lead.continuation) {
        case 1: return detail::utf8_tail<1>(s, i, lead.first_low, lead.first_high);
        case 2: return detail::utf8_tail<2>(s, i, lead.first_low, lead.first_high);
        case 3: return detail::utf8_tail<3>(s, i, lead.first_low, lead.first_high);
        default: return -1;  // a stray continuation byte or a lead that never occurs
    }
}

// The code point of the well-formed sequence of `length` bytes (as returned by
// `utf8_step`) at `s[i]`.
inline char32_t utf8_decode(std::string_view s, std::size_t i, int length) noexcept {
    static constexpr unsigned char kLeadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
    char32_t cp = static_cast<unsigned char>(s[i]) & kLeadMask[length];
    for (int k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return cp;
}

// Whether `bytes` are well-formed UTF-8.
inline bool is_valid_utf8(std::string_view bytes) noexcept {
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const int n = utf8_step(bytes, i);
        if (n < 0) return false;
        i += static_cast<std::size_t>(n);
    }
    return true;
}

// `bytes` with every maximal ill-formed subpart replaced by U+FFFD; well-formed
// text comes back unchanged.
inline std::string repair_utf8(std::string_view bytes) {
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            out.push_back(bytes[i++]);
            continue;
        }
        const int n = utf8_step(bytes, i);
        if (n > 0) {
            out.append(bytes.substr(i, static_cast<std::size_t>(n)));
            i += static_cast<std::size_t>(n);
        } else {
            // The byte that broke the sequence starts afresh.
            out.append(kReplacement);
            i += static_cast<std::size_t>(-n);
        }
    }
    return out;
}

// Appends the UTF-8 form of `code_point` (a Unicode scalar value).
inline void append_utf8(std::string& out, char32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

}  // namespace orv
