// Process entry on Windows: a program for the graphical subsystem. As on
// Linux (main.cpp), a launch first settles whether another copy runs, and
// hands over and ends if one does. ORV_ORVAN_URL is the web application's
// origin, fixed when the program is built.
//
// The process asks for per-monitor DPI awareness before anything else: a
// window takes the awareness its thread has when it is made, and the launch
// makes one (the hand-off window) before the body runs.
#include <utility>

#include "app/entry.hpp"
#include "base/windows_win32.hpp"
#include "manifest/identity.hpp"
#include "shell/win32/dpi_win32.hpp"
#include "single_instance/launch.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    orv::shell::win32::become_per_monitor_dpi_aware();
    auto launch = orv::single_instance::claim_or_hand_off(orv::manifest::kAppId);
    if (launch.end_status) return *launch.end_status;
    return orv::app::run_body(ORV_ORVAN_URL, std::move(launch.claim));
}
