#include "single_instance/launch_posix.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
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

namespace {

Launch verdict(LaunchVerdict v, std::string problem = {}) {
    Launch launch;
    launch.verdict = v;
    launch.problem = std::move(problem);
    return launch;
}

Launch unsettled(const std::string& why) {
    return verdict(LaunchVerdict::Unsettled, "Orvanel runs without looking for another copy: " + why);
}

}  // namespace

Launch settle_launch(std::string_view app_id, std::string_view payload, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto folder = runtime_folder(app_id);
    if (!folder) return unsettled(folder.error().message);
    const std::string base = *folder + "/" + std::string(app_id);
    auto settled = [&](Launch launch) {
        launch.folder = *folder;
        return launch;
    };

    // A second round when nothing listens: the copy that held the lock may
    // have ended while this launch waited for it, and then the first launch
    // to see that takes its place instead of every waiting launch running
    // on its own.
    for (int round = 0; round < 2; ++round) {
        auto acquired = InstanceLock::try_acquire(base + "-sim");
        if (!acquired) return unsettled(acquired.error().message);
        if (*acquired) {
            auto parts = std::make_unique<Claim::Parts>();
            parts->lock = std::move(*acquired);
            if (auto listening = HandoffServer::listen(base + "-siw")) parts->server = std::move(*listening);
            Launch first = verdict(LaunchVerdict::First);
            first.claim = Claim(std::move(parts));
            return settled(std::move(first));
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        auto sent = send_handoff(base + "-siw", payload, std::max(left, std::chrono::milliseconds{0}));
        if (!sent) return unsettled(sent.error().message);
        switch (*sent) {
            case SendOutcome::Delivered:
                return verdict(LaunchVerdict::HandedOver);
            case SendOutcome::TimedOut:
                return verdict(LaunchVerdict::NotTaken, "Orvanel is already running but did not answer within " +
                                                            std::to_string(timeout.count() / 1000) + " s");
            case SendOutcome::Dropped:
                return verdict(LaunchVerdict::NotTaken, "Orvanel is already running but did not take this launch");
            case SendOutcome::NoListener:
                break;
        }
    }
    return settled(verdict(LaunchVerdict::Ordinary));
}

void receive_handoffs(Claim& claim) {
    Claim::Parts* parts = claim.parts();
    if (parts == nullptr || parts->receiver || !parts->server) return;
    HandoffServer server = std::move(*parts->server);
    parts->server.reset();
    if (auto started = HandoffReceiver::start(std::move(server))) parts->receiver = std::move(*started);
}

std::optional<int> end_status(LaunchVerdict verdict) {
    switch (verdict) {
        case LaunchVerdict::HandedOver:
            return 0;
        case LaunchVerdict::NotTaken:
            return 1;
        case LaunchVerdict::First:
        case LaunchVerdict::Ordinary:
        case LaunchVerdict::Unsettled:
            break;
    }
    return std::nullopt;
}

LaunchOutcome claim_or_hand_off(std::string_view app_id) {
    const std::string payload = cut_payload(build_payload(current_directory(), current_arguments()), kMaxPayloadSize);
    Launch launch = settle_launch(app_id, payload);
    if (!launch.problem.empty()) std::fprintf(stderr, "%s\n", launch.problem.c_str());
    LaunchOutcome outcome;
    outcome.end_status = end_status(launch.verdict);
    if (outcome.end_status) return outcome;
    if (launch.verdict != LaunchVerdict::Unsettled) {
        if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); !xdg || launch.folder != xdg) {
            ::setenv("XDG_RUNTIME_DIR", launch.folder.c_str(), 1);
        }
    }
    // After the environment is settled: the receiver's thread runs from here on.
    receive_handoffs(launch.claim);
    outcome.claim = std::move(launch.claim);
    return outcome;
}

}  // namespace orv::single_instance
