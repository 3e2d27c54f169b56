// Finding the next byte of a small set, 16 bytes at a time, for the parser's
// loops over long paths, queries and fragments, where most bytes are copied as
// they are.
//
// Bytes16 is a vector type that GCC and Clang lower to the target's SIMD
// instructions (SSE2 on x86-64, NEON on ARM) or to plain code elsewhere; no
// intrinsics, so nothing here depends on the target.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace orv::url::detail {

using Bytes16 = unsigned char __attribute__((vector_size(16)));

inline Bytes16 load16(const char* p) noexcept {
    Bytes16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Whether any lane is non-zero.
inline bool any_lane(Bytes16 v) noexcept {
    std::uint64_t halves[2];
    std::memcpy(halves, &v, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

// The index of the first non-zero lane of `v`, which has one.
inline std::size_t first_lane(Bytes16 v) noexcept {
    std::uint64_t halves[2];
    std::memcpy(halves, &v, sizeof halves);
    if constexpr (std::endian::native == std::endian::little) {
        return halves[0] != 0 ? static_cast<std::size_t>(std::countr_zero(halves[0])) / 8
                              : 8 + static_cast<std::size_t>(std::countr_zero(halves[1])) / 8;
    } else {
        return halves[0] != 0 ? static_cast<std::size_t>(std::countl_zero(halves[0])) / 8
                              : 8 + static_cast<std::size_t>(std::countl_zero(halves[1])) / 8;
    }
}

// 0xFF in lanes `first` to 15, 0 before.
inline Bytes16 lanes_from(std::size_t first) noexcept {
    constexpr Bytes16 kLane = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    return (Bytes16)(kLane >= static_cast<unsigned char>(first));
}

// A set of bytes: the C0 controls, space, everything above U+007E (where every
// percent-encode set starts) and the printable ASCII bytes `Extra`.
template <unsigned char... Extra>
struct StopBytes {
    static constexpr bool has(unsigned char c) noexcept { return c <= ' ' || c >= 0x7F || ((c == Extra) || ...); }

    struct Table {
        bool has[256];
    };
    static constexpr Table make_table() noexcept {
        Table t{};
        for (int c = 0; c < 256; ++c) t.has[c] = has(static_cast<unsigned char>(c));
        return t;
    }
    static constexpr Table kTable = make_table();

    // 0xFF in the lanes whose byte is in the set.
    static Bytes16 lanes(Bytes16 v) noexcept {
        return ((Bytes16)((Bytes16)(v - 0x21) >= 0x5E) | ... | (Bytes16)(v == Extra));
    }
};

// Whether `Set` holds exactly the bytes for which `pred` is true.
template <class Set, class Pred>
constexpr bool same_bytes(Pred pred) noexcept {
    for (int c = 0; c < 256; ++c)
        if (Set::has(static_cast<unsigned char>(c)) != pred(static_cast<unsigned char>(c))) return false;
    return true;
}

// The index of the first byte of `Set` in `s` at or after `from`, or s.size().
template <class Set>
std::size_t find_stop(std::string_view s, std::size_t from) noexcept {
    const char* const data = s.data();
    const std::size_t n = s.size();
    std::size_t i = from;
    for (; i + 16 <= n; i += 16) {
        const Bytes16 hits = Set::lanes(load16(data + i));
        if (any_lane(hits)) return i + first_lane(hits);
    }
    if (i == n) return n;
    if (n >= 16) {
        // The last 16 bytes of `s`, without the lanes before `i`.
        const std::size_t start = n - 16;
        const Bytes16 hits = Set::lanes(load16(data + start)) & lanes_from(i - start);
        return any_lane(hits) ? start + first_lane(hits) : n;
    }
    while (i < n && !Set::kTable.has[static_cast<unsigned char>(data[i])]) ++i;
    return i;
}

}  // namespace orv::url::detail
