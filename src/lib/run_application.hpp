// Assembles the application on the window shell and runs it.
#pragma once

#include <string_view>

#include "single_instance/claim.hpp"

namespace orv::lib {

// Registers the program's services and the setup hook, builds the manifest,
// builds the application and runs its event loop. Returns the process's exit
// status: 0 once the last window has been closed (and for a launch that handed
// over to the running copy), 101 when the manifest could not be built, another
// non-zero status on every other fatal path, whose text has then gone to
// standard error. `orvan_url` is the build's web application origin; `claim`
// is what the launch found of other copies (single_instance::claim_or_hand_off).
int run_application(std::string_view orvan_url, single_instance::Claim claim);

}  // namespace orv::lib
