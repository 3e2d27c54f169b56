// The Unicode properties that domain to ASCII needs, one record per code
// point: the UTS #46 status and mapping, what NFC needs (combining class,
// canonical decomposition, quick check, compositions), the Bidi class for the
// Bidi rule (RFC 5893), the joining type for the joiner rules (RFC 5892) and
// whether the code point is a combining mark.
//
// The tables are generated from Unicode's data files by gen_idna_tables.py
// into idna_tables.cpp, which also names the Unicode version they come from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orv::url::detail::unicode {

// UTS #46 status with UseSTD3ASCIIRules=false and nontransitional processing
// (deviations count as valid).
enum class IdnaStatus : std::uint8_t { Valid, Mapped, Ignored, Disallowed };

// The Bidi classes RFC 5893 names; every other class is Other.
enum class BidiClass : std::uint8_t { L, R, AL, EN, ES, ET, AN, CS, NSM, BN, ON, Other };

// Joining_Type: Non_Joining, Left, Right, Dual, Transparent, Join_Causing.
enum class JoiningType : std::uint8_t { U, L, R, D, T, C };

enum class NfcQuickCheck : std::uint8_t { Yes, No, Maybe };

// One record; many code points share it. Field order and meaning are those
// the generator writes.
struct CodePointRecord {
    std::int32_t mapping;               // Mapped, one code point: its difference to this one; else pool offset
    std::uint16_t decomposition;        // pool offset of the full canonical decomposition
    std::uint8_t mapping_length;        // code points in the mapping (Mapped only)
    std::uint8_t decomposition_length;  // 0: no canonical decomposition
    std::uint8_t ccc;                   // Canonical_Combining_Class
    std::uint8_t status;                // IdnaStatus
    std::uint8_t bidi;                  // BidiClass
    std::uint8_t joining;               // JoiningType
    std::uint8_t flags;                 // bit 0: General_Category M; bits 1-2: NfcQuickCheck
};

struct Composition {
    char32_t first, second, composite;
};

extern const char kUnicodeVersion[];      // of the character database the tables come from
extern const char kIdnaMappingVersion[];  // of the UTS #46 mapping table
extern const CodePointRecord kRecords[];
extern const char32_t kPool[];
extern const Composition kCompositions[];  // sorted by (first, second)
extern const std::size_t kCompositionCount;
extern const std::uint8_t kTrieTop[];
extern const std::uint16_t kTrieMiddle[];
extern const std::uint16_t kTrieLeaf[];

constexpr char32_t kMaxCodePoint = 0x10FFFF;

// The record of `cp`; above U+10FFFF, that of U+10FFFF (a disallowed
// noncharacter).
inline const CodePointRecord& record(char32_t cp) noexcept {
    if (cp > kMaxCodePoint) cp = kMaxCodePoint;
    const unsigned middle = kTrieTop[cp >> 10];
    const unsigned leaf = kTrieMiddle[(middle << 6) | ((cp >> 4) & 0x3F)];
    return kRecords[kTrieLeaf[(leaf << 4) | (cp & 0xF)]];
}

inline IdnaStatus idna_status(const CodePointRecord& r) noexcept { return static_cast<IdnaStatus>(r.status); }
inline BidiClass bidi_class(const CodePointRecord& r) noexcept { return static_cast<BidiClass>(r.bidi); }
inline JoiningType joining_type(const CodePointRecord& r) noexcept { return static_cast<JoiningType>(r.joining); }
inline bool is_mark(const CodePointRecord& r) noexcept { return (r.flags & 1) != 0; }
inline NfcQuickCheck nfc_quick_check(const CodePointRecord& r) noexcept {
    return static_cast<NfcQuickCheck>((r.flags >> 1) & 3);
}

// The UTS #46 mapping of a Mapped code point `cp` whose record is `r`, as a
// view into the pool, or one code point in `single`.
inline std::u32string_view mapping(char32_t cp, const CodePointRecord& r, char32_t& single) noexcept {
    if (r.mapping_length == 1) {
        single = static_cast<char32_t>(static_cast<std::int32_t>(cp) + r.mapping);
        return {&single, 1};
    }
    return {kPool + r.mapping, r.mapping_length};
}

// The full canonical decomposition (empty when the code point has none;
// Hangul syllables are decomposed by rule, not here).
inline std::u32string_view decomposition(const CodePointRecord& r) noexcept {
    return {kPool + r.decomposition, r.decomposition_length};
}

}  // namespace orv::url::detail::unicode
