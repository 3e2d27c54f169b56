// What the application and window code that both backends share
// (application.cpp, window.cpp) asks of the toolkit backend. The shared code
// keeps the order of things; the backend answers the toolkit's part.
// application_{gtk,win32}.cpp and window_{gtk,win32}.cpp define these.
#pragma once

#include <memory>
#include <string>

#include "base/error.hpp"
#include "shell/app.hpp"
#include "shell/application_state.hpp"
#include "shell/types.hpp"
#include "shell/window.hpp"
#include "shell/window_core.hpp"

namespace orv::shell::backend {

// The application's state common to both backends.
ApplicationState& state(Application::Impl& app);

// A window and its web view, made for `app`, not yet shown.
Result<std::unique_ptr<Window>> create_window(Application::Impl& app, WindowDescription description);

// Watches, for the whole of a run, for the requests to end the program that
// come from outside it (a logout, a shutdown, a terminal), so that it leaves
// through its normal exit path.
class EndWatch {
public:
    virtual ~EndWatch() = default;
    // True once such a request has come; the loop is then not (re)entered.
    virtual bool requested() const noexcept = 0;
};
// Null where the toolkit's loop hears no such requests of its own.
std::unique_ptr<EndWatch> watch_for_end();

// Runs the event loop until the last window has been destroyed; answers the exit status.
int run_loop(Application::Impl& app);

// Drops the posted tasks that have not run, and every task posted from now on.
void close_posted(Application::Impl& app);

// Application::use_startup_ids() and complete_startup() for ids that are not
// all empty (startup_{gtk,win32}.cpp).
void use_startup_ids(Application::Impl& app, const StartupIds& ids);
void complete_startup(Application::Impl& app, const StartupIds& ids);

// The window's state common to both backends.
WindowCore& core(Window::Impl& window);
const WindowCore& core(const Window::Impl& window);

// The window's answers and changes; each is asked only of a window that is alive.
PhysicalSize inner_size(const Window::Impl& window);
PhysicalPosition outer_position(const Window::Impl& window);
bool is_maximized(const Window::Impl& window);
bool is_minimized(const Window::Impl& window);
bool is_fullscreen(const Window::Impl& window);
bool is_decorated(const Window::Impl& window);
bool is_visible(const Window::Impl& window);
double scale_factor(const Window::Impl& window);
bool can_be_placed(const Window::Impl& window);
Result<> set_decorations(Window::Impl& window, bool decorated);
Result<> set_outer_position(Window::Impl& window, PhysicalPosition position);
Result<> set_inner_size(Window::Impl& window, PhysicalSize size);
Result<> maximize(Window::Impl& window);
Result<> set_fullscreen(Window::Impl& window, bool fullscreen);
Result<> show(Window::Impl& window);
Result<> set_focus(Window::Impl& window);
Result<> unminimize(Window::Impl& window);
// Draws the window's notices as core(window).notices has them now, and has
// them expire() and drawn again when the next one is due to go
// (notices_{gtk,win32}.cpp).
void draw_notices(Window::Impl& window);

}  // namespace orv::shell::backend
