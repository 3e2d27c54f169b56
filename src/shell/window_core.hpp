// What every backend's window holds besides its toolkit: its application,
// label and listeners, whether its native window is gone, and its geometry
// reports. Each backend's Window::Impl derives from it and adds its own.
#pragma once

#include <string>
#include <vector>

#include "base/error.hpp"
#include "shell/app.hpp"
#include "shell/geometry_reports.hpp"
#include "shell/notices.hpp"
#include "shell/window.hpp"

namespace orv::shell {

struct WindowCore {
    Application::Impl* app = nullptr;
    std::string label;
    std::vector<WindowEventHandler> listeners;
    bool destroyed = false;
    // Geometry reports wait for the window to come to rest, and the program's
    // own changes are not reported (GeometryReports).
    GeometryReports reports;
    // The notices shown over the page; the backend draws them (draw_notices).
    NoticeBoard notices;

    // Fails once the native window has been destroyed.
    Result<> alive() const;
    // Gives `event` to every listener, those added meanwhile included.
    void emit(const WindowEvent& event);
};

}  // namespace orv::shell
