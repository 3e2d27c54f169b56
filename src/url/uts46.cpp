// UTS #46 ToASCII as the URL Standard calls it (see idna.hpp): map, normalize
// to NFC, then check and convert each label. Every step is linear in the
// domain's length (Punycode and the reordering of combining marks are
// n log n in a label's length), however many labels it has.
#include <string>
#include <string_view>

#include "url/chars.hpp"
#include "url/idna.hpp"
#include "url/nfc.hpp"
#include "url/punycode.hpp"
#include "url/unicode_data.hpp"

namespace orv::url::detail {
namespace {

using unicode::BidiClass;
using unicode::IdnaStatus;
using unicode::JoiningType;
using unicode::record;

constexpr char32_t kZeroWidthNonJoiner = 0x200C;
constexpr char32_t kZeroWidthJoiner = 0x200D;
constexpr std::uint8_t kVirama = 9;  // Canonical_Combining_Class

// The mapping step: each code point of the well-formed UTF-8 `domain` is
// kept, replaced by its mapping or dropped, into `out`. False at the first
// disallowed code point, which would fail the domain whatever follows.
bool map_domain(std::string_view domain, std::u32string& out) {
    for (std::size_t i = 0; i < domain.size();) {
        const auto byte = static_cast<unsigned char>(domain[i]);
        if (byte < 0x80) {
            // With UseSTD3ASCIIRules=false every ASCII code point is valid
            // but the upper-case letters, which map to lower case.
            out.push_back(static_cast<char32_t>(ascii_lower(static_cast<char>(byte))));
            ++i;
            continue;
        }
        const int length = utf8_step(domain, i);
        if (length <= 0) return false;
        const char32_t cp = utf8_decode(domain, i, length);
        i += static_cast<std::size_t>(length);
        const unicode::CodePointRecord& r = record(cp);
        switch (unicode::idna_status(r)) {
            case IdnaStatus::Valid:
                out.push_back(cp);
                break;
            case IdnaStatus::Mapped: {
                char32_t single;
                out.append(unicode::mapping(cp, r, single));
                break;
            }
            case IdnaStatus::Ignored:
                break;
            case IdnaStatus::Disallowed:
                return false;
        }
    }
    return true;
}

bool is_ascii(std::u32string_view label) noexcept {
    for (char32_t c : label)
        if (c >= 0x80) return false;
    return true;
}

bool starts_with_ace_prefix(std::u32string_view label) noexcept {
    return label.size() >= 4 && label[0] == 'x' && label[1] == 'n' && label[2] == '-' && label[3] == '-';
}

// The Bidi rule (RFC 5893 section 2) applies to every label once any label
// holds a right-to-left character, so each label's verdict is kept until the
// whole domain has been seen.
struct BidiVerdict {
    bool right_to_left_domain = false;  // some label holds R, AL or AN
    bool every_label_passes = true;
};

bool passes_bidi_rule(std::u32string_view label, bool& has_right_to_left) noexcept {
    const BidiClass first = unicode::bidi_class(record(label.front()));
    const bool rtl = first == BidiClass::R || first == BidiClass::AL;
    bool allowed = rtl || first == BidiClass::L;  // rule 1
    bool has_en = false, has_an = false;
    BidiClass last = first;  // the last that is not NSM
    for (char32_t c : label) {
        const BidiClass b = unicode::bidi_class(record(c));
        switch (b) {
            case BidiClass::R:
            case BidiClass::AL:
                has_right_to_left = true;
                allowed &= rtl;  // rules 2 and 5
                break;
            case BidiClass::AN:
                has_right_to_left = true;
                has_an = true;
                allowed &= rtl;
                break;
            case BidiClass::L:
                allowed &= !rtl;
                break;
            case BidiClass::EN:
                has_en = true;
                break;
            case BidiClass::ES:
            case BidiClass::CS:
            case BidiClass::ET:
            case BidiClass::ON:
            case BidiClass::BN:
            case BidiClass::NSM:
                break;
            case BidiClass::Other:
                allowed = false;
                break;
        }
        if (b != BidiClass::NSM) last = b;
    }
    if (rtl) {
        // Rule 3: ends in R, AL, EN or AN (then NSM); rule 4: not both EN and AN.
        return allowed && (last == BidiClass::R || last == BidiClass::AL || last == BidiClass::EN ||
                           last == BidiClass::AN) && !(has_en && has_an);
    }
    return allowed && (last == BidiClass::L || last == BidiClass::EN);  // rule 6
}

// CONTEXTJ (RFC 5892 appendix A.1 and A.2) for the joiner at `i`.
bool joiner_allowed(std::u32string_view label, std::size_t i) noexcept {
    if (i > 0 && record(label[i - 1]).ccc == kVirama) return true;
    if (label[i] == kZeroWidthJoiner) return false;
    // Zero width non-joiner: (L|D) T* ZWNJ T* (R|D). The scans stop at the
    // first non-T, a joiner included, so each run of T is crossed at most
    // twice over the label.
    std::size_t before = i;
    while (before > 0 && unicode::joining_type(record(label[before - 1])) == JoiningType::T) --before;
    if (before == 0) return false;
    const JoiningType left = unicode::joining_type(record(label[before - 1]));
    if (left != JoiningType::L && left != JoiningType::D) return false;
    std::size_t after = i + 1;
    while (after < label.size() && unicode::joining_type(record(label[after])) == JoiningType::T) ++after;
    if (after == label.size()) return false;
    const JoiningType right = unicode::joining_type(record(label[after]));
    return right == JoiningType::R || right == JoiningType::D;
}

// The validity criteria of UTS #46 section 4.1 for a non-empty label in NFC,
// with CheckHyphens=false, CheckJoiners=true and nontransitional processing;
// the Bidi rule is recorded in `bidi` for the domain's verdict. (A label never
// holds a full stop: labels are split at them, and Punycode decodes to none.)
bool is_valid_label(std::u32string_view label, BidiVerdict& bidi) {
    if (starts_with_ace_prefix(label)) return false;
    if (unicode::is_mark(record(label.front()))) return false;
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (unicode::idna_status(record(label[i])) != IdnaStatus::Valid) return false;
        if ((label[i] == kZeroWidthNonJoiner || label[i] == kZeroWidthJoiner) && !joiner_allowed(label, i))
            return false;
    }
    bool has_right_to_left = false;
    bidi.every_label_passes &= passes_bidi_rule(label, has_right_to_left);
    bidi.right_to_left_domain |= has_right_to_left;
    return true;
}

void append_ascii(std::u32string_view label, std::string& out) {
    for (char32_t c : label) out.push_back(static_cast<char>(c));
}

// Checks one label of the mapped and normalized domain and appends its ASCII
// form. `decoded` is working space.
bool append_label(std::u32string_view label, BidiVerdict& bidi, std::u32string& decoded, std::string& out) {
    if (label.empty()) return true;  // VerifyDnsLength=false
    if (starts_with_ace_prefix(label)) {
        // A Punycode label must be ASCII, decode, and decode to a valid label
        // that Punycode was needed for. It is kept as written.
        if (!is_ascii(label)) return false;
        decoded.clear();
        if (!punycode::decode(label.substr(4), decoded)) return false;
        if (decoded.empty() || is_ascii(decoded) || !is_nfc(decoded) || !is_valid_label(decoded, bidi)) return false;
        append_ascii(label, out);
        return true;
    }
    if (!is_valid_label(label, bidi)) return false;
    if (is_ascii(label)) {
        append_ascii(label, out);
        return true;
    }
    out.append("xn--");
    return punycode::encode(label, out);
}

}  // namespace

bool uts46_to_ascii(std::string_view domain, std::string& out) {
    std::u32string text, scratch;
    text.reserve(domain.size());
    if (!map_domain(domain, text)) return false;
    to_nfc(text, scratch);

    const std::size_t start = out.size();
    out.reserve(start + text.size());
    BidiVerdict bidi;
    const std::u32string_view all(text);
    for (std::size_t label_start = 0;;) {
        std::size_t end = all.find(U'.', label_start);
        if (end == std::u32string_view::npos) end = all.size();
        if (!append_label(all.substr(label_start, end - label_start), bidi, scratch, out)) {
            out.resize(start);
            return false;
        }
        if (end == all.size()) break;
        out.push_back('.');
        label_start = end + 1;
    }
    if (bidi.right_to_left_domain && !bidi.every_label_passes) {
        out.resize(start);
        return false;
    }
    return true;
}

}  // namespace orv::url::detail
