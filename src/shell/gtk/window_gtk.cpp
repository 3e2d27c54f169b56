// A GTK top-level window holding one web view. GTK works in logical pixels;
// the window's interface speaks physical pixels, so every value crossing it is
// multiplied or divided by the window's scale factor.
#include <gdk/gdkwayland.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

#include "shell/backend.hpp"
#include "shell/geometry_reports.hpp"
#include "shell/gtk/backend_gtk.hpp"
#include "shell/local_origin.hpp"
#include "url/url.hpp"

namespace orv::shell {

// Every signal handler and timer here gets a bare pointer to this struct, so none of them may
// outlive it. The end comes by two ways: GTK destroys the widget and on_destroy has the
// application free the struct, or the struct is freed first and its destructor destroys the
// widget. The `destroyed` flag keeps either way from running the other's work again.
struct Window::Impl : WindowCore {
    gtk::GObjectPtr<GtkWindow> window;  // our own reference; GTK owns the toplevel
    WebKitWebView* view = nullptr;      // a child of `window`
    gtk::GObjectPtr<WebKitUserContentManager> content;
    std::unique_ptr<gtk::PageBridge> bridge;
    std::unique_ptr<gtk::BrowserKeys> keys;
    std::unique_ptr<gtk::NoticeStrip> notice_strip;
    std::vector<gtk::SignalConnection> connections;
    guint report_timer = 0;
    guint settle_timer = 0;
    guint maximize_idle = 0;

    ~Impl() {
        stop_timers();
        bridge.reset();
        notice_strip.reset();
        keys.reset();
        connections.clear();
        if (!destroyed && window) {
            // Set before the call because gtk_widget_destroy emits "destroy" at once: should
            // on_destroy still be reached, it returns at the flag, so this way out emits no
            // Destroyed event and does not ask the application to free the struct a second time.
            destroyed = true;
            gtk_widget_destroy(GTK_WIDGET(window.get()));
        }
    }

    // At least 1, since the setters below divide by it.
    int scale() const { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window.get()))); }

    // Until the widget is realized it has no GdkWindow; the empty state then makes is_minimized
    // and is_fullscreen answer false.
    GdkWindowState gdk_state() const {
        GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window.get()));
        return gdk_window ? gdk_window_get_state(gdk_window) : GdkWindowState{};
    }

    // Reports the moves and resizes the user made since the last report.
    void report_geometry() {
        if (destroyed) return;
        // Read once when the burst is over, not taken from the single events, so the sizes passed
        // through while dragging are not reported.
        const WindowGeometry now{backend::inner_size(*this), backend::outer_position(*this)};
        for (const WindowEvent& event : reports.burst_over(now)) emit(event);
    }

    // count() drops the unit, so both durations have to be in milliseconds, which is what
    // g_timeout_add takes.
    static constexpr auto kBurstMs = static_cast<guint>(GeometryReports::kBurst.count());
    static constexpr auto kSettleMs = static_cast<guint>(GeometryReports::kSettle.count());

    // Each call starts the full wait anew, so `fire` runs only after a quiet spell: with a wait of
    // 100 ms, events at 0, 60 and 120 ms lead to one call at about 220 ms.
    static void restart(guint& timer, guint ms, GSourceFunc fire, Impl* self) {
        if (timer != 0) g_source_remove(timer);
        timer = g_timeout_add(ms, fire, self);
    }

    // Zeroing each id makes a second call do nothing, which happens when on_destroy has stopped
    // the timers and the destructor then runs.
    void stop_timers() {
        for (guint* timer : {&report_timer, &settle_timer, &maximize_idle}) {
            if (*timer != 0) g_source_remove(std::exchange(*timer, 0));
        }
    }

    void on_geometry() {
        if (destroyed) return;
        // While a change of the program's own is settling, further events only prolong that wait;
        // otherwise they are the user's and prolong the burst.
        if (reports.notified() == GeometryReports::Timer::Settle) {
            restart(settle_timer, kSettleMs, &gtk::guarded_source<&Impl::on_settled>, this);
            return;
        }
        restart(report_timer, kBurstMs, &gtk::guarded_source<&Impl::on_burst_over>, this);
    }

    // Called before each change of geometry that the program itself makes.
    void begin_settling() {
        // A burst still waiting is dropped without a report; on_settled later hands over whatever
        // geometry stands at the end.
        if (report_timer != 0) g_source_remove(std::exchange(report_timer, 0));
        reports.own_change();
        // Started here and not left to the next event, because a change that alters nothing may
        // bring no event at all, and the settling would then never end.
        restart(settle_timer, kSettleMs, &gtk::guarded_source<&Impl::on_settled>, this);
    }

    static gboolean on_burst_over(gpointer data) {
        auto* self = static_cast<Impl*>(data);
        // Cleared first: the source ends with this call, and a stale id would make a later restart
        // or stop_timers remove a source that is gone.
        self->report_timer = 0;
        self->report_geometry();
        return G_SOURCE_REMOVE;
    }

    static gboolean on_settled(gpointer data) {
        auto* self = static_cast<Impl*>(data);
        self->settle_timer = 0;
        // Records the resting geometry without emitting anything, so what the program changed does
        // not come back to it as the user's move or resize.
        self->reports.settled({backend::inner_size(*self), backend::outer_position(*self)});
        return G_SOURCE_REMOVE;
    }

    static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
        static_cast<Impl*>(data)->on_geometry();
        return FALSE;
    }

    static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer data) {
        static_cast<Impl*>(data)->on_geometry();
        return FALSE;
    }

    // Runs while the widget still exists and its geometry can be read. A waiting geometry report
    // goes out before CloseRequested, so a handler that saves the window's place on closing has
    // heard the last one; Destroyed follows from on_destroy.
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        // Where the window is now counts, even if it came to rest only just.
        if (self->report_timer != 0) {
            g_source_remove(std::exchange(self->report_timer, 0));
            self->report_geometry();
        }
        self->emit(window_event::CloseRequested{});
        return FALSE;  // the close goes ahead
    }

    // The flag goes first, so that a repeated signal, a late timer or the destructor finds the
    // window already gone. Destroyed is emitted while the struct is still whole, and forget_window
    // stays last because nothing may touch `self` after it.
    static void on_destroy(GtkWidget*, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (self->destroyed) return;
        self->destroyed = true;
        self->stop_timers();
        self->bridge.reset();
        self->notice_strip.reset();
        self->emit(window_event::Destroyed{});
        self->app->forget_window(*self);  // frees `self`
    }
};

namespace {

// Rounds to the nearest whole pixel and never below 1: 799.5 gives 800, and 0.3 gives 1.
int logical(double value) { return std::max(1, static_cast<int>(std::lround(value))); }

std::string css_color(Color c) {
    char text[64];
    std::snprintf(text, sizeof text, "rgba(%u,%u,%u,%.4f)", c.red, c.green, c.blue, c.alpha / 255.0);
    return text;
}

// The provider is added to this one widget's style context, so despite the `*` it does not reach
// the child widgets; the web view gets its colour in create_web_view. The style context keeps its
// own reference, so ours may end here.
void paint_background(GtkWidget* window, Color color) {
    const std::string css = "* { background-color: " + css_color(color) + "; }";
    auto provider = gtk::GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Second half of maximize, run once from the main loop. If the window goes first, stop_timers
// removes it.
gboolean maximize_when_idle(gpointer data) {
    auto* self = static_cast<Window::Impl*>(data);
    self->maximize_idle = 0;
    gtk_window_maximize(self->window.get());
    return G_SOURCE_REMOVE;
}

}  // namespace

namespace backend {

WindowCore& core(Window::Impl& window) { return window; }
const WindowCore& core(const Window::Impl& window) { return window; }

PhysicalSize inner_size(const Window::Impl& window) {
    int width = 0;
    int height = 0;
    gtk_window_get_size(window.window.get(), &width, &height);
    const int s = window.scale();
    // At scale 2, a window of 800 by 600 logical pixels gives 1600 by 1200. The lower bound keeps
    // a negative value from wrapping into a huge unsigned one.
    return {static_cast<std::uint32_t>(std::max(0, width * s)), static_cast<std::uint32_t>(std::max(0, height * s))};
}

// Not clamped, since a window may lie left of or above the origin: -100 at scale 2 gives -200.
PhysicalPosition outer_position(const Window::Impl& window) {
    int x = 0;
    int y = 0;
    gtk_window_get_position(window.window.get(), &x, &y);
    const int s = window.scale();
    return {x * s, y * s};
}

bool is_maximized(const Window::Impl& window) { return gtk_window_is_maximized(window.window.get()) != FALSE; }

bool is_minimized(const Window::Impl& window) { return (window.gdk_state() & GDK_WINDOW_STATE_ICONIFIED) != 0; }

bool is_fullscreen(const Window::Impl& window) { return (window.gdk_state() & GDK_WINDOW_STATE_FULLSCREEN) != 0; }

bool is_decorated(const Window::Impl& window) { return gtk_window_get_decorated(window.window.get()) != FALSE; }

bool is_visible(const Window::Impl& window) { return gtk_widget_get_visible(GTK_WIDGET(window.window.get())) != FALSE; }

double scale_factor(const Window::Impl& window) { return window.scale(); }

// A Wayland client cannot place its window, and the place GTK reports there is
// its own shadow's offset or (0, 0), not where the window is on the screen.
bool can_be_placed(const Window::Impl& window) {
    return !GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window.window.get())));
}

// Settling begins before the change, here and in the setters below, because a new frame can move
// or resize the window and that would otherwise be reported as the user's doing. The result says
// only that the request was made; the window manager may still decline it.
Result<> set_decorations(Window::Impl& window, bool decorated) {
    window.begin_settling();
    gtk_window_set_decorated(window.window.get(), decorated);
    return {};
}

Result<> set_outer_position(Window::Impl& window, PhysicalPosition position) {
    const int s = window.scale();
    window.begin_settling();
    // Division drops the remainder, so a position need not read back exactly: 101 at scale 2 is
    // sent as 50 and reads back as 100.
    gtk_window_move(window.window.get(), position.x / s, position.y / s);
    return {};
}

Result<> set_inner_size(Window::Impl& window, PhysicalSize size) {
    const int s = window.scale();
    window.begin_settling();
    // 1601 at scale 2 asks for 800. A size of 1 would divide to 0, which gtk_window_resize does
    // not accept, so it is raised to 1.
    gtk_window_resize(window.window.get(), std::max(1, static_cast<int>(size.width) / s),
                      std::max(1, static_cast<int>(size.height) / s));
    return {};
}

Result<> maximize(Window::Impl& window) {
    window.begin_settling();
    if (!gtk_widget_get_mapped(GTK_WIDGET(window.window.get()))) {
        gtk_window_maximize(window.window.get());  // the window will appear maximized
        return {};
    }
    // GTK sends a pending move or resize only when it next lays the window
    // out; maximizing at once would reach the window manager first, and it
    // would remember the old size as the one to return to.
    if (window.maximize_idle == 0) {
        // Default idle priority ranks below GTK's own resize and redraw work, so layout that is
        // already due gets its turn first.
        window.maximize_idle = g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            gtk::guarded_source<&maximize_when_idle>, &window, nullptr);
    }
    return {};
}

Result<> set_fullscreen(Window::Impl& window, bool fullscreen) {
    // The window manager applies the state later, so is_fullscreen may still give the old answer
    // right after this returns.
    window.begin_settling();
    if (fullscreen) {
        gtk_window_fullscreen(window.window.get());
    } else {
        gtk_window_unfullscreen(window.window.get());
    }
    return {};
}

Result<> show(Window::Impl& window) {
    // Shows the toplevel alone; create_window has already shown the view inside it.
    gtk_widget_show(GTK_WIDGET(window.window.get()));
    return {};
}

Result<> set_focus(Window::Impl& window) {
    // The event's time lets the window manager judge whether the request follows from user input;
    // outside an event it is 0, the current time.
    gtk_window_present_with_time(window.window.get(), gtk_get_current_event_time());
    // Presenting the window does not choose a widget in it; this sends the keys to the page.
    gtk_widget_grab_focus(GTK_WIDGET(window.view));
    return {};
}

Result<> unminimize(Window::Impl& window) {
    gtk_window_deiconify(window.window.get());
    return {};
}

void draw_notices(Window::Impl& window) {
    // There is no strip once on_destroy has released it.
    if (window.notice_strip) window.notice_strip->draw();
}

}  // namespace backend

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, because unique_ptr needs the whole type to delete it.
Window::~Window() = default;

namespace gtk {

// Can fail only before a widget exists, so there is nothing to undo. The window is returned
// hidden, with its page already loading.
Result<std::unique_ptr<Window>> create_window(Application::Impl& app, WindowDescription description) {
    auto context = ensure_web_context(app);
    if (!context) return fail(std::move(context.error().message));
    // Has to read the description before its navigation hook and scope are moved out below.
    filter_navigations(*context, description);

    auto impl = std::make_unique<Window::Impl>();
    impl->app = &app;
    impl->label = description.label;

    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The extra reference keeps the pointer valid after GTK has destroyed the widget and dropped
    // its own.
    impl->window = GObjectPtr<GtkWindow>::retain(GTK_WINDOW(widget));
    GtkWindow* window = impl->window.get();
    gtk_window_set_title(window, description.title.c_str());
    // The description's sizes are logical pixels already, so they are rounded but not divided by
    // the scale.
    gtk_window_set_default_size(window, logical(description.inner_size.width), logical(description.inner_size.height));
    if (description.min_inner_size) {
        GdkGeometry hints{};
        hints.min_width = logical(description.min_inner_size->width);
        hints.min_height = logical(description.min_inner_size->height);
        gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (description.background) paint_background(widget, *description.background);

    auto* data = new WebViewData;
    data->start_url = description.url;
    data->start_origin = start_origin_of(description.url);
    data->on_navigation = std::move(description.on_navigation);
    data->scope = std::move(description.navigation_scope);
    if (description.on_download) data->on_download = std::make_shared<DownloadHook>(std::move(description.on_download));

    WebViewParts parts = create_web_view(*context, description.background);
    impl->view = parts.view;
    impl->content = std::move(parts.content);
    impl->connections = std::move(parts.connections);
    // From here the view owns `data` and deletes it at its own end. It must be attached before the
    // load below: without it hook_allows finds no hook and lets every address through.
    g_object_set_data_full(G_OBJECT(impl->view), "orv-web-view", data,
                           [](gpointer p) { delete static_cast<WebViewData*>(p); });
    impl->keys = std::make_unique<BrowserKeys>(window, impl->view);  // adds the view to the window
    impl->notice_strip = std::make_unique<NoticeStrip>(impl->view, impl->notices);  // over the view
    impl->bridge = std::make_unique<PageBridge>(app, impl->label, impl->view, impl->content.get());

    // Stays valid when `impl` is moved into the Window, as only the owning pointer moves.
    Window::Impl* self = impl.get();
    impl->connections.push_back(connect<&Window::Impl::on_configure>(widget, "configure-event", self));
    impl->connections.push_back(connect<&Window::Impl::on_window_state>(widget, "window-state-event", self));
    impl->connections.push_back(connect<&Window::Impl::on_delete>(widget, "delete-event", self));
    impl->connections.push_back(connect<&Window::Impl::on_destroy>(widget, "destroy", self));

    // The toplevel stays hidden until the window-created handlers have run
    // (Application::create_window), so that a remembered place, size and
    // state are the ones it first appears with.
    gtk_widget_show_all(GTK_WIDGET(impl->view));
    webkit_web_view_load_uri(impl->view, description.url.c_str());
    return std::make_unique<Window>(std::move(impl));
}

WebViewData* web_view_data(WebKitWebView* view) {
    // Null for a null view and for one that carries no data, so callers check. The key must match
    // the one create_window stores under.
    return view ? static_cast<WebViewData*>(g_object_get_data(G_OBJECT(view), "orv-web-view")) : nullptr;
}

}  // namespace gtk

}  // namespace orv::shell
