// Writing the window-state file: the layout described in window_state_file.hpp.
#include <array>
#include <charconv>
#include <variant>

#include "base/json_text.hpp"
#include "desktop/window_state_file.hpp"
#include "desktop/window_state_file_fields.hpp"

namespace orv::desktop {

using state_file::kFields;

namespace {

// Serves the integer fields. A bool goes to the overload below, which wins as a non-template and
// is needed because std::to_chars does not accept bool.
template <class Integer>
void append_value(std::string& out, Integer value) {
    // The longest 32-bit value, -2147483648, takes 11 characters; a wider type could need more
    // than 16. std::to_chars adds no terminating null, so the text ends at result.ptr.
    std::array<char, 16> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), result.ptr);
}

void append_value(std::string& out, bool value) { out += value ? "true" : "false"; }

// The name is written unescaped, so it must hold nothing JSON would escape.
void append_member(std::string& out, std::string_view name, bool last, auto value) {
    out += "    \"";
    out += name;
    out += "\": ";
    append_value(out, value);
    out += last ? "\n" : ",\n";
}

void append_record(std::string& out, const SavedWindowState& state, StatePixels pixels) {
    const bool scaled = pixels == StatePixels::Logical && state.scale != 0;
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        // With a scale to follow, even the final field needs its comma.
        const bool last = i + 1 == kFields.size() && !scaled;
        // The visit recovers the member's type, which picks the append_value overload.
        std::visit([&](auto member) { append_member(out, kFields[i].name, last, state.*member); }, kFields[i].member);
    }
    if (scaled) append_member(out, state_file::kScaleName, true, state.scale);
}

}  // namespace

std::string format_window_state_table(const WindowStateTable& table, StatePixels pixels) {
    if (table.empty()) return "{}";
    std::string out = "{\n";
    bool first = true;
    for (const auto& [label, state] : table) {
        // The comma goes before every record but the first, so none trails the last.
        if (!first) out += ",\n";
        first = false;
        out += "  ";
        append_json_string(out, label);
        out += ": {\n";
        append_record(out, state, pixels);
        out += "  }";
    }
    out += "\n}";
    return out;
}

}  // namespace orv::desktop
