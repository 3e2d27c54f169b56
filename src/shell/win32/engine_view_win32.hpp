// The web view of a window on the WebView2 engine: what the window code
// (window_win32.cpp) asks of the engine binding.
//
//   win32::create_engine_view(app, std::move(config), [](Result<std::unique_ptr<EngineView>> view) { ... });
//
// The first view makes the engine's environment (app.engine), which every
// later view shares. Creation is asynchronous (the engine answers through the
// message loop, so the thread must pump messages and be in a single-threaded
// COM apartment); `ready` runs on the main thread, exactly once, and runs
// before create_engine_view returns when the failure is known at once (no
// runtime, no profile folder). Every COM pointer is owned (RAII).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/windows_win32.hpp"
#include "shell/app.hpp"
#include "shell/navigation_scope.hpp"
#include "shell/types.hpp"
#include "shell/window.hpp"

namespace orv::shell::win32 {

// Everything the window gives its web view.
struct EngineViewConfig {
    HWND parent = nullptr;        // the view fills its client area
    std::string window_label;     // for the bridge's access check
    std::string url;              // loaded once the view exists
    std::optional<Color> background;
    NavigationHook on_navigation;  // empty: every navigation allowed
    NavigationScope navigation_scope;
    DownloadHook on_download;      // empty: the engine's destination stands
};

class EngineView {
public:
    virtual ~EngineView() = default;
    // Fits the view to the parent's client area (after WM_SIZE, WM_DPICHANGED).
    virtual void fit_to_parent() = 0;
    // Shows or hides the view (minimised windows hide it).
    virtual void set_visible(bool visible) = 0;
    // Tells the engine that the window moved (WM_MOVE, WM_MOVING), so that
    // what it places on the screen itself, such as a select element's list,
    // follows the window.
    virtual void parent_moved() = 0;
    // Gives the view keyboard focus (the window was activated).
    virtual void focus() = 0;
    // Ends the view; the engine's process for it is let go.
    virtual void close() = 0;
};

using EngineViewReady = std::function<void(Result<std::unique_ptr<EngineView>>)>;

// Creates the web view of the window `config.parent` for `app` (its services'
// page scripts and commands, its bridge key and access check, its assets on
// the local origin) and calls `ready` once it exists or has failed.
void create_engine_view(Application::Impl& app, EngineViewConfig config, EngineViewReady ready);

// Whether a WebView2 runtime can be found on this machine (through the loader
// DLL beside the executable, or the installed runtime's own discovery). Looks
// anew at each call: the application asks once, at start-up, and keeps the
// answer. Without a runtime, creating a view fails with the message
// "Could not find the webview runtime, make sure it is installed".
bool engine_runtime_available();

}  // namespace orv::shell::win32
