/*
 * Gathers this launch's working directory, arguments and startup ids into one payload, reading the
 * ids from the environment and capping the whole at kMaxPayloadSize.
 */
#include "single_instance/launch.hpp"

#include <cstdlib>

#include "shell/startup.hpp"
#include "single_instance/payload.hpp"

namespace orv::single_instance {

std::string launch_payload() {
    const shell::StartupIds ids = shell::startup_ids_from(std::getenv(shell::kDesktopStartupIdVariable),
                                                          std::getenv(shell::kActivationTokenVariable));
    return build_launch_payload(current_directory(), current_arguments(), ids, kMaxPayloadSize);
}

}  // namespace orv::single_instance
