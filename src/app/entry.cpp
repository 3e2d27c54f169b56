// The program's body, run by the launcher once it knows that this launch is
// to run. On Linux it is a shared object of its own, so that a second launch,
// which only hands over to the running copy, never loads the toolkit and the
// web engine.
#include "app/entry.hpp"

#include <cstdio>
#include <exception>

#include "lib/run_application.hpp"

extern "C" ORV_BODY_EXPORT int orvanel_run(const char* orvan_url, OrvHandover* handover) {
    // Nothing may unwind into the launcher, whose frames called this one (on
    // Linux with another copy of the C++ runtime).
    try {
        return orv::lib::run_application(orvan_url, *handover);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error while running Orvanel: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "error while running Orvanel: an unknown failure\n");
    }
    return 1;
}
