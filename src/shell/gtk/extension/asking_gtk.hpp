// The web process's part of what documents may ask the user (script dialogs,
// the question before leaving a page, pointer lock). The engine does not tell
// the UI process which frame asks, but here each frame's document is known
// before any of its script runs: a document outside the trusted origins gets
// dialogs that answer as dismissed at once and never leave the frame, and no
// say before its page is left; a trusted document tells the view its origin
// just before the engine asks (kAskingMessage), which the view needs to show
// anything at all.
#pragma once

#include <webkit2/webkit-web-extension.h>

#include "shell/navigation_scope.hpp"

namespace orv::shell::gtk::web_extension {

// Guards every frame's document from now on, judged against `scope` as it
// stands when the document gets its script environment; `scope` outlives the
// extension.
void guard_asking(WebKitWebExtension* extension, const NavigationScope& scope);

}  // namespace orv::shell::gtk::web_extension
