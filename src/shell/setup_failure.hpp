// How a failed setup hook ends start-up, the same on every backend: one line
// on standard error, "Failed to setup app: error encountered during setup
// hook: " and the hook's error, and a non-zero exit status.
#pragma once

#include <cstdio>
#include <string_view>

#include "base/error.hpp"

namespace orv::shell {

inline constexpr std::string_view kSetupFailure = "Failed to setup app: error encountered during setup hook: ";
inline constexpr int kSetupFailureStatus = 1;

// Writes the line and answers the status the process ends with.
inline int report_setup_failure(const Error& error) {
    std::fprintf(stderr, "%.*s%s\n", static_cast<int>(kSetupFailure.size()), kSetupFailure.data(),
                 error.message.c_str());
    std::fflush(stderr);
    return kSetupFailureStatus;
}

}  // namespace orv::shell
