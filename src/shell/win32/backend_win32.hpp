// The Win32 backend's shared pieces: the application state behind the
// toolkit-free headers, and what each component file provides.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/windows_win32.hpp"
#include "shell/app.hpp"
#include "shell/window.hpp"

namespace orv::shell::win32 {
class EngineEnvironment;
}

namespace orv::shell {

struct Application::Impl {
    Application* owner = nullptr;
    HINSTANCE instance = nullptr;
    std::vector<Service> services;
    SetupHook setup;
    AppContext context;
    std::string bridge_key;                 // this run's key; only the bridge script carries it
    std::unique_ptr<AccessControl> access;  // made from the tables, the services and the key
    // The engine's environment, made with the first web view (engine_win32.cpp).
    std::shared_ptr<win32::EngineEnvironment> engine;
    std::vector<std::unique_ptr<Window>> windows;  // in creation order
    bool tearing_down = false;

    ~Impl();
    // Drops a window whose native window has been destroyed; ends the loop
    // when it was the last one.
    void forget_window(Window::Impl& window);
};

}  // namespace orv::shell
