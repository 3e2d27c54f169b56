// The application as both backends run it: the order of a run, and the
// windows taken in as they are made. The toolkit's part is the backend's
// (backend.hpp).
#include <chrono>
#include <utility>

#include "shell/backend.hpp"
#include "shell/diagnostics.hpp"
#include "shell/setup_failure.hpp"
#include "shell/window_list.hpp"

namespace orv::shell {

Result<Window*> Application::create_window(WindowDescription description) {
    auto window = backend::create_window(*impl_, std::move(description));
    if (!window) return fail(std::move(window.error().message));
    ApplicationState& app = backend::state(*impl_);
    return take_new_window(*this, app.windows, app.services, std::move(*window));
}

Window* Application::window(std::string_view label) { return backend::state(*impl_).windows.find(label); }

std::vector<Window*> Application::windows() { return backend::state(*impl_).windows.all(); }

void Application::use_startup_ids(const StartupIds& ids) {
    if (!ids.empty()) backend::use_startup_ids(*impl_, ids);
}

void Application::complete_startup(const StartupIds& ids) {
    if (!ids.empty()) backend::complete_startup(*impl_, ids);
}

int Application::run() {
    ApplicationState& app = backend::state(*impl_);
    const auto end = backend::watch_for_end();
    // The loop has not started yet, so nothing else can run before the hook.
    if (app.setup) {
        if (auto ok = app.setup(*this); !ok) return report_setup_failure(ok.error());
    }
    int status = 0;
    if (!app.windows.empty() && !(end && end->requested())) status = backend::run_loop(*impl_);
    end_run(*this);
    return status;
}

void end_run(Application& app) {
    ApplicationState& state = backend::state(app.impl());
    if (state.ended) return;
    state.ended = true;
    backend::close_posted(app.impl());
    if (!state.start_failed) {
        for (Service& service : state.services) {
            if (service.on_exit) service.on_exit(app);
        }
    }
    // The run's last lines (a window state that could not be saved) reach
    // standard error before the process ends; a stalled reader delays the
    // end by this much at most.
    constexpr std::chrono::seconds kLastLines{2};
    (void)wait_for_diagnostic_lines(kLastLines);
}

int fail_start(ApplicationState& app, const Error& error) {
    app.start_failed = true;
    return report_setup_failure(error);
}

}  // namespace orv::shell
