// The application on Win32: one message loop on the main thread, which also
// carries the web engine's callbacks (its COM objects live in this thread's
// single-threaded apartment).
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/com_apartment_win32.hpp"
#include "base/wide_win32.hpp"
#include "base/windows_win32.hpp"
#include "shell/backend.hpp"
#include "shell/win32/backend_win32.hpp"
#include "shell/win32/boundary_win32.hpp"
#include "shell/win32/dpi_win32.hpp"
#include "shell/win32/engine_view_win32.hpp"

#include <objbase.h>

namespace orv::shell {

namespace {

// The message that runs the posted tasks, sent to the application's
// message-only window.
constexpr UINT kRunPosted = WM_APP + 1;
constexpr wchar_t kPostedClass[] = L"Orvanel.posted";

LRESULT posted_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kRunPosted) {
        if (auto* impl = reinterpret_cast<Application::Impl*>(::GetWindowLongPtrW(window, GWLP_USERDATA))) {
            impl->posted.run_all();
        }
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

// The message-only window that carries posted tasks to the main thread: a
// message to a window is delivered by whatever loop runs on its thread,
// modal ones (a dialog, a window being moved) included, where a message to
// the thread itself would be lost.
Result<> make_posted_window(Application::Impl& impl) {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = &win32::guarded_window_procedure<&posted_procedure>;
    cls.hInstance = impl.instance;
    cls.lpszClassName = kPostedClass;
    const ATOM atom = ::RegisterClassExW(&cls);
    if (atom != 0) {
        impl.posted_class = WindowClassHandle(RegisteredClass{atom, impl.instance});
    } else if (::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return fail("cannot register the class of posted tasks: error " + std::to_string(::GetLastError()));
    }
    HWND window = ::CreateWindowExW(0, kPostedClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, impl.instance, nullptr);
    if (!window) return fail("cannot make the window of posted tasks: error " + std::to_string(::GetLastError()));
    impl.posted_window = WindowHandle(window);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&impl));
    return {};
}

}  // namespace

Application::Impl::~Impl() {
    close_posted();
    (void)posted_window.close();  // its messages still queued go with it
    tearing_down = true;
    // Newest first, so a window never outlives the engine environment it was made on.
    windows.destroy_all();
    engine.reset();
}

void Application::Impl::close_posted() {
    // A message still on its way finds nothing to run, or no window.
    posted.close([] {});
}

void Application::Impl::forget_window(Window::Impl& window) {
    if (tearing_down) return;
    if (windows.destroy(window)) ::PostQuitMessage(0);
}

Application::Application(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->owner = this; }

Application::~Application() = default;

Result<std::unique_ptr<Application>> Application::create(std::vector<Service> services, SetupHook setup,
                                                         AppContext context) {
    // The process is per-monitor DPI aware already (wWinMain asks first of
    // all), so that sizes are the monitor's own pixels and the window is told
    // when its monitor's scale changes.
    // The main thread's apartment, for the engine's COM objects and the shell
    // calls that need one, for the life of the process: COM objects may
    // outlive the application.
    static const ComApartment apartment(COINIT_APARTMENTTHREADED);

    auto impl = std::make_unique<Impl>();
    impl->instance = ::GetModuleHandleW(nullptr);
    if (auto taken = impl->take(std::move(services), std::move(setup), std::move(context)); !taken) {
        return fail(std::move(taken.error().message));
    }
    // Whether the engine can be found is settled once, before anything is set up.
    impl->engine_found = win32::engine_runtime_available();
    if (auto registered = win32::register_window_class(*impl); !registered) {
        return fail(std::move(registered.error().message));
    }
    if (auto made = make_posted_window(*impl); !made) return fail(std::move(made.error().message));
    std::unique_ptr<Application> app(new Application(std::move(impl)));

    if (auto ok = app->impl_->init_services(*app); !ok) return fail(std::move(ok.error().message));
    return app;
}

std::vector<Monitor> Application::monitors() const {
    std::vector<Monitor> out;
    ::EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
            MONITORINFOEXW info{};
            info.cbSize = sizeof info;
            if (!::GetMonitorInfoW(monitor, &info)) return TRUE;
            const auto size = [](const RECT& r) {
                return PhysicalSize{static_cast<std::uint32_t>(std::max<LONG>(0, r.right - r.left)),
                                    static_cast<std::uint32_t>(std::max<LONG>(0, r.bottom - r.top))};
            };
            const RECT& r = info.rcMonitor;
            const RECT& work = info.rcWork;
            reinterpret_cast<std::vector<Monitor>*>(data)->push_back(
                Monitor{from_wide(info.szDevice), {r.left, r.top}, size(r),
                        win32::monitor_dpi(monitor) / static_cast<double>(USER_DEFAULT_SCREEN_DPI),
                        {work.left, work.top}, size(work), (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&out));
    return out;
}

void Application::post(std::function<void()> task) {
    Impl& impl = *impl_;
    // PostMessageW may be called from any thread and never waits. When the
    // queue is full, the next post sends the message.
    impl.posted.post(std::move(task), [&impl] {
        return ::PostMessageW(impl.posted_window.get(), kRunPosted, 0, 0) != FALSE;
    });
}

namespace backend {

ApplicationState& state(Application::Impl& app) { return app; }

Result<std::unique_ptr<Window>> create_window(Application::Impl& app, WindowDescription description) {
    return win32::create_window(app, std::move(description));
}

// The program's end at a logout or a shutdown comes to its windows as
// messages, through the loop.
std::unique_ptr<EndWatch> watch_for_end() { return nullptr; }

int run_loop(Application::Impl&) {
    MSG message{};
    for (;;) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) return static_cast<int>(message.wParam);
        if (got == -1) return 1;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

void close_posted(Application::Impl& app) { app.close_posted(); }

}  // namespace backend

}  // namespace orv::shell
