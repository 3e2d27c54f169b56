// Percent-encoding and -decoding for the URL parser.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv::url::detail {

// The percent-encode sets. Every set also holds all code points above U+007E,
// so non-ASCII text is always encoded, as its UTF-8 bytes.
enum class EncodeSet : std::uint8_t {
    C0Control,     // C0 controls and above U+007E: opaque paths and opaque hosts
    Fragment,      // C0 + space " < > `
    Query,         // C0 + space " # < >
    SpecialQuery,  // query + ' (for special schemes)
    Path,          // query + ? ^ ` { }
    Userinfo,      // path + / : ; = @ [ \ ] |
    Component,     // userinfo + $ % & + ,
};

namespace encode_tables {

constexpr std::uint8_t bit(EncodeSet s) { return static_cast<std::uint8_t>(1u << static_cast<int>(s)); }

constexpr std::uint8_t kC0 = bit(EncodeSet::C0Control);
constexpr std::uint8_t kFragment = bit(EncodeSet::Fragment);
constexpr std::uint8_t kQuery = bit(EncodeSet::Query);
constexpr std::uint8_t kSpecialQuery = bit(EncodeSet::SpecialQuery);
constexpr std::uint8_t kPath = bit(EncodeSet::Path);
constexpr std::uint8_t kUserinfo = bit(EncodeSet::Userinfo);
constexpr std::uint8_t kComponent = bit(EncodeSet::Component);

// For each byte, the sets it belongs to. The sets nest as
// C0 < query < special-query, and query < path < userinfo < component, with
// the fragment set off to the side; the table is built in that order.
struct Table {
    std::uint8_t bits[256];
};

constexpr Table make_table() {
    Table t{};
    auto add = [&](std::string_view chars, std::uint8_t sets) {
        for (char c : chars) t.bits[static_cast<unsigned char>(c)] |= sets;
    };
    const std::uint8_t all = kC0 | kFragment | kQuery | kSpecialQuery | kPath | kUserinfo | kComponent;
    for (int c = 0; c < 256; ++c)
        if (c <= 0x1F || c > 0x7E) t.bits[c] = all;
    add(" \"<>", kFragment | kQuery | kSpecialQuery | kPath | kUserinfo | kComponent);
    add("`", kFragment | kPath | kUserinfo | kComponent);
    add("#", kQuery | kSpecialQuery | kPath | kUserinfo | kComponent);
    add("'", kSpecialQuery);
    add("?^{}", kPath | kUserinfo | kComponent);
    add("/:;=@[\\]|", kUserinfo | kComponent);
    add("$%&+,", kComponent);
    return t;
}

inline constexpr Table kTable = make_table();

}  // namespace encode_tables

constexpr bool in_encode_set(unsigned char c, EncodeSet set) noexcept {
    return (encode_tables::kTable.bits[c] & encode_tables::bit(set)) != 0;
}

// Appends `input` to `out`, percent-encoding every byte in `set`. Non-ASCII
// input is taken as UTF-8; each ill-formed sequence becomes the encoding of
// U+FFFD, as a browser's UTF-16 string would carry it.
void append_percent_encoded(std::string& out, std::string_view input, EncodeSet set);

// Appends "%XX" for one byte, upper-case hex.
inline void append_percent_byte(std::string& out, unsigned char byte) {
    constexpr char kHex[] = "0123456789ABCDEF";
    const char buf[3] = {'%', kHex[byte >> 4], kHex[byte & 0xF]};
    out.append(buf, 3);
}

// Appends the percent-decoding of `input` to `out`: "%" and two hex digits
// become that byte, anything else is copied. Returns true when every byte
// appended is ASCII.
bool append_percent_decoded(std::string& out, std::string_view input);

}  // namespace orv::url::detail
