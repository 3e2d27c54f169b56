// Replacing a small file so that a crash or a full disk never leaves it half
// written: the new content goes to a temporary file beside it, is flushed to the
// disk, and the temporary file is then renamed over the old one. A reader sees
// the old content or the new, nothing in between.
#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace orv::desktop {

// Replaces the file at `path` (UTF-8) with `bytes`, creating its folder and any
// missing parent folders first. On failure the old file is untouched and no
// temporary file is left behind. On POSIX systems the file is created with mode
// 0600.
Result<> write_file_atomically(const std::string& path, std::string_view bytes);

}  // namespace orv::desktop
