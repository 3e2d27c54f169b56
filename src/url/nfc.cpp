// NFC: canonical decomposition, canonical ordering, canonical composition,
// with Hangul syllables by rule. The character data is in unicode_data.hpp.
#include "url/nfc.hpp"

#include <algorithm>

#include "url/unicode_data.hpp"

namespace orv::url::detail {
namespace {

using unicode::NfcQuickCheck;
using unicode::record;

// Hangul syllables (The Unicode Standard, section 3.12).
constexpr char32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
constexpr char32_t kLCount = 19, kVCount = 21, kTCount = 28;
constexpr char32_t kNCount = kVCount * kTCount, kSCount = kLCount * kNCount;

std::uint8_t ccc(char32_t c) noexcept { return record(c).ccc; }

// Yes when `text` is certainly in NFC, No when it certainly is not, Maybe
// when only normalizing tells.
NfcQuickCheck quick_check(std::u32string_view text) noexcept {
    NfcQuickCheck result = NfcQuickCheck::Yes;
    std::uint8_t last_ccc = 0;
    for (char32_t c : text) {
        const unicode::CodePointRecord& r = record(c);
        if (r.ccc != 0 && last_ccc > r.ccc) return NfcQuickCheck::No;
        switch (unicode::nfc_quick_check(r)) {
            case NfcQuickCheck::No:
                return NfcQuickCheck::No;
            case NfcQuickCheck::Maybe:
                result = NfcQuickCheck::Maybe;
                break;
            case NfcQuickCheck::Yes:
                break;
        }
        last_ccc = r.ccc;
    }
    return result;
}

void decompose(std::u32string_view text, std::u32string& out) {
    for (char32_t c : text) {
        if (c - kSBase < kSCount) {
            const char32_t s = c - kSBase;
            out.push_back(kLBase + s / kNCount);
            out.push_back(kVBase + s % kNCount / kTCount);
            if (s % kTCount != 0) out.push_back(kTBase + s % kTCount);
            continue;
        }
        const std::u32string_view d = unicode::decomposition(record(c));
        if (d.empty())
            out.push_back(c);
        else
            out.append(d);
    }
}

// Sorts every run of non-starters by combining class, keeping the order of
// equal classes.
void reorder(std::u32string& text) {
    const auto by_class = [](char32_t a, char32_t b) { return ccc(a) < ccc(b); };
    for (std::size_t i = 0; i < text.size();) {
        if (ccc(text[i]) == 0) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < text.size() && ccc(text[end]) != 0) ++end;
        const auto first = text.begin() + static_cast<std::ptrdiff_t>(i);
        const auto last = text.begin() + static_cast<std::ptrdiff_t>(end);
        if (!std::is_sorted(first, last, by_class)) std::stable_sort(first, last, by_class);
        i = end;
    }
}

// The primary composite of `a` followed by `b`, or 0 when there is none.
char32_t compose_pair(char32_t a, char32_t b) noexcept {
    if (a - kLBase < kLCount && b - kVBase < kVCount)
        return kSBase + ((a - kLBase) * kVCount + (b - kVBase)) * kTCount;
    if (a - kSBase < kSCount && (a - kSBase) % kTCount == 0 && b - kTBase - 1 < kTCount - 1) return a + (b - kTBase);
    const unicode::Composition* begin = unicode::kCompositions;
    const unicode::Composition* end = begin + unicode::kCompositionCount;
    const unicode::Composition* it = std::lower_bound(begin, end, a, [b](const unicode::Composition& c, char32_t first) {
        return c.first < first || (c.first == first && c.second < b);
    });
    return it != end && it->first == a && it->second == b ? it->composite : 0;
}

// Canonical composition, in place, of decomposed and reordered text.
void compose(std::u32string& text) {
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t starter = kNone;  // where the last starter was written
    std::uint8_t last_ccc = 0;    // of the last code point written after it
    std::size_t written = 0;
    for (const char32_t c : text) {
        const unicode::CodePointRecord& r = record(c);
        // Only a code point whose quick check is Maybe can be the second of a
        // composition; it combines unless something between blocks it.
        if (starter != kNone && unicode::nfc_quick_check(r) == NfcQuickCheck::Maybe &&
            (written == starter + 1 || (last_ccc != 0 && last_ccc < r.ccc))) {
            if (const char32_t composite = compose_pair(text[starter], c)) {
                text[starter] = composite;
                continue;
            }
        }
        if (r.ccc == 0) starter = written;
        last_ccc = r.ccc;
        text[written++] = c;
    }
    text.resize(written);
}

void normalize(std::u32string_view text, std::u32string& out) {
    out.clear();
    decompose(text, out);
    reorder(out);
    compose(out);
}

}  // namespace

void to_nfc(std::u32string& text, std::u32string& scratch) {
    if (quick_check(text) == NfcQuickCheck::Yes) return;
    normalize(text, scratch);
    text.swap(scratch);
}

bool is_nfc(std::u32string_view text) {
    switch (quick_check(text)) {
        case NfcQuickCheck::Yes:
            return true;
        case NfcQuickCheck::No:
            return false;
        case NfcQuickCheck::Maybe:
            break;
    }
    std::u32string normalized;
    normalize(text, normalized);
    return normalized == text;
}

}  // namespace orv::url::detail
