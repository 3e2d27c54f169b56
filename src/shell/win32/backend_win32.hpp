// The Win32 backend's shared pieces: the application state behind the
// toolkit-free headers, and what each component file provides.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/window_handles_win32.hpp"
#include "base/windows_win32.hpp"
#include "shell/app.hpp"
#include "shell/application_state.hpp"
#include "shell/window.hpp"

namespace orv::shell::win32 {
class EngineEnvironment;
}

namespace orv::shell {

// Posted tasks run on the main thread by a message to `posted_window`.
struct Application::Impl : ApplicationState {
    HINSTANCE instance = nullptr;
    WindowClassHandle posted_class;
    WindowHandle posted_window;  // message-only; destroyed before its class
    // Whether a web engine runtime was found when the application was built;
    // checked once per process.
    bool engine_found = false;
    // The engine's environment, made with the first web view (engine_win32.cpp).
    std::shared_ptr<win32::EngineEnvironment> engine;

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
