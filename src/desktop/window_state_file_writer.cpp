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

template <class Integer>
void append_value(std::string& out, Integer value) {
    // Sixteen characters hold any 32-bit value, the longest being -2147483648 with 11; a wider
    // type would need a larger buffer.
    std::array<char, 16> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), result.ptr);
}

// A bool member picks this overload because a non-template wins over an equally good template.
void append_value(std::string& out, bool value) { out += value ? "true" : "false"; }

void append_record(std::string& out, const SavedWindowState& state) {
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        out += "    \"";
        out += kFields[i].name;
        out += "\": ";
        // Each field holds a pointer to a member of one of several types; the visit reads that
        // member and its type selects the append_value() overload.
        std::visit([&](auto member) { append_value(out, state.*member); }, kFields[i].member);
        out += i + 1 < kFields.size() ? ",\n" : "\n";
    }
}

}  // namespace

std::string format_window_state_table(const WindowStateTable& table) {
    if (table.empty()) return "{}";
    std::string out = "{\n";
    bool first = true;
    for (const auto& [label, state] : table) {
        // The comma goes before each record but the first, so none trails the last.
        if (!first) out += ",\n";
        first = false;
        out += "  ";
        append_json_string(out, label);
        out += ": {\n";
        append_record(out, state);
        out += "  }";
    }
    out += "\n}";
    return out;
}

}  // namespace orv::desktop
