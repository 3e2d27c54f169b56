// The entry point of the program's body, shared by the launcher and the body.
// Only C types cross it (single_instance/handover.hpp): on Linux the two
// carry a copy of the C++ runtime each.
#pragma once

#include "single_instance/claim.hpp"
#include "single_instance/handover.hpp"

// The body's entry is the one symbol its shared object shows.
#if defined(_WIN32)
#define ORV_BODY_EXPORT
#else
#define ORV_BODY_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// Runs the body; the process's exit status. It takes everything `handover`
// holds, and throws nothing.
typedef int (*OrvBodyEntry)(const char* orvan_url, OrvHandover* handover);

}  // extern "C"

namespace orv::app {

// The body's entry point. On Linux its file, named by the build
// (ORV_BODY_FILE), sits beside the launcher in a build tree and in the
// program's library folder once installed, and is loaded in body_posix.cpp; on
// Windows the body is linked into the executable (body_win32.cpp).
inline constexpr const char* kBodyEntry = "orvanel_run";

// Loads the body and runs it (enter_body); the process's exit status. One
// file per operating system.
int run_body(const char* orvan_url, single_instance::Claim claim);

// Hands `claim` over to the body's `entry` as plain values and runs it; then
// releases whatever of it the body left (launcher.cpp).
int enter_body(OrvBodyEntry entry, const char* orvan_url, single_instance::Claim claim);

}  // namespace orv::app
