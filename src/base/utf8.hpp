// UTF-8 checks shared by everything that takes text from outside.
#pragma once

#include <string>
#include <string_view>

namespace orv {

// Replaces every ill-formed UTF-8 subsequence of `bytes` with U+FFFD, one for
// each maximal subpart (as the WHATWG Encoding Standard's decoder does), and
// leaves well-formed text unchanged.
inline std::string repair_utf8(std::string_view bytes) {
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t needed = 0;         // continuation bytes after the lead
        unsigned char low = 0x80, high = 0xBF;  // range of the first continuation
        if (lead < 0x80) {
            out.push_back(bytes[i++]);
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            needed = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            needed = 2;
            if (lead == 0xE0) low = 0xA0;   // no overlong forms
            if (lead == 0xED) high = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            needed = 3;
            if (lead == 0xF0) low = 0x90;   // no overlong forms
            if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
        } else {
            out.append(kReplacement);  // a stray continuation byte or an impossible lead
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        for (std::size_t k = 0; k < needed; ++k, ++j) {
            if (j >= bytes.size()) break;
            const auto b = static_cast<unsigned char>(bytes[j]);
            if (b < low || b > high) break;
            low = 0x80;
            high = 0xBF;
        }
        if (j - i == needed + 1) {
            out.append(bytes.substr(i, j - i));
        } else {
            // The lead and the continuation bytes that fitted form one maximal
            // subpart; the byte that broke the sequence starts afresh.
            out.append(kReplacement);
        }
        i = j;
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

// Whether `bytes` are well-formed UTF-8.
inline bool is_valid_utf8(std::string_view bytes) { return repair_utf8(bytes) == bytes; }

}  // namespace orv
