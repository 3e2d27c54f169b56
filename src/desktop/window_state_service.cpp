/*
 * Connects the shell's application and windows to WindowStateService. One shared State backs the
 * three callbacks: init stores the application and loads, each new window is wrapped in an adapter
 * and followed, and exit is passed on to the service. In the other direction, State is the host
 * through which the service asks for the folder, the monitors and the open windows, and reports
 * lines. Init has to run first, because the application pointer is null until then.
 */
#include "desktop/window_state_service.hpp"

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "base/paths.hpp"
#include "desktop/known_folders.hpp"
#include "shell/app.hpp"
#include "shell/diagnostics.hpp"

namespace orv::desktop {

namespace {

// A shell window seen through the service's window interface.
class ShellStateWindow final : public StateWindow {
public:
    explicit ShellStateWindow(shell::Window& window) : window_(window) {}

    std::string label() const override { return window_.label(); }

    Result<PhysicalSize> inner_size() const override { return window_.inner_size(); }
    Result<PhysicalPosition> outer_position() const override { return window_.outer_position(); }
    Result<bool> is_maximized() const override { return window_.is_maximized(); }
    Result<bool> is_minimized() const override { return window_.is_minimized(); }
    Result<bool> is_fullscreen() const override { return window_.is_fullscreen(); }
    Result<bool> is_decorated() const override { return window_.is_decorated(); }
    Result<bool> is_visible() const override { return window_.is_visible(); }
    Result<double> scale_factor() const override { return window_.scale_factor(); }
    Result<bool> can_be_placed() const override { return window_.can_be_placed(); }

    Result<> set_decorations(bool decorated) override { return window_.set_decorations(decorated); }
    Result<> set_outer_position(std::int32_t x, std::int32_t y) override {
        return window_.set_outer_position({x, y});
    }
    Result<> set_inner_size(std::uint32_t width, std::uint32_t height) override {
        return window_.set_inner_size({width, height});
    }
    Result<> maximize() override { return window_.maximize(); }
    Result<> set_fullscreen(bool fullscreen) override { return window_.set_fullscreen(fullscreen); }
    Result<> show() override { return window_.show(); }
    Result<> set_focus() override { return window_.set_focus(); }

private:
    // Not owned: the adapter must go before the window does, which the Destroyed event sees to.
    shell::Window& window_;
};

struct State final : WindowStateHost {
    // The service receives *this while State is still being built; `windows`, declared after it,
    // does not exist yet, so the host must not be called from the service's constructor.
    State(std::string id, WindowStateConfig config) : app_id(std::move(id)), service(*this, std::move(config)) {}

    Result<std::string> config_folder() override {
        auto base = desktop::config_folder();
        if (!base) return fail("no configuration folder");
        // Base "/home/u/.config" with id "app" gives "/home/u/.config/app". The path is only put
        // together here, not created.
        return path_to_utf8(path_from_utf8(*base) / path_from_utf8(app_id));
    }

    Result<std::vector<Monitor>> monitors() override { return app->monitors(); }

    void report(std::string line) override { shell::write_diagnostic_line(std::move(line)); }

    // Keeps the application's order and leaves out windows that have no entry in the map. The
    // pointers stay owned by the map and die with their entries.
    std::vector<StateWindow*> open_windows() override {
        std::vector<StateWindow*> open;
        for (shell::Window* window : app->windows()) {
            if (auto it = windows.find(window); it != windows.end()) open.push_back(it->second.adapter.get());
        }
        return open;
    }

    void window_created(shell::Window& window) {
        auto adapter = std::make_unique<ShellStateWindow>(window);
        // The adapter lives on the heap, so the address given to the service stays the same when
        // the unique_ptr moves into the map.
        TrackedWindow tracked = service.window_created(*adapter);
        windows.insert_or_assign(&window, Followed{std::move(adapter), std::move(tracked)});
        // The entry is looked up anew for each event, not captured, so an event arriving after
        // Destroyed finds nothing and is dropped.
        window.on_event([this, &window](const shell::WindowEvent& event) {
            auto it = windows.find(&window);
            if (it == windows.end()) return;
            TrackedWindow& followed = it->second.tracked;
            if (auto* resized = std::get_if<shell::window_event::Resized>(&event)) {
                followed.resized(resized->inner_size.width, resized->inner_size.height);
            } else if (auto* moved = std::get_if<shell::window_event::Moved>(&event)) {
                followed.moved(moved->outer_position.x, moved->outer_position.y);
            } else if (std::holds_alternative<shell::window_event::CloseRequested>(event)) {
                followed.close_requested();
            } else if (std::holds_alternative<shell::window_event::Destroyed>(event)) {
                // Ends the lifetime of `followed` and the adapter; neither may be touched after
                // this.
                windows.erase(it);
            }
        });
    }

    struct Followed {
        std::unique_ptr<ShellStateWindow> adapter;
        // Declared after the adapter so that it is destroyed first, while the adapter still
        // exists.
        TrackedWindow tracked;
    };

    std::string app_id;
    shell::Application* app = nullptr;
    WindowStateService service;
    std::map<shell::Window*, Followed> windows;
};

}  // namespace

shell::Service make_window_state_service(std::string app_id, WindowStateConfig config) {
    // Each callback holds a share, so State lives until the last of them is gone and never changes
    // its address.
    auto state = std::make_shared<State>(std::move(app_id), std::move(config));

    shell::Service service;
    service.name = std::string(kWindowStateServiceName);
    service.init = [state](shell::Application& app) -> Result<> {
        // Set before load(), since monitors() and open_windows() dereference it.
        state->app = &app;
        state->service.load();
        return {};
    };
    service.on_window_created = [state](shell::Application&, shell::Window& window) { state->window_created(window); };
    service.on_exit = [state](shell::Application&) { state->service.application_exiting(); };
    return service;
}

}  // namespace orv::desktop
