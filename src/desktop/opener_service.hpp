// The `opener` service: its open operation and the end of the opener's worker
// at exit.
#pragma once

#include <string_view>

#include "shell/service.hpp"

namespace orv::desktop {

inline constexpr std::string_view kOpenerServiceName = "opener";

shell::Service make_opener_service();

}  // namespace orv::desktop
