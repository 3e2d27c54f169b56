// What every backend's application holds besides its toolkit: the services
// and hooks it was built from, this run's page bridge key and the access
// check made with it, the queue of posted tasks and the windows. Each
// backend's Application::Impl derives from it and adds its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "shell/app.hpp"
#include "shell/posted_tasks.hpp"
#include "shell/window_list.hpp"

namespace orv::shell {

struct ApplicationState {
    Application* owner = nullptr;
    // Tasks posted from any thread (Application::post). Declared before
    // `services`, so that it is still there while a service's thread that
    // posts is stopped.
    PostedTasks posted;
    std::vector<Service> services;
    SetupHook setup;
    AppContext context;
    std::string bridge_key;                 // this run's key; only the bridge script carries it
    std::unique_ptr<AccessControl> access;  // made from the tables, the services and the key
    WindowList windows;
    bool tearing_down = false;
    bool ended = false;  // end_run has run
    bool start_failed = false;  // fail_start has run

    // Takes what the application is built from, and makes this run's bridge
    // key and the access check from it.
    Result<> take(std::vector<Service> built_services, SetupHook hook, AppContext built_context);

    // Initialises the services in registration order; the first failure ends it.
    Result<> init_services(Application& app);
};

// The end of a run (application.cpp): the posted tasks that have not run are
// dropped, then, unless the start failed (fail_start), every service gets its
// exit event, in registration order. Only the first call does anything: the
// loop's return calls it, and so does a backend whose session ends under the
// program, from inside the loop, where the process is ended without the loop
// ever returning.
void end_run(Application& app);

// A start that failed once its window existed (its web view could not be
// made), reported as a failed setup hook is (setup_failure.hpp); answers the
// exit status. The run then ends as after a failed setup hook, without the
// services' exit events: a window that never worked saves nothing over what
// the user left.
int fail_start(ApplicationState& app, const Error& error);

}  // namespace orv::shell
