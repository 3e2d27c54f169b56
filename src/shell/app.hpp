// The application: one event loop on the main thread, its windows found by
// label, and the services registered through the builder.
//
//   Builder builder;
//   builder.add_service(std::move(service)).setup(open_windows);
//   auto app = std::move(builder).build(std::move(context));
//   return app ? (*app)->run() : fail_with(app.error());
//
// The application never moves once built, so hooks and services may keep an
// `Application&` for as long as they live.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "shell/access_check.hpp"
#include "shell/asset_store.hpp"
#include "shell/service.hpp"
#include "shell/startup.hpp"
#include "shell/types.hpp"
#include "shell/window.hpp"

namespace orv::shell {

// What the application is built from: the program's fixed identity and the
// page-facing data that the shell applies but does not define.
struct AppContext {
    std::string identifier;   // reverse-domain; names the web engine's profile folder
    // The program's name as the desktop shows it ("Orvanel"): its windows'
    // class, whatever name the program was started by.
    std::string name;
    PermissionTables tables;  // which page commands pages may run
    // When false, application commands from the local origin skip the tables.
    bool app_has_permission_list = false;
    AssetStore assets;  // the pages served on the local origin
};

using SetupHook = std::function<Result<>(class Application&)>;

class Application {
public:
    struct Impl;  // defined by the toolkit backend

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    ~Application();

    // Creates a window and its web view; every service's window-created handler
    // runs before this returns.
    Result<Window*> create_window(WindowDescription description);
    Window* window(std::string_view label);
    std::vector<Window*> windows();

    std::vector<Monitor> monitors() const;

    // A later launch's startup ids, put on the display before its window is
    // presented, so that the desktop lets the window come forward: on X11 the
    // startup id (the time of the user's launch), on Wayland the activation
    // token, chosen by startup_id_for(). No ids, or a display that takes
    // none (Windows, where the launch hands on the right to come forward
    // itself), leave the display as it is.
    void use_startup_ids(const StartupIds& ids);
    // Tells the desktop that the launch with `ids` has come up, so that its
    // "starting..." feedback ends (X11's startup notification "remove:").
    void complete_startup(const StartupIds& ids);

    // Runs the setup hook, then the event loop until the last window has been
    // destroyed; then every service gets the exit event. Returns the exit status.
    int run();

    // Runs `task` on the main thread, from the event loop, after what the loop
    // is doing now; tasks run in the order they were posted. May be called
    // from any thread, the main one included (the task then runs later, never
    // inside this call), for as long as the application exists: a service's
    // own thread may post until the service is destroyed, since the
    // application destroys its services before what takes the posts. Tasks
    // that have not run when the event loop ends (before the services' exit
    // event) never run: they are destroyed then, on the main thread, and a
    // task posted after that is destroyed at once, on the calling thread. A
    // task that throws is ended there; the loop goes on. Never waits for the
    // main thread.
    void post(std::function<void()> task);

    Impl& impl() noexcept { return *impl_; }

private:
    friend class Builder;
    explicit Application(std::unique_ptr<Impl> impl);
    static Result<std::unique_ptr<Application>> create(std::vector<Service> services, SetupHook setup, AppContext context);

    std::unique_ptr<Impl> impl_;
};

class Builder {
public:
    Builder& add_service(Service service) {
        services_.push_back(std::move(service));
        return *this;
    }
    Builder& setup(SetupHook hook) {
        setup_ = std::move(hook);
        return *this;
    }

    // Starts the toolkit and initialises the services in registration order.
    Result<std::unique_ptr<Application>> build(AppContext context) && {
        return Application::create(std::move(services_), std::move(setup_), std::move(context));
    }

private:
    std::vector<Service> services_;
    SetupHook setup_;
};

}  // namespace orv::shell
