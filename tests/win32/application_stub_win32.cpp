// The application as the engine binding's tests need it: built the way the
// Win32 application builds its state (services, context, this run's bridge
// key, the access check), with no window class, message loop or windows.
// The tests link this in place of the program's application file.
#include <memory>

#include "shell/win32/backend_win32.hpp"
#include "shell/win32/engine_environment_win32.hpp"

namespace orv::shell {

// No windows here: the tests give each web view a plain window of their own.
struct Window::Impl {};
Window::~Window() = default;

Application::Impl::~Impl() = default;
void Application::Impl::forget_window(Window::Impl&) {}

Application::Application(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Application::~Application() = default;

Result<std::unique_ptr<Application>> Application::create(std::vector<Service> services, SetupHook setup,
                                                         AppContext context) {
    auto impl = std::make_unique<Impl>();
    if (auto taken = impl->take(std::move(services), std::move(setup), std::move(context)); !taken) {
        return fail(std::move(taken.error().message));
    }
    std::unique_ptr<Application> app(new Application(std::move(impl)));
    app->impl_->owner = app.get();
    return app;
}

}  // namespace orv::shell
