// A top-level window holding one web view. Windows belong to the application and
// are found by label; a Window reference stays valid until the window has been
// destroyed (after its Destroyed event).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.hpp"
#include "shell/navigation_scope.hpp"
#include "shell/notices.hpp"
#include "shell/types.hpp"
#include "url/url.hpp"

namespace orv::shell {

// Answers whether a top-level navigation of the main frame may happen in the
// web view. Text that is not a URL never reaches it.
using NavigationHook = std::function<bool(const url::Url& target)>;

struct DownloadRequested {
    url::Url url;
    // Full file path proposed by the engine: its own folder, then the file name
    // it suggests (nothing after the last separator when it suggests none). The
    // hook may replace it.
    std::string destination;
    // The engine made that name up from the URL: neither the response nor the
    // page named the file, as far as the engine tells.
    bool name_made_up = false;
};

struct DownloadFinished {
    url::Url url;
    std::optional<std::string> path;  // the final file path, when there is one
    bool success = false;
    std::string error;  // why it failed, in the engine's words
};

// Called when a download starts (the hook may replace the destination in place)
// and when it ends. Returning false cancels a requested download, and no
// finished event follows for it; the answer to a finished one is ignored.
using DownloadEvent = std::variant<DownloadRequested, DownloadFinished>;
using DownloadHook = std::function<bool(DownloadEvent& event)>;

struct WindowDescription {
    std::string label;
    std::string url;  // loaded as given; a remote address or the local origin
    std::string title;
    LogicalSize inner_size{800, 600};
    std::optional<LogicalSize> min_inner_size;
    std::optional<Color> background;  // both the window's and the web view's
    // With a navigation hook: exactly the addresses it allows, as data. The
    // engine applies the scope where the hook cannot be asked: a main-frame
    // request outside it is stopped before it is sent and then put to the
    // hook (which may open it elsewhere); a main-frame document outside it is
    // never shown, and the page bridge answers no document outside it.
    NavigationHook on_navigation;  // empty: every navigation is allowed
    NavigationScope navigation_scope;
    DownloadHook on_download;         // empty: downloads keep the engine's destination
};

namespace window_event {
struct Resized {
    PhysicalSize inner_size;
};
struct Moved {
    PhysicalPosition outer_position;
};
// The user asked to close the window; the close goes ahead after the listeners ran.
struct CloseRequested {};
struct Destroyed {};
}  // namespace window_event

using WindowEvent = std::variant<window_event::Resized, window_event::Moved, window_event::CloseRequested,
                                 window_event::Destroyed>;
using WindowEventHandler = std::function<void(const WindowEvent&)>;

class Window {
public:
    struct Impl;  // defined by the toolkit backend
    explicit Window(std::unique_ptr<Impl> impl);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    const std::string& label() const noexcept;

    Result<PhysicalSize> inner_size() const;
    Result<PhysicalPosition> outer_position() const;
    Result<bool> is_maximized() const;
    Result<bool> is_minimized() const;
    Result<bool> is_fullscreen() const;
    Result<bool> is_decorated() const;
    Result<bool> is_visible() const;
    // Physical pixels a logical pixel of this window takes.
    Result<double> scale_factor() const;
    // Whether the program may put the window where it wants: not under a
    // Wayland compositor, which alone places windows (and reports no place).
    Result<bool> can_be_placed() const;

    Result<> set_decorations(bool decorated);
    Result<> set_outer_position(PhysicalPosition position);
    Result<> set_inner_size(PhysicalSize size);
    Result<> maximize();
    Result<> set_fullscreen(bool fullscreen);
    Result<> show();
    Result<> set_focus();
    Result<> unminimize();
    // Raises the window and gives it keyboard focus, with the time of the event
    // being handled so that the window manager lets it come to the front.
    Result<> present();

    // Shows `notice` over the window's page for a few seconds, beside or
    // merged with those shown (NoticeBoard), without taking the keyboard
    // focus from the page. Nothing happens once the window is destroyed.
    void show_notice(Notice notice);

    // Listeners are called on the main thread, in the order they were added,
    // for as long as the window lives.
    void on_event(WindowEventHandler handler);

    Impl& impl() noexcept { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace orv::shell
