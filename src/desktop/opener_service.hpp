// The `opener` service: its open operation and the end of the opener's worker
// at exit.
#pragma once

#include <string_view>

#include "desktop/opener_queue.hpp"
#include "shell/service.hpp"

namespace orv::desktop {

inline constexpr std::string_view kOpenerServiceName = "opener";

shell::Service make_opener_service();

// Gives each hand-off of the process's opener that failed to `handler`, on
// the opener's thread, until the program ends.
void on_open_failure(QueuedOpener::FailureHandler handler);

}  // namespace orv::desktop
