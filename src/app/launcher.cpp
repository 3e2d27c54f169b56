// The launcher's side of entering the body, the same on every system.
#include <utility>

#include "app/entry.hpp"

namespace orv::app {

int enter_body(OrvBodyEntry entry, const char* orvan_url, single_instance::Claim claim) {
    OrvHandover handover = single_instance::hand_over(std::move(claim));
    const int status = entry(orvan_url, &handover);
    single_instance::release_handover(handover);
    return status;
}

}  // namespace orv::app
