// Text helpers for the domain to ASCII tests: UTF-8 from code points, and
// code points spelt out for failure messages.
#pragma once

#include <string>
#include <string_view>

#include "base/utf8.hpp"

namespace orv::url::test {

inline std::string utf8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) orv::append_utf8(out, c);
    return out;
}

// "U+0061 U+00DF".
inline std::string code_points(std::u32string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char32_t c : text) {
        if (!out.empty()) out += ' ';
        std::string digits;
        for (char32_t v = c; v != 0 || digits.size() < 4; v >>= 4) digits.insert(digits.begin(), kHex[v & 0xF]);
        out += "U+" + digits;
    }
    return out;
}

}  // namespace orv::url::test
