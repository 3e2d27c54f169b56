// The program's body, loaded by the launcher (main.cpp) once it knows that this
// launch is to run. Kept apart so that a second launch, which only hands over
// to the running copy, never loads the toolkit and the web engine.
#include "app/entry.hpp"

#include <utility>

#include "lib/run_application.hpp"

extern "C" __attribute__((visibility("default"))) int orvanel_run(const char* orvan_url,
                                                                  orv::single_instance::Claim* claim) {
    return orv::lib::run_application(orvan_url, std::move(*claim));
}
