/*
 * Parses a version by cutting the text into views from the right: build metadata first, then the
 * pre-release part, then the three numbers. Each piece is then checked by the small helpers above
 * the parser, and text is copied only once an identifier has passed. Every failure ends in the
 * same error, and a partly filled version is never returned.
 */
#include "manifest/version.hpp"

#include <algorithm>
#include <limits>
#include <optional>

namespace orv::manifest {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view text) { return std::all_of(text.begin(), text.end(), is_digit); }

// "0", or a digit run without a leading zero.
bool is_numeric_identifier(std::string_view text) {
    return !text.empty() && all_digits(text) && (text.size() == 1 || text.front() != '0');
}

std::optional<std::uint64_t> parse_number(std::string_view text) {
    if (!is_numeric_identifier(text)) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, since unsigned overflow would wrap silently. With
        // 1844674407370955161 read so far, a next digit 5 gives the largest 64-bit value and
        // passes; for 6 the limit drops to 1844674407370955160, so it is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Splits at "." into identifiers that each pass `valid`.
template <class Valid>
std::optional<std::vector<std::string>> parse_identifiers(std::string_view text, Valid valid) {
    std::vector<std::string> out;
    while (true) {
        const std::size_t dot = text.find('.');
        // With no dot left, the count is npos and the part is the whole remainder. A leading,
        // doubled or trailing dot yields an empty part, so "a..b" and "a." both fail.
        const std::string_view part = text.substr(0, dot);
        if (part.empty() || !std::all_of(part.begin(), part.end(), is_identifier_char) || !valid(part)) {
            return std::nullopt;
        }
        out.emplace_back(part);
        if (dot == std::string_view::npos) return out;
        text.remove_prefix(dot + 1);
    }
}

// "0" and "0a" pass and "01" does not: the leading-zero rule applies only to parts made wholly of
// digits.
bool valid_pre_release(std::string_view part) { return !all_digits(part) || is_numeric_identifier(part); }
bool any_identifier(std::string_view) { return true; }

}  // namespace

Result<SemanticVersion> parse_version(std::string_view text) {
    const auto invalid = [] { return fail("invalid application version"); };

    // Build metadata runs from the first "+" to the end; the pre-release part
    // from the first "-" before it (later "-" belong to its identifiers).
    std::string_view core = text;
    std::optional<std::string_view> build;
    std::optional<std::string_view> pre;
    // The "+" must be looked for first, as build metadata may itself hold a "-". "1.2.3-rc-1+b-7"
    // splits into "b-7", "rc-1" and "1.2.3".
    if (const std::size_t plus = core.find('+'); plus != std::string_view::npos) {
        build = core.substr(plus + 1);
        core = core.substr(0, plus);
    }
    if (const std::size_t dash = core.find('-'); dash != std::string_view::npos) {
        // An empty part is still present here, so "1.0.0-" reaches parse_identifiers and fails
        // instead of passing as a plain version.
        pre = core.substr(dash + 1);
        core = core.substr(0, dash);
    }

    SemanticVersion version;
    std::uint64_t* const fields[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t dot = core.find('.');
        if ((i < 2) == (dot == std::string_view::npos)) return invalid();
        const auto number = parse_number(core.substr(0, dot));
        if (!number) return invalid();
        *fields[i] = *number;
        core = i < 2 ? core.substr(dot + 1) : std::string_view{};
    }
    if (pre) {
        auto ids = parse_identifiers(*pre, valid_pre_release);
        if (!ids) return invalid();
        version.pre_release = std::move(*ids);
    }
    if (build) {
        auto ids = parse_identifiers(*build, any_identifier);
        if (!ids) return invalid();
        version.build_metadata = std::move(*ids);
    }
    return version;
}

}  // namespace orv::manifest
