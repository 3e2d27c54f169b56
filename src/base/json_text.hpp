// Writing text as a JSON string literal (which is also a JavaScript one).
#pragma once

#include <string>
#include <string_view>

#include "base/utf8.hpp"

namespace orv {

// Appends `text` to `out` as a JSON string, quotes included: the characters
// JSON must escape are escaped, and every byte sequence that is not UTF-8
// becomes U+FFFD, so the result always reads back as the text it stands for.
inline void append_json_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    const std::string valid = repair_utf8(text);
    out.reserve(out.size() + valid.size() + 2);
    out += '"';
    for (const char c : valid) {
        const auto b = static_cast<unsigned char>(c);
        switch (b) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (b < 0x20) {
                    out += "\\u00";
                    out += kHex[b >> 4];
                    out += kHex[b & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

inline std::string json_quote(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

}  // namespace orv
