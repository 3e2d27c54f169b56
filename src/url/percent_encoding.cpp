/*
 * Both functions append to the caller's string: encoding alternates between bulk copies of allowed
 * bytes and escaping the character that stopped the run, while decoding makes one pass over raw
 * bytes without checking UTF-8.
 */
#include "url/percent_encoding.hpp"

#include "url/chars.hpp"

namespace orv::url::detail {

void append_percent_encoded(std::string& out, std::string_view input, EncodeSet set) {
    std::size_t i = 0;
    const std::size_t n = input.size();
    while (i < n) {
        // Copy the longest run that needs no encoding in one go; typical
        // components are nothing but such a run.
        std::size_t run = i;
        while (run < n && !in_encode_set(static_cast<unsigned char>(input[run]), set)) ++run;
        out.append(input.data() + i, run - i);
        i = run;
        if (i == n) break;

        const auto c = static_cast<unsigned char>(input[i]);
        if (c < 0x80) {
            append_percent_byte(out, c);
            ++i;
            continue;
        }
        // A positive step is the length of a sequence to escape byte by byte; a negative one is
        // the number of bytes replaced by a single U+FFFD. Zero would loop forever.
        const int step = utf8_step(input, i);
        if (step > 0) {
            for (int k = 0; k < step; ++k) append_percent_byte(out, static_cast<unsigned char>(input[i + k]));
            i += static_cast<std::size_t>(step);
        } else {
            out.append("%EF%BF%BD");  // U+FFFD REPLACEMENT CHARACTER
            i += static_cast<std::size_t>(-step);
        }
    }
}

bool append_percent_decoded(std::string& out, std::string_view input) {
    unsigned char seen = 0;
    const std::size_t n = input.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(input[i]);
        // Both digits must lie inside the input, so a trailing "%4" is copied unchanged.
        if (c == '%' && i + 2 < n && is_ascii_hex_digit(static_cast<unsigned char>(input[i + 1])) &&
            is_ascii_hex_digit(static_cast<unsigned char>(input[i + 2]))) {
            c = static_cast<unsigned char>(hex_value(static_cast<unsigned char>(input[i + 1])) * 16 +
                                           hex_value(static_cast<unsigned char>(input[i + 2])));
            // Decoded output is not rescanned: "%2541" gives "%41".
            i += 2;
        }
        // Bit 7 stays set once any byte has it, so "%C3" returns false; empty input returns true.
        seen |= c;
        out.push_back(static_cast<char>(c));
    }
    return seen < 0x80;
}

}  // namespace orv::url::detail
