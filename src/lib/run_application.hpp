// Assembles the application on the window shell and runs it.
#pragma once

#include <string_view>

#include "single_instance/handover.hpp"

namespace orv::lib {

// The exit status of a start-up whose application context (the manifest)
// could not be built.
inline constexpr int kContextFailureStatus = 101;

// Registers the program's services and the setup hook, builds the manifest,
// builds the application and runs its event loop. Returns the process's exit
// status, for main() to end with: 0 once the last window has been closed,
// kContextFailureStatus when the manifest could not be built, another
// non-zero status on every other fatal path, whose text has then gone to
// standard error. `orvan_url` is the build's web application origin;
// `handover` is what the launch holds of the running copy's place
// (single_instance::hand_over), taken at once and released on every way out.
int run_application(std::string_view orvan_url, OrvHandover& handover);

}  // namespace orv::lib
