#include "single_instance/payload.hpp"

#include <algorithm>
#include <cstring>

#include "base/utf8.hpp"

namespace orv::single_instance {

std::string build_payload(std::string_view working_directory, std::span<const std::string> arguments) {
    // Each argument brings its own "|", so an empty list gives no "|" at all and
    // parse_payload() reads back exactly what was built.
    std::string payload(working_directory);
    for (const std::string& argument : arguments) {
        payload += '|';
        payload += argument;
    }
    payload += '\0';
    return payload;
}

std::string cut_payload(std::string payload, std::size_t max_size) {
    if (payload.size() <= max_size) return payload;
    // Keep max_size - 1 bytes of text, less the start of a character that
    // would be cut in two: back over up to three continuation bytes to the
    // lead byte of that character.
    std::size_t end = max_size - 1;
    for (int i = 0; i < 3 && end > 0 && (static_cast<unsigned char>(payload[end]) & 0xC0) == 0x80; ++i) --end;
    if ((static_cast<unsigned char>(payload[end]) & 0xC0) == 0x80) end = max_size - 1;  // stray bytes, not a character
    payload.resize(end);
    payload += '\0';
    return payload;
}

HandOff parse_payload(std::string_view bytes) {
    const std::string text = repair_utf8(bytes.substr(0, bytes.find('\0')));
    HandOff hand_off;
    std::size_t start = 0;
    std::size_t bar = text.find('|');
    hand_off.working_directory = text.substr(0, bar);
    while (bar != std::string::npos) {
        start = bar + 1;
        bar = text.find('|', start);
        hand_off.arguments.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    }
    return hand_off;
}

std::optional<std::string_view> payload_text(const void* data, std::size_t size) {
    if (data == nullptr) return std::nullopt;
    const auto* bytes = static_cast<const char*>(data);
    const std::size_t readable = std::min(size, kMaxPayloadSize);
    const void* zero = std::memchr(bytes, '\0', readable);
    if (zero == nullptr) return std::nullopt;
    return std::string_view(bytes, static_cast<std::size_t>(static_cast<const char*>(zero) - bytes));
}

}  // namespace orv::single_instance
