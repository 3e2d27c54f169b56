// The program's body on Windows is part of the executable. The web engine is
// loaded only when a window is made (through its loader, at run time), so a
// second launch, which ends before that, never loads it anyway; a separate
// DLL would only add a second copy of the C++ runtime.
#include <utility>

#include "app/entry.hpp"

extern "C" int orvanel_run(const char* orvan_url, OrvHandover* handover);

namespace orv::app {

int run_body(const char* orvan_url, single_instance::Claim claim) {
    return enter_body(orvanel_run, orvan_url, std::move(claim));
}

}  // namespace orv::app
