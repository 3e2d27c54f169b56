// The key that the page bridge hands to its own page script for this run.
// Every request that does not carry it is dropped, so a script that did not
// come from the shell cannot speak to it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace orv::shell {

class BridgeKey {
public:
    static constexpr std::size_t kBytes = 16;  // 128 bits

    // A new key from the operating system's random source.
    static Result<BridgeKey> generate();
    // A key made of given bytes (for tests and for callers with their own source).
    static BridgeKey from_bytes(const std::array<std::uint8_t, kBytes>& bytes);

    // Lower-case hexadecimal, 32 characters: the form the page script carries.
    const std::string& text() const noexcept { return text_; }

    // Whether `candidate` is this key's text. Takes the same time for every
    // candidate of the right length whatever its content, so the comparison
    // gives away nothing about how much of the key a guess got right.
    bool matches(std::string_view candidate) const noexcept;

private:
    explicit BridgeKey(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

// Compares two texts without stopping at the first difference; texts of
// different length differ (their lengths are not secret).
bool constant_time_equal(std::string_view a, std::string_view b) noexcept;

// Fills `out` from the operating system's cryptographic random source.
// Implemented once per system (bridge_key_posix.cpp, bridge_key_win32.cpp).
Result<> fill_os_random(std::span<std::uint8_t> out);

}  // namespace orv::shell
