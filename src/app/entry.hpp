// The entry point of the program's body, shared by the launcher and the body.
#pragma once

#include <string>

#include "single_instance/launch.hpp"

namespace orv::app {

// File name of the body, beside the launcher.
inline constexpr const char* kBodyFile = "orvanel-app.so";
inline constexpr const char* kBodyEntry = "orvanel_run";

using BodyEntry = int (*)(const char* orvan_url, single_instance::Claim* claim);

// Loads the body and runs it; the process's exit status.
int run_body(const char* orvan_url, single_instance::Claim claim);

}  // namespace orv::app
