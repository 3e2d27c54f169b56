/*
 * Makes a key as hexadecimal text from random bytes, and checks candidates against that text.
 */
#include "shell/bridge_key.hpp"

namespace orv::shell {

Result<BridgeKey> BridgeKey::generate() {
    std::array<std::uint8_t, kBytes> bytes{};
    // A failed fill returns here, so the zeroed buffer never becomes a key.
    if (auto filled = fill_os_random(bytes); !filled) return unexpected(filled.error());
    return from_bytes(bytes);
}

BridgeKey BridgeKey::from_bytes(const std::array<std::uint8_t, kBytes>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(kBytes * 2);
    for (const std::uint8_t b : bytes) {
        // High four bits first: 0xA7 gives "a7".
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return BridgeKey(std::move(text));
}

bool BridgeKey::matches(std::string_view candidate) const noexcept { return constant_time_equal(text_, candidate); }

bool constant_time_equal(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    unsigned difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Difference bits are only ever added: 'a' against 'b' leaves 0x61 ^ 0x62 = 0x03, which
        // later equal characters cannot clear.
        difference |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
    }
    return difference == 0;
}

}  // namespace orv::shell
