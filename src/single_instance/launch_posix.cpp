#include "single_instance/launch.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "single_instance/payload.hpp"

namespace orv::single_instance {

Claim claim_or_hand_off(std::string_view app_id) {
    Claim claim;
    auto folder = runtime_folder(app_id);
    // Without a private folder there is no safe place to meet: run on our own.
    if (!folder) return claim;
    const std::string base = *folder + "/" + std::string(app_id);

    auto acquired = InstanceLock::try_acquire(base + "-sim");
    if (!acquired) return claim;
    if (*acquired) {
        claim.lock = std::move(*acquired);
        if (auto listening = HandoffServer::listen(base + "-siw")) claim.server = std::move(*listening);
        return claim;
    }

    // Another copy runs. Hand the launch over, or, when nothing listens (it
    // is ending, or could not listen), go on as a copy of our own.
    const std::string payload = build_payload(current_directory(), current_arguments());
    auto sent = send_handoff(base + "-siw", payload);
    if (sent && *sent == SendOutcome::NoListener) return claim;
    std::fflush(nullptr);
    std::exit(0);
}

}  // namespace orv::single_instance
