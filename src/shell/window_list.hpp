// The application's windows, in the order they were made, as every backend
// keeps them: found by label, and destroyed one by one as the user closes
// them or all together, newest first, when the application goes.
#pragma once

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "shell/service.hpp"
#include "shell/window.hpp"

namespace orv::shell {

class WindowList {
public:
    void add(std::unique_ptr<Window> window) { windows_.push_back(std::move(window)); }
    bool empty() const noexcept { return windows_.empty(); }
    Window* find(std::string_view label) const;
    std::vector<Window*> all() const;

    // Destroys the window whose backend part is `impl`, once it is out of the
    // list (its destruction may come back here); answers whether the list is
    // empty after that, false when the window was not in it.
    bool destroy(const Window::Impl& impl);

    // Destroys every window, newest first, so that none outlives what was
    // made before it (the engine's context, the first window's state).
    void destroy_all();

private:
    std::vector<std::unique_ptr<Window>> windows_;
};

// What every backend does with a window it has just made for `app`: takes it
// into `windows`, gives each service's window-created handler its turn (one
// may restore and show it), and shows it if none did.
Result<Window*> take_new_window(Application& app, WindowList& windows, std::span<Service> services,
                                std::unique_ptr<Window> window);

}  // namespace orv::shell
