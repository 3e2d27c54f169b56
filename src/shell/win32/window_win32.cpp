// A Win32 top-level window holding one web view. The process is per-monitor
// DPI aware, so the system's sizes and positions are physical pixels already;
// the sizes a window is described with are logical and are scaled by the DPI
// of the monitor it is on.
#include <cstdio>
#include <optional>
#include <utility>

#include "base/unique_handle.hpp"
#include "base/wide_win32.hpp"
#include "shell/backend.hpp"
#include "shell/geometry_reports.hpp"
#include "shell/win32/backend_win32.hpp"
#include "shell/win32/boundary_win32.hpp"
#include "shell/win32/dpi_win32.hpp"
#include "shell/win32/engine_view_win32.hpp"
#include "shell/win32/icons_win32.hpp"
#include "shell/win32/missing_runtime_win32.hpp"

namespace orv::shell {

namespace {

constexpr UINT_PTR kBurstTimer = 1;
constexpr UINT_PTR kSettleTimer = 2;
constexpr DWORD kDecoratedStyle = WS_OVERLAPPEDWINDOW;

struct BrushTraits {
    using Native = HBRUSH;
    static Native none() noexcept { return nullptr; }
    static bool valid(HBRUSH brush) noexcept { return brush != nullptr; }
    static int close(HBRUSH brush) noexcept { return ::DeleteObject(brush) ? 0 : static_cast<int>(::GetLastError()); }
};
using Brush = UniqueHandle<BrushTraits>;

PhysicalSize size_of(const RECT& r) {
    return {static_cast<std::uint32_t>(std::max<LONG>(0, r.right - r.left)),
            static_cast<std::uint32_t>(std::max<LONG>(0, r.bottom - r.top))};
}

// One synthetic press and release of the left Alt key: the system lets a
// process that just had keyboard input take the foreground.
void tap_alt_key() {
    INPUT inputs[2]{};
    inputs[0].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = VK_LMENU;
    inputs[1] = inputs[0];
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(2, inputs, sizeof(INPUT));
}

}  // namespace

struct Window::Impl : WindowCore {
    HWND hwnd = nullptr;
    std::unique_ptr<win32::EngineView> view;
    std::unique_ptr<win32::NoticeStrip> notice_strip;
    std::optional<LogicalSize> min_inner_size;
    Brush background;
    // The window's icons at its DPI; the window shows them, it does not own them.
    std::optional<win32::WindowIcons> icons;
    // Full screen: the window's style and place before it went full screen.
    bool fullscreen = false;
    LONG_PTR style_before_fullscreen = 0;
    WINDOWPLACEMENT placement_before_fullscreen = {sizeof(WINDOWPLACEMENT), 0, 0, {}, {}, {}};

    ~Impl() {
        view.reset();
        notice_strip.reset();
        if (!destroyed && hwnd != nullptr) {
            destroyed = true;
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);  // no message reaches this object any more
            ::DestroyWindow(hwnd);
        }
    }

    void report_geometry() {
        if (destroyed) return;
        const WindowGeometry now{backend::inner_size(*this), backend::outer_position(*this)};
        for (const WindowEvent& event : reports.burst_over(now)) emit(event);
    }

    void on_geometry() {
        if (destroyed) return;
        if (reports.notified() == GeometryReports::Timer::Settle) {
            ::SetTimer(hwnd, kSettleTimer, static_cast<UINT>(GeometryReports::kSettle.count()), nullptr);
            return;
        }
        ::SetTimer(hwnd, kBurstTimer, static_cast<UINT>(GeometryReports::kBurst.count()), nullptr);
    }

    // Called before each change of geometry that the program itself makes.
    void begin_settling() {
        ::KillTimer(hwnd, kBurstTimer);
        reports.own_change();
        ::SetTimer(hwnd, kSettleTimer, static_cast<UINT>(GeometryReports::kSettle.count()), nullptr);
    }

    DWORD style() const { return static_cast<DWORD>(::GetWindowLongPtrW(hwnd, GWL_STYLE)); }
    DWORD ex_style() const { return static_cast<DWORD>(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE)); }

    SIZE outer_for_client(double width, double height, UINT dpi) const {
        const SIZE client{win32::scale_to_dpi(width, dpi), win32::scale_to_dpi(height, dpi)};
        return win32::outer_size_for_client(client, style(), ex_style(), dpi);
    }

    // The application icon at the window's DPI. A module without it leaves
    // the system's default icon.
    void set_icons(UINT dpi) {
        auto loaded = win32::load_window_icons(app->instance, dpi);
        if (!loaded) return;
        ::SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(loaded->big_icon.get()));
        ::SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(loaded->small_icon.get()));
        icons = std::move(*loaded);  // the old ones are no longer shown
    }

    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam) {
        switch (message) {
            case WM_SIZE:
                if (view) {
                    view->set_visible(wparam != SIZE_MINIMIZED);
                    view->fit_to_parent();
                }
                if (notice_strip) notice_strip->fit();
                on_geometry();
                return 0;
            case WM_MOVING:
                if (view) view->parent_moved();
                break;
            case WM_MOVE:
                if (view) view->parent_moved();
                on_geometry();
                return 0;
            case WM_TIMER:
                if (wparam == kBurstTimer) {
                    ::KillTimer(hwnd, kBurstTimer);
                    report_geometry();
                } else if (wparam == kSettleTimer) {
                    ::KillTimer(hwnd, kSettleTimer);
                    reports.settled({backend::inner_size(*this), backend::outer_position(*this)});
                }
                return 0;
            case WM_GETMINMAXINFO:
                if (min_inner_size) {
                    const SIZE outer = outer_for_client(min_inner_size->width, min_inner_size->height,
                                                        win32::window_dpi(hwnd));
                    auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
                    info->ptMinTrackSize = {outer.cx, outer.cy};
                }
                return 0;
            case WM_DPICHANGED: {
                // The window moved to a monitor of another scale: take the size
                // the system suggests, which keeps its logical size.
                set_icons(HIWORD(wparam));
                const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
                ::SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                               suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
                return 0;
            }
            case WM_ERASEBKGND:
                if (background) {
                    RECT client{};
                    ::GetClientRect(hwnd, &client);
                    ::FillRect(reinterpret_cast<HDC>(wparam), &client, background.get());
                    return 1;
                }
                break;
            case WM_SETFOCUS:
                if (view) view->focus();
                return 0;
            case WM_QUERYENDSESSION:
                return TRUE;  // the user's wish stands: nothing here holds the session up
            case WM_ENDSESSION:
                // The system ends the process at any time once every window
                // has answered this, and the loop never returns: the run ends
                // here, its exit events (the windows' state saved) included.
                if (wparam) end_run(*app->owner);
                return 0;
            case WM_CLOSE:
                // Where the window is now counts, even if it came to rest only just.
                if (::KillTimer(hwnd, kBurstTimer)) report_geometry();
                emit(window_event::CloseRequested{});
                ::DestroyWindow(hwnd);  // the close goes ahead
                return 0;
            case WM_DESTROY: {
                ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
                destroyed = true;
                ::KillTimer(hwnd, kBurstTimer);
                ::KillTimer(hwnd, kSettleTimer);
                if (view) view->close();
                view.reset();
                notice_strip.reset();
                emit(window_event::Destroyed{});
                app->forget_window(*this);  // frees this object
                return 0;
            }
            default:
                break;
        }
        return ::DefWindowProcW(hwnd, message, wparam, lparam);
    }

    static LRESULT procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_NCCREATE) {
            auto* self = static_cast<Impl*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
            self->hwnd = hwnd;
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
        auto* self = reinterpret_cast<Impl*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self == nullptr) return ::DefWindowProcW(hwnd, message, wparam, lparam);
        return self->handle(message, wparam, lparam);
    }
};

namespace backend {

WindowCore& core(Window::Impl& window) { return window; }
const WindowCore& core(const Window::Impl& window) { return window; }

PhysicalSize inner_size(const Window::Impl& window) {
    RECT client{};
    ::GetClientRect(window.hwnd, &client);
    return size_of(client);
}

PhysicalPosition outer_position(const Window::Impl& window) {
    RECT outer{};
    ::GetWindowRect(window.hwnd, &outer);
    return {outer.left, outer.top};
}

bool is_maximized(const Window::Impl& window) { return ::IsZoomed(window.hwnd) != FALSE; }

bool is_minimized(const Window::Impl& window) { return ::IsIconic(window.hwnd) != FALSE; }

bool is_fullscreen(const Window::Impl& window) { return window.fullscreen; }

bool is_decorated(const Window::Impl& window) { return (window.style() & WS_CAPTION) == WS_CAPTION; }

bool is_visible(const Window::Impl& window) { return ::IsWindowVisible(window.hwnd) != FALSE; }

double scale_factor(const Window::Impl& window) {
    return win32::window_dpi(window.hwnd) / static_cast<double>(USER_DEFAULT_SCREEN_DPI);
}

bool can_be_placed(const Window::Impl&) { return true; }

Result<> set_decorations(Window::Impl& window, bool decorated) {
    window.begin_settling();
    LONG_PTR style = ::GetWindowLongPtrW(window.hwnd, GWL_STYLE);
    style = decorated ? (style | kDecoratedStyle) : (style & ~static_cast<LONG_PTR>(WS_CAPTION | WS_THICKFRAME));
    ::SetWindowLongPtrW(window.hwnd, GWL_STYLE, style);
    ::SetWindowPos(window.hwnd, nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return {};
}

Result<> set_outer_position(Window::Impl& window, PhysicalPosition position) {
    window.begin_settling();
    if (!::SetWindowPos(window.hwnd, nullptr, position.x, position.y, 0, 0,
                        SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE)) {
        return fail("cannot move window " + window.label + ": error " + std::to_string(::GetLastError()));
    }
    return {};
}

Result<> set_inner_size(Window::Impl& window, PhysicalSize size) {
    window.begin_settling();
    const SIZE outer = win32::outer_size_for_client(
        {static_cast<LONG>(std::max<std::uint32_t>(1, size.width)), static_cast<LONG>(std::max<std::uint32_t>(1, size.height))},
        window.style(), window.ex_style(), win32::window_dpi(window.hwnd));
    if (!::SetWindowPos(window.hwnd, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE)) {
        return fail("cannot resize window " + window.label + ": error " + std::to_string(::GetLastError()));
    }
    return {};
}

Result<> maximize(Window::Impl& window) {
    window.begin_settling();
    ::ShowWindow(window.hwnd, SW_MAXIMIZE);
    return {};
}

Result<> set_fullscreen(Window::Impl& window, bool fullscreen) {
    if (fullscreen == window.fullscreen) return {};
    window.begin_settling();
    HWND hwnd = window.hwnd;
    if (fullscreen) {
        window.style_before_fullscreen = ::GetWindowLongPtrW(hwnd, GWL_STYLE);
        ::GetWindowPlacement(hwnd, &window.placement_before_fullscreen);
        MONITORINFO info{};
        info.cbSize = sizeof info;
        ::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info);
        ::SetWindowLongPtrW(hwnd, GWL_STYLE,
                            window.style_before_fullscreen & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
        const RECT& r = info.rcMonitor;
        ::SetWindowPos(hwnd, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                       SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    } else {
        ::SetWindowLongPtrW(hwnd, GWL_STYLE, window.style_before_fullscreen);
        ::SetWindowPlacement(hwnd, &window.placement_before_fullscreen);
        ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                       SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER);
    }
    window.fullscreen = fullscreen;
    return {};
}

Result<> show(Window::Impl& window) {
    if (!::IsWindowVisible(window.hwnd)) ::ShowWindow(window.hwnd, SW_SHOW);
    return {};
}

Result<> set_focus(Window::Impl& window) {
    HWND hwnd = window.hwnd;
    if (!::IsWindowVisible(hwnd) || ::IsIconic(hwnd) || ::GetForegroundWindow() == hwnd) return {};
    if (!::SetForegroundWindow(hwnd)) {
        // The system refused: a process may take the foreground right after
        // it had keyboard input, so give it some and ask once more.
        tap_alt_key();
        ::SetForegroundWindow(hwnd);
    }
    return {};
}

Result<> unminimize(Window::Impl& window) {
    // A minimised window comes back maximised or normal, as it was before.
    if (::IsIconic(window.hwnd)) ::ShowWindow(window.hwnd, SW_RESTORE);
    return {};
}

void draw_notices(Window::Impl& window) {
    if (window.notice_strip) window.notice_strip->draw();
}

}  // namespace backend

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Window::~Window() = default;

namespace win32 {

std::wstring window_class_name(const Application::Impl& app) {
    return to_wide(app.context.name.empty() ? std::string("Orvanel") : app.context.name);
}

Result<> register_window_class(Application::Impl& app) {
    const std::wstring name = window_class_name(app);
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.style = CS_HREDRAW | CS_VREDRAW;
    cls.lpfnWndProc = &guarded_window_procedure<&Window::Impl::procedure>;
    cls.hInstance = app.instance;
    cls.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    cls.lpszClassName = name.c_str();
    if (::RegisterClassExW(&cls) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return fail("cannot register the window class: error " + std::to_string(::GetLastError()));
    }
    return {};
}

Result<std::unique_ptr<Window>> create_window(Application::Impl& app, WindowDescription description) {
    if (!app.engine_found) return unexpected<Error>(report_missing_runtime());

    auto impl = std::make_unique<Window::Impl>();
    impl->app = &app;
    impl->label = description.label;
    impl->min_inner_size = description.min_inner_size;
    if (description.background) {
        const Color c = *description.background;
        impl->background = Brush(::CreateSolidBrush(RGB(c.red, c.green, c.blue)));
    }

    const std::wstring cls = window_class_name(app);
    const std::wstring title = to_wide(description.title);
    HWND hwnd = ::CreateWindowExW(0, cls.c_str(), title.c_str(), kDecoratedStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, app.instance, impl.get());
    if (hwnd == nullptr) return fail("cannot create window " + description.label + ": error " +
                                     std::to_string(::GetLastError()));
    // The initial size is logical: scaled by the DPI of the monitor the
    // system placed the window on. This is the window's first size, not a
    // change the program makes to a window the user has seen.
    const SIZE outer = impl->outer_for_client(description.inner_size.width, description.inner_size.height,
                                              window_dpi(hwnd));
    ::SetWindowPos(hwnd, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    impl->set_icons(window_dpi(hwnd));
    impl->notice_strip = std::make_unique<NoticeStrip>(app.instance, hwnd, impl->notices);

    EngineViewConfig config;
    config.parent = hwnd;
    config.window_label = description.label;
    config.url = description.url;
    config.background = description.background;
    config.on_navigation = std::move(description.on_navigation);
    config.navigation_scope = std::move(description.navigation_scope);
    config.on_download = std::move(description.on_download);
    Window::Impl* self = impl.get();
    // The engine answers through the message loop. A window that is gone by
    // then drops the view; an engine that refuses ends start-up as a failed
    // set-up would.
    create_engine_view(app, std::move(config), [self, hwnd](Result<std::unique_ptr<EngineView>> view) {
        if (!::IsWindow(hwnd) || reinterpret_cast<Window::Impl*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA)) != self) {
            if (view && *view) (*view)->close();
            return;
        }
        if (!view) {
            ::PostQuitMessage(fail_start(*self->app, view.error()));
            return;
        }
        self->view = std::move(*view);
        self->view->set_visible(!::IsIconic(hwnd));
        self->view->fit_to_parent();
        self->notice_strip->fit();  // above the engine's window, made just now
        if (::GetFocus() == hwnd) self->view->focus();
    });
    return std::make_unique<Window>(std::move(impl));
}

}  // namespace win32

}  // namespace orv::shell
