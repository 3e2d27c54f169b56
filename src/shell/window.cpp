// A window as both backends have it: every call to a destroyed window fails
// with one message, and the listeners hear each event in the order they came.
// The toolkit's part of each call is the backend's (backend.hpp).
#include <utility>

#include "shell/backend.hpp"

namespace orv::shell {

namespace {

// The backend's answer, or the failure of a destroyed window.
template <class Answer>
auto if_alive(const Window::Impl& window, Answer answer) -> Result<decltype(answer())> {
    if (auto ok = backend::core(window).alive(); !ok) return fail(ok.error().message);
    return answer();
}

template <class Change>
Result<> change_if_alive(Window::Impl& window, Change change) {
    if (auto ok = backend::core(window).alive(); !ok) return ok;
    return change();
}

}  // namespace

Result<> WindowCore::alive() const {
    if (destroyed) return fail("window " + label + " has been destroyed");
    return {};
}

void WindowCore::emit(const WindowEvent& event) {
    // Listeners may add listeners; index rather than iterate.
    for (std::size_t i = 0; i < listeners.size(); ++i) listeners[i](event);
}

const std::string& Window::label() const noexcept { return backend::core(*impl_).label; }

Result<PhysicalSize> Window::inner_size() const {
    return if_alive(*impl_, [&] { return backend::inner_size(*impl_); });
}

Result<PhysicalPosition> Window::outer_position() const {
    return if_alive(*impl_, [&] { return backend::outer_position(*impl_); });
}

Result<bool> Window::is_maximized() const {
    return if_alive(*impl_, [&] { return backend::is_maximized(*impl_); });
}

Result<bool> Window::is_minimized() const {
    return if_alive(*impl_, [&] { return backend::is_minimized(*impl_); });
}

Result<bool> Window::is_fullscreen() const {
    return if_alive(*impl_, [&] { return backend::is_fullscreen(*impl_); });
}

Result<bool> Window::is_decorated() const {
    return if_alive(*impl_, [&] { return backend::is_decorated(*impl_); });
}

Result<bool> Window::is_visible() const {
    return if_alive(*impl_, [&] { return backend::is_visible(*impl_); });
}

Result<double> Window::scale_factor() const {
    return if_alive(*impl_, [&] { return backend::scale_factor(*impl_); });
}

Result<bool> Window::can_be_placed() const {
    return if_alive(*impl_, [&] { return backend::can_be_placed(*impl_); });
}

Result<> Window::set_decorations(bool decorated) {
    return change_if_alive(*impl_, [&] { return backend::set_decorations(*impl_, decorated); });
}

Result<> Window::set_outer_position(PhysicalPosition position) {
    return change_if_alive(*impl_, [&] { return backend::set_outer_position(*impl_, position); });
}

Result<> Window::set_inner_size(PhysicalSize size) {
    return change_if_alive(*impl_, [&] { return backend::set_inner_size(*impl_, size); });
}

Result<> Window::maximize() {
    return change_if_alive(*impl_, [&] { return backend::maximize(*impl_); });
}

Result<> Window::set_fullscreen(bool fullscreen) {
    return change_if_alive(*impl_, [&] { return backend::set_fullscreen(*impl_, fullscreen); });
}

Result<> Window::show() {
    return change_if_alive(*impl_, [&] { return backend::show(*impl_); });
}

Result<> Window::set_focus() {
    return change_if_alive(*impl_, [&] { return backend::set_focus(*impl_); });
}

Result<> Window::unminimize() {
    return change_if_alive(*impl_, [&] { return backend::unminimize(*impl_); });
}

Result<> Window::present() { return set_focus(); }

void Window::show_notice(Notice notice) {
    if (!backend::core(*impl_).alive()) return;
    backend::core(*impl_).notices.add(std::move(notice));
    backend::draw_notices(*impl_);
}

void Window::on_event(WindowEventHandler handler) {
    if (handler) backend::core(*impl_).listeners.push_back(std::move(handler));
}

}  // namespace orv::shell
