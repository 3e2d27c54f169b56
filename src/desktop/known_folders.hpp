// The user's folders that the program reads from the desktop.
#pragma once

#include <optional>
#include <string>

namespace orv::desktop {

// The Downloads folder, or nothing when the desktop does not name one or the
// folder it names does not exist.
std::optional<std::string> downloads_folder();
// The per-user configuration (roaming) folder.
std::optional<std::string> config_folder();

}  // namespace orv::desktop
