/*
 * Rations reloads over a sliding minute and builds the substitute page; take() is to be called
 * once per recovery, since a granted call is what counts it.
 */
#include "shell/recovery.hpp"

#include "shell/own_page.hpp"

namespace orv::shell {

bool RecoveryBudget::take(Clock::time_point now) {
    constexpr auto kWindow = std::chrono::minutes(1);
    while (!recent_.empty() && now - recent_.front() >= kWindow) recent_.pop_front();
    // Recoveries at 0, 10 and 20 seconds refuse one at 30, which is not recorded, so one at 60
    // passes.
    if (static_cast<int>(recent_.size()) >= kPerMinute) return false;
    recent_.push_back(now);
    return true;
}

std::string recovery_page_html(std::string_view address) {
    return own_page_html({
        .language = "en",
        .heading = "This page stopped working",
        .lines = {"It closed unexpectedly several times in a row, so it was not opened again."},
        .address_label = {},
        .address = address,
        .button_id = "reload",
        .button_label = "Reload",
    });
}

}  // namespace orv::shell
