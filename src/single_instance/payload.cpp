#include "single_instance/payload.hpp"

#include <algorithm>
#include <cstring>

#include "base/utf8.hpp"

namespace orv::single_instance {

namespace {

void add_field(std::string& out, std::string_view name, std::string_view value) {
    if (value.empty()) return;
    out.append(name).append(1, '=').append(value).append(1, '\0');
}

// Puts the value of a field `name=value` into its place in `ids`, when the
// name is one of ours and that place is still empty.
void take_field(std::string_view field, shell::StartupIds& ids) {
    const std::size_t equals = field.find('=');
    if (equals == std::string_view::npos) return;
    const std::string_view name = field.substr(0, equals);
    const std::string_view value = field.substr(equals + 1);
    std::string* place = nullptr;
    if (name == shell::kDesktopStartupIdVariable) place = &ids.desktop_startup_id;
    if (name == shell::kActivationTokenVariable) place = &ids.activation_token;
    if (place != nullptr && place->empty() && shell::valid_startup_id(value)) place->assign(value);
}

}  // namespace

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

std::string build_fields(const shell::StartupIds& ids) {
    std::string fields;
    add_field(fields, shell::kDesktopStartupIdVariable, ids.desktop_startup_id);
    add_field(fields, shell::kActivationTokenVariable, ids.activation_token);
    return fields;
}

std::string build_launch_payload(std::string_view working_directory, std::span<const std::string> arguments,
                                 const shell::StartupIds& ids, std::size_t max_size) {
    std::string fields = build_fields(ids);
    if (fields.size() >= max_size) fields.clear();  // the text needs its zero byte at least
    std::string payload = cut_payload(build_payload(working_directory, arguments), max_size - fields.size());
    payload += fields;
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
    const std::size_t zero = bytes.find('\0');
    const std::string text = repair_utf8(bytes.substr(0, zero));
    HandOff hand_off;
    if (zero != std::string_view::npos) {
        std::string_view rest = bytes.substr(zero + 1);
        // Only whole fields: one without its own zero byte was cut short.
        for (std::size_t end = rest.find('\0'); end != std::string_view::npos; end = rest.find('\0')) {
            take_field(rest.substr(0, end), hand_off.startup);
            rest.remove_prefix(end + 1);
        }
    }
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

std::optional<std::string_view> payload_bytes(const void* data, std::size_t size) {
    if (data == nullptr) return std::nullopt;
    const auto* bytes = static_cast<const char*>(data);
    const std::size_t readable = std::min(size, kMaxPayloadSize);
    if (std::memchr(bytes, '\0', readable) == nullptr) return std::nullopt;
    return std::string_view(bytes, readable);
}

}  // namespace orv::single_instance
