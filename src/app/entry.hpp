// The entry point of the program's body, shared by the launcher and the body.
#pragma once

#include <string>

#include "single_instance/claim.hpp"

namespace orv::app {

// The body's entry point. Its file, beside the launcher, is named by the build
// (ORV_BODY_FILE), which loads it in body_<os>.cpp.
inline constexpr const char* kBodyEntry = "orvanel_run";

using BodyEntry = int (*)(const char* orvan_url, single_instance::Claim* claim);

// Loads the body and runs it; the process's exit status. One file per
// operating system (a shared object here, a DLL on Windows).
int run_body(const char* orvan_url, single_instance::Claim claim);

}  // namespace orv::app
