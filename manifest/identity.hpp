// Who the program is. Fixed at build time; nothing here is read at run time.
#pragma once

#include <string_view>

namespace orv::manifest {

inline constexpr std::string_view kProductName = "Orvanel";
inline constexpr std::string_view kVersionText = "1.0.0";
// Names the per-user configuration and data folders and the single-instance objects.
inline constexpr std::string_view kAppId = "pt.orvan.desktop";
inline constexpr std::string_view kDescription = "Orvan";
inline constexpr std::string_view kBuildName = "orvan";

}  // namespace orv::manifest
