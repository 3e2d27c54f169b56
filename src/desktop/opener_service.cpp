#include "desktop/opener_service.hpp"

#include <string>
#include <utility>

#include "desktop/opener.hpp"
#include "desktop/opener_queue.hpp"

namespace orv::desktop {

namespace {

QueuedOpener& queued_opener() {
    static DesktopOpener direct;
    static QueuedOpener queued(direct, kOpenerBacklog);
    return queued;
}

}  // namespace

ExternalOpener& desktop_opener() { return queued_opener(); }

void on_open_failure(QueuedOpener::FailureHandler handler) { queued_opener().on_failure(std::move(handler)); }

shell::Service make_opener_service() {
    shell::Service service;
    service.name = std::string(kOpenerServiceName);
    service.init = [](shell::Application&) -> Result<> { return {}; };
    // The event loop has ended, so no more addresses come: those still queued
    // are handed over now, and the worker ends here rather than with the
    // process.
    service.on_exit = [](shell::Application&) {
        queued_opener().close();
        queued_opener().on_failure({});  // what it held may not outlive the application
    };
    // No page script: a link meant for a new window is the engine's request
    // for one, which the window takes as a click on itself (shell/new_window).
    return service;
}

}  // namespace orv::desktop
