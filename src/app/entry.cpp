// The program's body, run by the launcher once it knows that this launch is
// to run. On Linux it is a shared object of its own, so that a second launch,
// which only hands over to the running copy, never loads the toolkit and the
// web engine.
#include "app/entry.hpp"

#include <utility>

#include "lib/run_application.hpp"

extern "C" ORV_BODY_EXPORT int orvanel_run(const char* orvan_url, orv::single_instance::Claim* claim) {
    return orv::lib::run_application(orvan_url, std::move(*claim));
}
