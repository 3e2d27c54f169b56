// Which of the window icon files of a build tree a window takes. The files are
// named by size and, for a high-density display, scale: "32x32.png",
// "128x128.png", "128x128@2x.png" (256 pixels, for a display at twice the
// density). A display at scale 1 uses neither the task switcher's nor the title
// bar's icon at the doubled size, so the @2x files are left out there: each
// icon taken is decoded, converted and sent to the window manager before the
// window appears.
#pragma once

#include <string_view>

namespace orv::shell {

// Whether the file `name` is a window icon to take on a display whose scale
// factor is `display_scale`: a PNG file named "<w>x<h>.png" or
// "<w>x<h>@<n>x.png" whose scale n (1 without "@") is at most the display's
// (a scale below 1 counts as 1). Any other name is not a window icon.
bool wanted_icon_file(std::string_view name, int display_scale);

}  // namespace orv::shell
