// The Win32 backend's shared pieces: the application state behind the
// toolkit-free headers, and what each component file provides.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/window_handles_win32.hpp"
#include "base/windows_win32.hpp"
#include "shell/app.hpp"
#include "shell/posted_tasks.hpp"
#include "shell/window.hpp"
#include "shell/window_list.hpp"

namespace orv::shell::win32 {
class EngineEnvironment;
}

namespace orv::shell {

struct Application::Impl {
    Application* owner = nullptr;
    HINSTANCE instance = nullptr;
    // Tasks posted from any thread (Application::post), run on the main
    // thread by a message to `posted_window`; one such message is on its way
    // while tasks wait. Declared before `services`, so that it is still there
    // while a service's thread that posts is stopped.
    PostedTasks posted;
    WindowClassHandle posted_class;
    WindowHandle posted_window;  // message-only; destroyed before its class
    std::vector<Service> services;
    SetupHook setup;
    AppContext context;
    std::string bridge_key;                 // this run's key; only the bridge script carries it
    std::unique_ptr<AccessControl> access;  // made from the tables, the services and the key
    // Whether a web engine runtime was found when the application was built;
    // checked once per process.
    bool engine_found = false;
    // The engine's environment, made with the first web view (engine_win32.cpp).
    std::shared_ptr<win32::EngineEnvironment> engine;
    WindowList windows;
    bool tearing_down = false;

    ~Impl();
    // Drops the posted tasks that have not run, and every task posted from now on.
    void close_posted();
    // Drops a window whose native window has been destroyed; ends the loop
    // when it was the last one.
    void forget_window(Window::Impl& window);
};

}  // namespace orv::shell

namespace orv::shell::win32 {

// window_win32.cpp: the class of the program's windows (the program's name),
// registered once for the application's module.
std::wstring window_class_name(const Application::Impl& app);
Result<> register_window_class(Application::Impl& app);
// window_win32.cpp: a window and, once the engine has made it, its web view.
// Without a runtime: the missing-runtime dialog, then its error.
Result<std::unique_ptr<Window>> create_window(Application::Impl& app, WindowDescription description);

}  // namespace orv::shell::win32
