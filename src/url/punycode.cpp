// RFC 3492 with the parameters of section 5. The encoder and decoder follow
// the RFC's section 6 step for step, with one change each to keep them
// O(n log n): counting the code points below n before a position, and finding
// where each insertion ends up, go through a Fenwick tree over the positions
// instead of a scan of the label or an insertion into the middle of it.
#include "url/punycode.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace orv::url::detail::punycode {
namespace {

constexpr std::uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;
constexpr std::uint32_t kInitialBias = 72, kInitialN = 0x80;
constexpr std::uint32_t kMaxInt = UINT32_MAX;

std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first_time) noexcept {
    delta = first_time ? delta / kDamp : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    while (delta > ((kBase - kTMin) * kTMax) / 2) {
        delta /= kBase - kTMin;
        k += kBase;
    }
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) noexcept {
    if (k <= bias) return kTMin;
    if (k >= bias + kTMax) return kTMax;
    return k - bias;
}

char encode_digit(std::uint32_t d) noexcept {
    return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26));
}

// The value of a digit, or kBase when `c` is none.
std::uint32_t decode_digit(char32_t c) noexcept {
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= '0' && c <= '9') return c - '0' + 26;
    return kBase;
}

// `n` elements of T (uninitialized when T is), on the stack for labels of
// ordinary length.
template <typename T, std::size_t N>
class SmallBuffer {
public:
    explicit SmallBuffer(std::size_t n) {
        if (n > N) heap_.resize(n);
        data_ = heap_.empty() ? local_.data() : heap_.data();
    }
    SmallBuffer(const SmallBuffer&) = delete;
    SmallBuffer& operator=(const SmallBuffer&) = delete;

    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    T& operator[](std::size_t i) noexcept { return data_[i]; }
    const T& operator[](std::size_t i) const noexcept { return data_[i]; }

private:
    std::array<T, N> local_;
    std::vector<T> heap_;
    T* data_;
};

// A count for each of n positions (a Fenwick tree).
class PositionCounts {
public:
    // All counts start at `initial` (0 or 1).
    PositionCounts(std::size_t n, std::uint32_t initial) : size_(n), tree_(n + 1) {
        tree_[0] = 0;
        // Node i covers the lowbit(i) positions ending at i.
        for (std::size_t i = 1; i <= n; ++i) tree_[i] = initial * static_cast<std::uint32_t>(i & (~i + 1));
    }

    void add(std::size_t position, std::int32_t delta) noexcept {
        for (std::size_t i = position + 1; i <= size_; i += i & (~i + 1))
            tree_[i] = static_cast<std::uint32_t>(static_cast<std::int32_t>(tree_[i]) + delta);
    }

    // The sum of the counts of positions [0, end).
    std::uint32_t before(std::size_t end) const noexcept {
        std::uint32_t sum = 0;
        for (std::size_t i = end; i > 0; i -= i & (~i + 1)) sum += tree_[i];
        return sum;
    }

    // The position p where the counts of [0, p] first exceed `k` (the k-th
    // position, from 0, among those whose count is 1).
    std::size_t find(std::uint32_t k) const noexcept {
        std::size_t position = 0;
        std::size_t step = 1;
        while (step * 2 <= size_) step *= 2;
        for (; step != 0; step /= 2) {
            if (position + step <= size_ && tree_[position + step] <= k) {
                position += step;
                k -= tree_[position];
            }
        }
        return position;
    }

private:
    std::size_t size_;
    SmallBuffer<std::uint32_t, 128> tree_;
};

// Appends the generalized variable-length integer `q` (RFC 3492 section 3.3).
void append_number(std::uint32_t q, std::uint32_t bias, std::string& out) {
    for (std::uint32_t k = kBase;; k += kBase) {
        const std::uint32_t t = threshold(k, bias);
        if (q < t) break;
        out.push_back(encode_digit(t + (q - t) % (kBase - t)));
        q = (q - t) / (kBase - t);
    }
    out.push_back(encode_digit(q));
}

}  // namespace

bool encode(std::u32string_view label, std::string& out) {
    if (label.size() >= kMaxInt) return false;
    const std::size_t start = out.size();

    // The basic code points, in order, then a delimiter if there were any.
    std::uint32_t basic = 0;
    for (char32_t c : label) {
        if (c < kInitialN) {
            out.push_back(static_cast<char>(c));
            ++basic;
        }
    }
    if (basic > 0) out.push_back('-');

    // The others as (code point, position), in the order the encoder
    // inserts them: by code point, then by position.
    const std::size_t count = label.size() - basic;
    SmallBuffer<std::uint64_t, 64> others(count);
    for (std::size_t i = 0, k = 0; i < label.size(); ++i)
        if (label[i] >= kInitialN) others[k++] = std::uint64_t{label[i]} << 32 | i;
    std::sort(others.data(), others.data() + count);

    // A count of 1 marks a position whose code point is below n.
    PositionCounts below_n(label.size(), 0);
    for (std::size_t i = 0; i < label.size(); ++i)
        if (label[i] < kInitialN) below_n.add(i, 1);

    std::uint32_t n = kInitialN, delta = 0, bias = kInitialBias, handled = basic;
    const auto fail = [&] {
        out.resize(start);
        return false;
    };
    for (std::size_t i = 0; i < count;) {
        const auto m = static_cast<std::uint32_t>(others[i] >> 32);
        if (m - n > (kMaxInt - delta) / (handled + 1)) return fail();
        delta += (m - n) * (handled + 1);
        n = m;
        // One pass over the label for this code point: every code point below
        // n adds one to delta, and each occurrence of n is written out.
        std::size_t from = 0, j = i;
        for (; j < count && static_cast<std::uint32_t>(others[j] >> 32) == m; ++j) {
            const auto position = static_cast<std::size_t>(others[j] & 0xFFFFFFFF);
            const std::uint32_t smaller = below_n.before(position) - below_n.before(from);
            if (smaller > kMaxInt - delta) return fail();
            delta += smaller;
            append_number(delta, bias, out);
            bias = adapt(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
            from = position + 1;
        }
        const std::uint32_t rest = below_n.before(label.size()) - below_n.before(from);
        if (rest >= kMaxInt - delta) return fail();
        delta += rest + 1;
        ++n;
        for (; i < j; ++i) below_n.add(static_cast<std::size_t>(others[i] & 0xFFFFFFFF), 1);
    }
    return true;
}

bool decode(std::u32string_view encoded, std::u32string& out) {
    if (encoded.size() >= kMaxInt) return false;
    // Everything before the last delimiter is basic code points, copied.
    const std::size_t delimiter = encoded.rfind(U'-');
    const std::size_t basic = delimiter == std::u32string_view::npos ? 0 : delimiter;
    for (std::size_t i = 0; i < basic; ++i)
        if (encoded[i] >= kInitialN) return false;

    // Each insertion: (index in the output at the time, code point). Every
    // one takes at least a character of the input.
    struct Insertion {
        std::uint32_t index;
        char32_t code_point;
    };
    SmallBuffer<Insertion, 64> insertions(encoded.size());
    std::size_t count = 0;
    std::uint32_t n = kInitialN, i = 0, bias = kInitialBias;
    auto length = static_cast<std::uint32_t>(basic);
    for (std::size_t in = basic > 0 ? basic + 1 : 0; in < encoded.size();) {
        const std::uint32_t old_i = i;
        std::uint32_t w = 1;
        for (std::uint32_t k = kBase;; k += kBase) {
            if (in >= encoded.size()) return false;
            const std::uint32_t digit = decode_digit(encoded[in++]);
            if (digit >= kBase || digit > (kMaxInt - i) / w) return false;
            i += digit * w;
            const std::uint32_t t = threshold(k, bias);
            if (digit < t) break;
            if (w > kMaxInt / (kBase - t)) return false;
            w *= kBase - t;
        }
        bias = adapt(i - old_i, length + 1, old_i == 0);
        if (i / (length + 1) > kMaxInt - n) return false;
        n += i / (length + 1);
        i %= length + 1;
        if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return false;
        insertions[count++] = {i, n};
        ++length;
        ++i;
    }

    // Where each insertion ends up: going backwards, an insertion at index k
    // takes the k-th position that no later insertion took. The basic code
    // points fill the positions left over, in order.
    const std::size_t start = out.size();
    constexpr char32_t kFree = 0xFFFFFFFF;
    out.resize(start + length, kFree);
    PositionCounts free_positions(length, 1);
    while (count > 0) {
        const Insertion& insertion = insertions[--count];
        const std::size_t position = free_positions.find(insertion.index);
        out[start + position] = insertion.code_point;
        free_positions.add(position, -1);
    }
    std::size_t next_basic = 0;
    for (std::size_t p = start; p < out.size(); ++p)
        if (out[p] == kFree) out[p] = encoded[next_basic++];
    return true;
}

}  // namespace orv::url::detail::punycode
