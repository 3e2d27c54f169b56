// How long a file's path may be on this system.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "base/free_name.hpp"

namespace orv {

// The longest whole path, in file-name units (bytes on POSIX, UTF-16 units on
// Windows), that the system's file calls take.
std::size_t longest_path_units();

// The longest name, in file-name units, that a file in `folder` (UTF-8) can
// have with `spare` units left over for a suffix added later: file systems
// take 255 units a name, and the whole path must stay within the system's
// limit. 0 when the folder leaves no room at all.
inline std::size_t room_for_file_name(std::string_view folder, std::size_t spare) {
    constexpr std::size_t kLongestName = 255;
    const std::size_t used = file_name_units(folder) + 1;  // and a separator
    const std::size_t longest = longest_path_units();
    const std::size_t room = std::min(kLongestName, longest > used ? longest - used : 0);
    return room > spare ? room - spare : 0;
}

}  // namespace orv
