// The entry point of the program's body, shared by the launcher and the body.
#pragma once

#include <string>

#include "single_instance/claim.hpp"

// The body's entry is the one symbol its shared object shows.
#if defined(_WIN32)
#define ORV_BODY_EXPORT
#else
#define ORV_BODY_EXPORT __attribute__((visibility("default")))
#endif

namespace orv::app {

// The body's entry point. On Linux its file, named by the build
// (ORV_BODY_FILE), sits beside the launcher in a build tree and in the
// program's library folder once installed, and is loaded in body_posix.cpp; on
// Windows the body is linked into the executable (body_win32.cpp).
inline constexpr const char* kBodyEntry = "orvanel_run";

using BodyEntry = int (*)(const char* orvan_url, single_instance::Claim* claim);

// Loads the body and runs it; the process's exit status. One file per
// operating system.
int run_body(const char* orvan_url, single_instance::Claim claim);

}  // namespace orv::app
