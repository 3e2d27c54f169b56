/*
 * Owns the windows through one vector, and each removal takes the window out of that vector before
 * its destructor runs. The raw pointers handed out own nothing and dangle once their window is
 * destroyed.
 */
#include "shell/window_list.hpp"

#include <algorithm>

namespace orv::shell {

Window* WindowList::find(std::string_view label) const {
    for (const auto& window : windows_) {
        if (window->label() == label) return window.get();
    }
    return nullptr;
}

std::vector<Window*> WindowList::all() const {
    std::vector<Window*> out;
    out.reserve(windows_.size());
    for (const auto& window : windows_) out.push_back(window.get());
    return out;
}

bool WindowList::destroy(const Window::Impl& impl) {
    const auto it = std::find_if(windows_.begin(), windows_.end(),
                                 [&](const std::unique_ptr<Window>& w) { return &w->impl() == &impl; });
    if (it == windows_.end()) return false;
    // Erasing before the reset means that a call coming back from the destructor meets neither
    // this window nor an emptied slot, which find() and the search above would dereference.
    std::unique_ptr<Window> gone = std::move(*it);
    windows_.erase(it);
    gone.reset();
    return windows_.empty();
}

Result<Window*> take_new_window(Application& app, WindowList& windows, std::span<Service> services,
                                std::unique_ptr<Window> window) {
    Window* created = window.get();
    windows.add(std::move(window));
    for (Service& service : services) {
        if (service.on_window_created) service.on_window_created(app, *created);
    }
    // A failed show leaves the window in the list, which still owns it.
    if (auto shown = created->show(); !shown) return fail(std::move(shown.error().message));
    return created;
}

void WindowList::destroy_all() {
    while (!windows_.empty()) {
        std::unique_ptr<Window> window = std::move(windows_.back());
        windows_.pop_back();
        window.reset();
    }
}

}  // namespace orv::shell
