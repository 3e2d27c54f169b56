// UTS #46 through ICU. Only non-ASCII domains get here, so a typical URL never
// touches ICU.
#include <unicode/uchar.h>
#include <unicode/uidna.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "url/chars.hpp"
#include "url/idna.hpp"

namespace orv::url::detail {
namespace {

// The ICU object holds only the options and is safe to share between threads.
// It is made on first use and kept for the life of the process.
const UIDNA* uts46() noexcept {
    static const UIDNA* const instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* idna = uidna_openUTS46(
            UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
        return U_SUCCESS(status) ? idna : nullptr;
    }();
    return instance;
}

// Errors that the URL Standard's options switch off: VerifyDnsLength false
// (empty labels, label and domain lengths) and CheckHyphens false (hyphens at
// either end of a label or in its third and fourth places). ICU reports them
// regardless, so they are masked out here.
constexpr std::uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// UTS #46 for Unicode 15.1 changed the mapping of a few dozen characters
// that older ICU data still treats the old way (most visibly U+1E9E, which now
// maps to U+00DF instead of "ss"). A browser with a current ICU uses the new
// mapping; so do we, by rewriting those characters before ICU sees them.
struct Fixup {
    char32_t code_point;
    std::string_view replacement;  // UTF-8; empty when the character is now ignored
};
constexpr Fixup kFixups[] = {
#include "url/idna_icu_fixups.inc"
};

bool icu_predates_current_mapping() noexcept {
    static const bool older = [] {
        UVersionInfo version;
        u_getUnicodeVersion(version);
        return version[0] < 15 || (version[0] == 15 && version[1] < 1);
    }();
    return older;
}

const Fixup* find_fixup(char32_t code_point) noexcept {
    const auto it = std::lower_bound(std::begin(kFixups), std::end(kFixups), code_point,
                                     [](const Fixup& f, char32_t cp) { return f.code_point < cp; });
    return it != std::end(kFixups) && it->code_point == code_point ? it : nullptr;
}

char32_t decode_utf8(std::string_view s, std::size_t i, int length) noexcept {
    static constexpr unsigned char kLeadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
    char32_t cp = static_cast<unsigned char>(s[i]) & kLeadMask[length];
    for (int k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return cp;
}

// `domain` with the changed characters rewritten, in `scratch` if any was
// found; otherwise `domain` itself. `domain` is well-formed UTF-8.
std::string_view apply_fixups(std::string_view domain, std::string& scratch) {
    std::size_t copied = 0;
    for (std::size_t i = 0; i < domain.size();) {
        if (static_cast<unsigned char>(domain[i]) < 0x80) {
            ++i;
            continue;
        }
        const int length = utf8_step(domain, i);
        if (length <= 0) return domain;  // cannot happen on validated input; ICU will reject it
        if (const Fixup* fix = find_fixup(decode_utf8(domain, i, length))) {
            scratch.append(domain.substr(copied, i - copied)).append(fix->replacement);
            copied = i + static_cast<std::size_t>(length);
        }
        i += static_cast<std::size_t>(length);
    }
    if (copied == 0) return domain;
    scratch.append(domain.substr(copied));
    return scratch;
}

}  // namespace

bool uts46_to_ascii(std::string_view domain, std::string& out) {
    const UIDNA* idna = uts46();
    if (idna == nullptr || domain.size() > INT32_MAX / 4) return false;

    std::string corrected;
    if (icu_predates_current_mapping()) domain = apply_fixups(domain, corrected);

    const std::size_t start = out.size();
    // Mapping can lengthen a domain, Punycode more so; retry once with the
    // size ICU asks for if the first guess is short.
    std::size_t capacity = domain.size() * 2 + 32;
    for (int attempt = 0; attempt < 2; ++attempt) {
        out.resize(start + capacity);
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const int32_t length =
            uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data() + start,
                                   static_cast<int32_t>(capacity), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && length > 0) {
            capacity = static_cast<std::size_t>(length);
            continue;
        }
        if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0) break;
        out.resize(start + static_cast<std::size_t>(length));
        return true;
    }
    out.resize(start);
    return false;
}

}  // namespace orv::url::detail
