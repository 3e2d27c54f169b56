/*
 * Judges a page's window request by click, address, rate and hook in that order, so one refused
 * early neither uses up an admission nor reaches the hook.
 */
#include "shell/new_window.hpp"

namespace orv::shell {

bool RequestGate::admit(Clock::time_point now) {
    while (!admitted_.empty() && now - admitted_.front() >= span_) admitted_.pop_front();
    // A refusal is not recorded. With two a second, admissions at 0 and 0.1 seconds refuse one at
    // 0.5, and one at 1.0 passes.
    if (admitted_.size() >= most_) return false;
    admitted_.push_back(now);
    return true;
}

NewWindowAnswer answer_new_window(const NewWindowRequest& request, const std::function<bool(const url::Url&)>& hook,
                                  RequestGate& gate, RequestGate::Clock::time_point now) {
    if (!request.clicked_by_user) return NewWindowAnswer::nothing;
    const auto target = url::parse(request.address);
    // An address that is no URL is not loaded unjudged, as a click would be.
    if (!target) return NewWindowAnswer::nothing;
    if (!gate.admit(now)) return NewWindowAnswer::nothing;
    if (!hook) return NewWindowAnswer::load_here;
    return hook(*target) ? NewWindowAnswer::load_here : NewWindowAnswer::nothing;
}

}  // namespace orv::shell
