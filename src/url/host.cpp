#include "url/host.hpp"

#include "url/chars.hpp"
#include "url/idna.hpp"
#include "url/percent_encoding.hpp"

namespace orv::url::detail {
namespace {

// Numbers beyond 32 bits are all equally invalid as address parts; parsing
// saturates here so that long digit strings cannot overflow.
constexpr std::uint64_t kSaturated = std::uint64_t{1} << 40;

// One dot-separated part of an IPv4 address: decimal, "0x" hex or "0" octal.
// "0x" alone counts as zero. No value when a digit is out of its radix.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) noexcept {
    if (input.empty()) return std::nullopt;
    unsigned radix = 10;
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (char ch : input) {
        const auto c = static_cast<unsigned char>(ch);
        unsigned digit;
        if (radix == 16) {
            if (!is_ascii_hex_digit(c)) return std::nullopt;
            digit = static_cast<unsigned>(hex_value(c));
        } else {
            if (!is_ascii_digit(c)) return std::nullopt;
            digit = c - '0';
            if (digit >= radix) return std::nullopt;
        }
        value = value * radix + digit;
        if (value > kSaturated) value = kSaturated;
    }
    return value;
}

// Opaque hosts (non-special schemes) keep their text, with controls and
// non-ASCII percent-encoded; only the forbidden host code points fail.
std::optional<HostKind> append_opaque_host(std::string_view input, std::string& out) {
    for (char c : input)
        if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) return std::nullopt;
    append_percent_encoded(out, input, EncodeSet::C0Control);
    return input.empty() ? HostKind::Empty : HostKind::Opaque;
}

enum class AsciiDomain : std::uint8_t { Valid, Invalid, NeedsIdna };

// One pass over a percent-decoded domain: lower-cases it in place if it is
// ASCII, and tells whether it is done (valid or not) or must go through IDNA
// (non-ASCII). An ASCII "xn--" label is kept as written, as browser engines
// keep it, so that we see the very host they load.
AsciiDomain lower_ascii_domain(char* text, std::size_t size) noexcept {
    bool forbidden = false;
    for (std::size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) return AsciiDomain::NeedsIdna;
        text[i] = ascii_lower(static_cast<char>(c));
        forbidden |= is_forbidden_domain_code_point(c);
    }
    return forbidden || size == 0 ? AsciiDomain::Invalid : AsciiDomain::Valid;
}

// Domains of special URLs: percent-decoded, through domain to ASCII, and read
// as an IPv4 address when the last label is a number.
std::optional<HostKind> append_domain(std::string_view input, std::string& out) {
    const std::size_t start = out.size();

    // Decode straight into the output (decoding never lengthens) so that the
    // common all-ASCII domain is lower-cased in place, with no copy.
    if (input.find('%') == std::string_view::npos)
        out.append(input);
    else
        append_percent_decoded(out, input);

    switch (lower_ascii_domain(out.data() + start, out.size() - start)) {
        case AsciiDomain::Valid:
            break;
        case AsciiDomain::Invalid:
            out.resize(start);
            return std::nullopt;
        case AsciiDomain::NeedsIdna: {
            const std::string unicode(std::string_view(out).substr(start));  // IDNA needs its input apart from its output
            out.resize(start);
            if (!domain_to_ascii_append(unicode, out)) return std::nullopt;
            break;
        }
    }

    const std::string_view domain = std::string_view(out).substr(start);
    if (!ends_in_a_number(domain)) return HostKind::Domain;
    const std::optional<std::uint32_t> address = parse_ipv4(domain);
    out.resize(start);
    if (!address) return std::nullopt;
    append_ipv4(out, *address);
    return HostKind::IPv4;
}

}  // namespace

std::optional<HostKind> append_host(std::string_view input, bool special, std::string& out) {
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') return std::nullopt;
        const std::optional<IPv6Address> address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return std::nullopt;
        out.push_back('[');
        append_ipv6(out, *address);
        out.push_back(']');
        return HostKind::IPv6;
    }
    if (!special) return append_opaque_host(input, out);
    return append_domain(input, out);
}

bool ends_in_a_number(std::string_view domain) noexcept {
    // A single trailing dot is allowed ("1.2.3.4." is an address).
    if (!domain.empty() && domain.back() == '.') {
        if (domain.size() == 1) return false;
        domain.remove_suffix(1);
    }
    const std::size_t dot = domain.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
    if (last.empty()) return false;
    // Decimal digits (octal ones are digits too), or a "0x" hex number: the
    // only spellings of an IPv4 number.
    std::size_t i = 0;
    while (i < last.size() && is_ascii_digit(static_cast<unsigned char>(last[i]))) ++i;
    if (i == last.size()) return true;
    if (i != 1 || last[0] != '0' || (last[1] != 'x' && last[1] != 'X')) return false;
    for (i = 2; i < last.size(); ++i)
        if (!is_ascii_hex_digit(static_cast<unsigned char>(last[i]))) return false;
    return true;
}

std::optional<std::uint32_t> parse_ipv4(std::string_view input) noexcept {
    if (!input.empty() && input.back() == '.' && input.size() > 1) input.remove_suffix(1);

    std::uint64_t numbers[4];
    int count = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = input.find('.', start);
        const std::string_view part =
            input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (count == 4) return std::nullopt;
        const std::optional<std::uint64_t> number = parse_ipv4_number(part);
        if (!number) return std::nullopt;
        numbers[count++] = *number;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }

    // Every part but the last is one byte; the last fills the bytes left over.
    for (int i = 0; i + 1 < count; ++i)
        if (numbers[i] > 255) return std::nullopt;
    const std::uint64_t last = numbers[count - 1];
    if (last >= (std::uint64_t{1} << (8 * (5 - count)))) return std::nullopt;

    std::uint64_t address = last;
    for (int i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(address);
}

std::optional<IPv6Address> parse_ipv6(std::string_view input) noexcept {
    IPv6Address address{};
    int piece = 0;
    int compress = -1;  // index of the "::", if any
    std::size_t p = 0;
    const std::size_t n = input.size();
    // The byte at `i`, or -1 past the end.
    const auto at = [&](std::size_t i) { return i < n ? static_cast<int>(static_cast<unsigned char>(input[i])) : -1; };

    if (at(p) == ':') {
        if (at(p + 1) != ':') return std::nullopt;
        p += 2;
        compress = ++piece;
    }
    while (at(p) != -1) {
        if (piece == 8) return std::nullopt;
        if (at(p) == ':') {
            if (compress != -1) return std::nullopt;
            ++p;
            compress = ++piece;
            continue;
        }

        unsigned value = 0;
        int length = 0;
        while (length < 4 && at(p) != -1 && is_ascii_hex_digit(static_cast<unsigned char>(at(p)))) {
            value = value * 16 + static_cast<unsigned>(hex_value(static_cast<unsigned char>(at(p))));
            ++p;
            ++length;
        }

        if (at(p) == '.') {
            // An embedded IPv4 address fills the last two pieces.
            if (length == 0) return std::nullopt;
            p -= static_cast<std::size_t>(length);
            if (piece > 6) return std::nullopt;
            int numbers_seen = 0;
            while (at(p) != -1) {
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4)
                        ++p;
                    else
                        return std::nullopt;
                }
                if (at(p) == -1 || !is_ascii_digit(static_cast<unsigned char>(at(p)))) return std::nullopt;
                int ipv4_piece = -1;
                while (at(p) != -1 && is_ascii_digit(static_cast<unsigned char>(at(p)))) {
                    const int digit = at(p) - '0';
                    if (ipv4_piece == -1)
                        ipv4_piece = digit;
                    else if (ipv4_piece == 0)
                        return std::nullopt;  // no leading zeros
                    else
                        ipv4_piece = ipv4_piece * 10 + digit;
                    if (ipv4_piece > 255) return std::nullopt;
                    ++p;
                }
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        }
        if (at(p) == ':') {
            ++p;
            if (at(p) == -1) return std::nullopt;
        } else if (at(p) != -1) {
            return std::nullopt;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }

    if (compress != -1) {
        // Move the pieces after "::" to the end; zeros fill the gap.
        int swaps = piece - compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    return address;
}

void append_ipv4(std::string& out, std::uint32_t address) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned byte = (address >> shift) & 0xFF;
        if (byte >= 100) out.push_back(static_cast<char>('0' + byte / 100));
        if (byte >= 10) out.push_back(static_cast<char>('0' + byte / 10 % 10));
        out.push_back(static_cast<char>('0' + byte % 10));
        if (shift != 0) out.push_back('.');
    }
}

void append_ipv6(std::string& out, const IPv6Address& address) {
    // The first longest run of two or more zero pieces becomes "::".
    int compress = -1, best_length = 1;
    for (int i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && address[j] == 0) ++j;
        if (j - i > best_length) {
            best_length = j - i;
            compress = i;
        }
        i = j;
    }

    constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 8; ++i) {
        if (i == compress) {
            out.append(i == 0 ? "::" : ":");
            i += best_length - 1;
            continue;
        }
        const unsigned piece = address[i];
        bool leading = true;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (piece >> shift) & 0xF;
            if (leading && digit == 0 && shift != 0) continue;
            leading = false;
            out.push_back(kHex[digit]);
        }
        if (i != 7) out.push_back(':');
    }
}

}  // namespace orv::url::detail
