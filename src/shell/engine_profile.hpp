// The web engine's profile folder, as both backends report a folder they could
// not make: the same words, the folder named, the system's reason and its
// number, so that a user knows which folder to free up or make writable.
#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace orv::shell {

// "could not create the folder <folder>: <reason> (os error <code>)". The
// reason is the system's text for `code`, without the line break and final
// full stop some systems end it with.
Error profile_folder_failure(std::string_view folder, std::string_view reason, int code);

}  // namespace orv::shell
