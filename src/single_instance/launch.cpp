/*
 * Joins directory and arguments before cutting, so the size limit covers the whole text.
 */
#include "single_instance/launch.hpp"

#include "single_instance/payload.hpp"

namespace orv::single_instance {

std::string launch_payload() {
    return cut_payload(build_payload(current_directory(), current_arguments()), kMaxPayloadSize);
}

}  // namespace orv::single_instance
