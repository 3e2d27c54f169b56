#include "single_instance/launch_posix.hpp"

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "single_instance/payload.hpp"

namespace orv::single_instance {

Claim::Claim() noexcept = default;
Claim::Claim(std::unique_ptr<Parts> parts) noexcept : parts_(std::move(parts)) {}
Claim::Claim(Claim&&) noexcept = default;
Claim& Claim::operator=(Claim&&) noexcept = default;
Claim::~Claim() = default;
std::unique_ptr<Claim::Parts> Claim::release() noexcept { return std::move(parts_); }

Launch settle_launch(std::string_view app_id, std::string_view payload, std::chrono::milliseconds timeout) {
    auto folder = runtime_folder(app_id);
    if (!folder) return Launch{unsettled(folder.error().message), {}};
    const std::string base = *folder + "/" + std::string(app_id);

    LaunchSteps steps;
    steps.claim = [&]() -> Result<std::optional<Claim>> {
        auto acquired = InstanceLock::try_acquire(base + "-sim");
        if (!acquired) return fail(std::move(acquired.error().message));
        if (!*acquired) return std::optional<Claim>{};
        auto parts = std::make_unique<Claim::Parts>();
        parts->lock = std::move(*acquired);
        if (auto listening = HandoffServer::listen(base + "-siw")) parts->server = std::move(*listening);
        return std::optional<Claim>(Claim(std::move(parts)));
    };
    steps.hand_off = [&](std::chrono::milliseconds left) { return send_handoff(base + "-siw", payload, left); };
    return Launch{settle(steps, timeout), *folder};
}

void receive_handoffs(Claim& claim) {
    Claim::Parts* parts = claim.parts();
    if (parts == nullptr || parts->receiver || !parts->server) return;
    HandoffServer server = std::move(*parts->server);
    parts->server.reset();
    if (auto started = HandoffReceiver::start(std::move(server))) parts->receiver = std::move(*started);
}

LaunchOutcome claim_or_hand_off(std::string_view app_id, std::chrono::milliseconds timeout) {
    const std::string payload = cut_payload(build_payload(current_directory(), current_arguments()), kMaxPayloadSize);
    Launch launch = settle_launch(app_id, payload, timeout);
    if (!end_status(launch.verdict) && launch.verdict != LaunchVerdict::Unsettled) {
        if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); !xdg || launch.folder != xdg) {
            ::setenv("XDG_RUNTIME_DIR", launch.folder.c_str(), 1);
        }
    }
    LaunchOutcome outcome = outcome_of(std::move(launch));
    // After the environment is settled: the receiver's thread runs from here on.
    receive_handoffs(outcome.claim);
    return outcome;
}

}  // namespace orv::single_instance
