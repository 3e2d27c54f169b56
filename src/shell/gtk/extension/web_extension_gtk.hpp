// What the UI process and the web process extension say to each other.
#pragma once

namespace orv::shell::gtk::web_extension {

// The folder beside the executable that every web process loads extensions from.
inline constexpr const char* kFolder = "web-extensions";

// UI process → extensions, and the extensions' initialization data: which
// main-frame web addresses go ahead without asking. Of type kFilterType:
// (active, hosts whose http and https addresses are kept, exact addresses let
// through). While not active nothing is stopped.
inline constexpr const char* kFilterMessage = "orvan.navigation-filter";
inline constexpr const char* kFilterType = "(basas)";

// Extension → the web view: a main-frame request to the address (a string)
// was stopped before it was sent.
inline constexpr const char* kRefusedMessage = "orvan.refused-navigation";

// What a stopped main-frame request is sent to instead: an address that no
// handler serves, so its load fails at once without touching the network and
// without replacing the page. (An emptied request would load a blank page.)
inline constexpr const char* kStoppedScheme = "orvan-stopped";
inline constexpr const char* kStoppedAddress = "orvan-stopped:";

}  // namespace orv::shell::gtk::web_extension
