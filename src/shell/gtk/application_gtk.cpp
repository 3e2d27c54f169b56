// The application on GTK: the default GLib main loop on the main thread.
#include <glib-unix.h>
#include <signal.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "shell/backend.hpp"
#include "shell/gtk/backend_gtk.hpp"

namespace orv::shell {

namespace {

// Runs the tasks posted so far, on the main loop; those posted meanwhile
// attach a new source and run at its turn.
gboolean run_posted(gpointer data) {
    static_cast<Application::Impl*>(data)->posted.run_all();
    return G_SOURCE_REMOVE;
}

// Ends the event loop when the process is asked to end the way a logout, a
// shutdown or a terminal does (SIGTERM, SIGINT, SIGHUP), so that the program
// leaves through its normal exit path and every service gets the exit event.
// The handlers stay installed until that path is complete: a second signal
// during it (a session sends SIGHUP right after SIGTERM) must not cut it
// short. A signal that the process was started with ignored (nohup) stays
// ignored.
class EndOnSignals final : public backend::EndWatch {
public:
    EndOnSignals() {
        for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
            struct sigaction current{};
            if (::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
            sources_.push_back(g_unix_signal_add(signal_number, &EndOnSignals::on_signal, this));
        }
    }
    ~EndOnSignals() override {
        for (const guint source : sources_) g_source_remove(source);
    }
    EndOnSignals(const EndOnSignals&) = delete;
    EndOnSignals& operator=(const EndOnSignals&) = delete;

    bool requested() const noexcept override { return requested_; }

private:
    static gboolean on_signal(gpointer data) {
        static_cast<EndOnSignals*>(data)->requested_ = true;
        if (gtk_main_level() > 0) gtk_main_quit();
        return G_SOURCE_CONTINUE;
    }

    std::vector<guint> sources_;
    bool requested_ = false;
};

PhysicalSize scaled(const GdkRectangle& r, int scale) {
    return {static_cast<std::uint32_t>(std::max(0, r.width * scale)),
            static_cast<std::uint32_t>(std::max(0, r.height * scale))};
}

}  // namespace

Application::Impl::~Impl() {
    close_posted();
    tearing_down = true;
    // Newest first, so a window never outlives the web context it was made on.
    windows.destroy_all();
}

void Application::Impl::close_posted() {
    posted.close([this] { g_source_remove(std::exchange(posted_source, 0)); });
}

void Application::Impl::forget_window(Window::Impl& window) {
    if (tearing_down) return;
    if (windows.destroy(window)) gtk_main_quit();
}

Application::Application(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->owner = this; }

Application::~Application() = default;

Result<std::unique_ptr<Application>> Application::create(std::vector<Service> services, SetupHook setup,
                                                         AppContext context) {
    // The names the desktop matches the window to the program's desktop
    // entry by, whatever name or link the program was started through (GTK
    // would take them from argv[0]): on Wayland the app id is the program
    // name, which is the entry's id (the application identifier); on X11 the
    // WM_CLASS is that name and the class, which is the entry's
    // StartupWMClass (the product name). GTK makes its own class from the
    // program name when it starts, so the class is set after that, before
    // any window is made.
    if (!context.identifier.empty()) g_set_prgname(context.identifier.c_str());
    gtk::choose_renderer();
    const StartupIds launch = gtk::take_startup_ids();
    if (!gtk_init_check(nullptr, nullptr)) {
        return fail("cannot open the display: GTK could not be initialised");
    }
    if (!context.name.empty()) gdk_set_program_class(context.name.c_str());
    gtk::put_startup_ids(gdk_display_get_default(), launch);
    auto impl = std::make_unique<Impl>();
    if (auto taken = impl->take(std::move(services), std::move(setup), std::move(context)); !taken) {
        return fail(std::move(taken.error().message));
    }
    std::unique_ptr<Application> app(new Application(std::move(impl)));

    gtk::load_default_window_icon(app->impl_->context.identifier);
    if (auto ok = app->impl_->init_services(*app); !ok) return fail(std::move(ok.error().message));
    return app;
}

std::vector<Monitor> Application::monitors() const {
    std::vector<Monitor> out;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return out;
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle geometry{};
        gdk_monitor_get_geometry(monitor, &geometry);
        const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
        const char* model = gdk_monitor_get_model(monitor);
        GdkRectangle work{};
        gdk_monitor_get_workarea(monitor, &work);
        out.push_back(Monitor{model ? model : "", {geometry.x * scale, geometry.y * scale}, scaled(geometry, scale),
                              static_cast<double>(scale), {work.x * scale, work.y * scale}, scaled(work, scale),
                              gdk_monitor_is_primary(monitor) != FALSE});
    }
    return out;
}

void Application::post(std::function<void()> task) {
    Impl& impl = *impl_;
    impl.posted.post(std::move(task), [&impl] {
        // g_idle_add_full() may be called from any thread; it wakes the loop.
        impl.posted_source = g_idle_add_full(G_PRIORITY_DEFAULT, gtk::guarded_source<run_posted>, &impl, nullptr);
        return true;
    });
}

namespace backend {

ApplicationState& state(Application::Impl& app) { return app; }

Result<std::unique_ptr<Window>> create_window(Application::Impl& app, WindowDescription description) {
    return gtk::create_window(app, std::move(description));
}

std::unique_ptr<EndWatch> watch_for_end() { return std::make_unique<EndOnSignals>(); }

int run_loop(Application::Impl&) {
    gtk_main();
    return 0;
}

void close_posted(Application::Impl& app) { app.close_posted(); }

}  // namespace backend

}  // namespace orv::shell
