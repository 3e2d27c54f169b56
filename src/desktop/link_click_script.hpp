// The opener's link-click script: a page start-up script that sends links meant
// for a new window (target "_blank", or a click with Ctrl or Shift held) to the
// opener's open_url command instead of letting the page follow them.
#pragma once

#include <string_view>

namespace orv::desktop {

// The page command the script sends, with an argument object {url: <href>}.
inline constexpr std::string_view kOpenUrlCommand = "plugin:opener|open_url";

// The script's source, ready to run in a page's top-level document before the
// page's own scripts.
std::string_view link_click_script();

}  // namespace orv::desktop
