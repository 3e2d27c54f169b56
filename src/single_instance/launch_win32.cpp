#include "single_instance/launch_win32.hpp"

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

Settlement settle_launch(std::string_view app_id, std::string_view payload, std::chrono::milliseconds timeout) {
    const HandoffNames names = handoff_names(app_id);
    LaunchSteps steps;
    steps.claim = [&]() -> Result<std::optional<Claim>> {
        auto mutex = take_instance_mutex(names.mutex);
        if (!mutex) return fail(std::move(mutex.error().message));
        if (!*mutex) return std::optional<Claim>{};
        auto parts = std::make_unique<Claim::Parts>();
        parts->mutex = std::move(**mutex);
        if (auto window = HandoffWindow::create(names)) parts->window.emplace(std::move(*window));
        return std::optional<Claim>(Claim(std::move(parts)));
    };
    steps.hand_off = [&](std::chrono::milliseconds left) { return send_handoff(names, payload, left); };
    return settle(steps, timeout);
}

LaunchOutcome claim_or_hand_off(std::string_view app_id, std::chrono::milliseconds timeout) {
    const std::string payload = cut_payload(build_payload(current_directory(), current_arguments()), kMaxPayloadSize);
    return outcome_of(settle_launch(app_id, payload, timeout));
}

}  // namespace orv::single_instance
