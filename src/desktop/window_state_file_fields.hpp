// The ten fields of a window's record in the window-state file, in the order
// they are written and in which an array record lists them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "desktop/window_state.hpp"

namespace orv::desktop::state_file {

using FieldMember = std::variant<std::uint32_t SavedWindowState::*, std::int32_t SavedWindowState::*,
                                 bool SavedWindowState::*>;

struct Field {
    std::string_view name;
    FieldMember member;
};

inline const std::array<Field, 10> kFields{{
    {"width", &SavedWindowState::width},
    {"height", &SavedWindowState::height},
    {"x", &SavedWindowState::x},
    {"y", &SavedWindowState::y},
    {"prev_x", &SavedWindowState::prev_x},
    {"prev_y", &SavedWindowState::prev_y},
    {"maximized", &SavedWindowState::maximized},
    {"visible", &SavedWindowState::visible},
    {"decorated", &SavedWindowState::decorated},
    {"fullscreen", &SavedWindowState::fullscreen},
}};

// The member a file of logical pixels adds to a record: the scale the numbers
// were measured at. Optional, and never in the array form.
inline constexpr std::string_view kScaleName = "scale";

inline std::optional<std::size_t> field_index(std::string_view name) {
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        if (kFields[i].name == name) return i;
    }
    return std::nullopt;
}

}  // namespace orv::desktop::state_file
