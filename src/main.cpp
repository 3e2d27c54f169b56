// Process entry. A launch first settles whether another copy runs (and if so
// hands over and ends); only then is the program's body, with the toolkit and
// the web engine, loaded and run. ORV_ORVAN_URL is the web application's
// origin, fixed when the program is built.
#include <utility>

#include "app/entry.hpp"
#include "manifest/identity.hpp"
#include "single_instance/launch.hpp"

int main() {
    auto launch = orv::single_instance::claim_or_hand_off(orv::manifest::kAppId);
    if (launch.end_status) return *launch.end_status;
    return orv::app::run_body(ORV_ORVAN_URL, std::move(launch.claim));
}
