// What the UI process and the web process extension say to each other.
#pragma once

namespace orv::shell::gtk::web_extension {

// The folder beside the program's body (the executable's folder in a build
// tree, the program's library folder once installed) that every web process
// loads extensions from, and the module in it. The program does not show a
// page without it.
inline constexpr const char* kFolder = "web-extensions";
inline constexpr const char* kModule = "orvan-web-extension.so";
// The module's entry point, which the engine calls in every web process.
inline constexpr const char* kEntryPoint = "webkit_web_extension_initialize_with_user_data";

// UI process → extensions, and the extensions' initialization data: which
// main-frame addresses the window keeps. Of type kFilterType: (active, kept
// hosts, kept schemes, the shell's own schemes), the last three as a
// navigation scope. While not active
// nothing is stopped.
inline constexpr const char* kFilterMessage = "orvan.navigation-filter";
inline constexpr const char* kFilterType = "(basasas)";

// Extension → the web view: a main-frame request to the address (a string)
// was stopped before it was sent.
inline constexpr const char* kRefusedMessage = "orvan.refused-navigation";

// Extension → the web view: a document is about to ask the user something (a
// script dialog, the question before leaving the page, pointer lock). Of type
// kAskingType: (what it asks, the document's serialized origin, whether it is
// the main frame's document); sent just before the engine asks, so it is the
// last word the view has when the question comes. An empty kind: the asking is
// over. The view shows nothing that no such word came before.
inline constexpr const char* kAskingMessage = "orvan.asking";
inline constexpr const char* kAskingType = "(ssb)";
inline constexpr const char* kAskingDialog = "dialog";  // alert, confirm, prompt
inline constexpr const char* kAskingBeforeUnload = "beforeunload";
inline constexpr const char* kAskingPointerLock = "pointer-lock";

// What a stopped main-frame request is sent to instead: an address that no
// handler serves, so its load fails at once without touching the network and
// without replacing the page. (An emptied request would load a blank page.)
// The window never keeps it, so whatever comes of it is refused later too.
inline constexpr const char* kStoppedScheme = "orvan-stopped";
inline constexpr const char* kStoppedAddress = "orvan-stopped:";

}  // namespace orv::shell::gtk::web_extension
