// The GTK backend's entries from GLib: signal handlers and main-loop sources,
// each run through a trampoline that stops an exception at the C boundary
// (shell/boundary.hpp).
//
//   connect<&on_decide_policy, &refuse_decision>(view, "decide-policy", data);
//   g_idle_add(guarded_source<&on_idle>, data);
#pragma once

#include <glib-object.h>

#include <type_traits>

#include "shell/boundary.hpp"
#include "shell/gtk/gobject_ptr_gtk.hpp"

namespace orv::shell::gtk {

// A signal handler `Handler` (a plain function) as GLib calls it. When it
// throws, `Refuse` (a function with the same parameters, or nullptr) gives the
// signal's answer: nullptr answers nothing, FALSE or null, which for an event
// leaves it to GTK; a signal whose default would let something through (a
// policy decision) names the function that refuses it.
template <auto Handler, auto Refuse, class Signature = decltype(Handler)>
struct GuardedSignal;

template <auto Handler, auto Refuse, class R, class... Args>
struct GuardedSignal<Handler, Refuse, R (*)(Args...)> {
    static R call(Args... args) noexcept {
        return call_guarded(
            entry_name<Handler>(), [&]() -> R { return Handler(args...); },
            [&]() noexcept -> R {
                if constexpr (!std::is_null_pointer_v<decltype(Refuse)>) {
                    return Refuse(args...);
                } else if constexpr (!std::is_void_v<R>) {
                    return R{};
                }
            });
    }
};

// `Handler`'s trampoline, to hand to g_signal_connect where the connection
// lives as long as the instance.
template <auto Handler, auto Refuse = nullptr>
GCallback guarded_signal() noexcept {
    return G_CALLBACK((&GuardedSignal<Handler, Refuse>::call));
}

// Connects `Handler` through its trampoline to `signal` of `instance`, with
// `data`; disconnected when the connection is destroyed.
template <auto Handler, auto Refuse = nullptr>
SignalConnection connect(gpointer instance, const char* signal, gpointer data) {
    const GCallback trampoline = guarded_signal<Handler, Refuse>();
    const gulong id = g_signal_connect(instance, signal, trampoline, data);
    return SignalConnection(instance, id);
}

// A GSourceFunc (idle or timeout) as GLib calls it. One that throws is removed.
template <gboolean (*Source)(gpointer)>
gboolean guarded_source(gpointer data) noexcept {
    return call_guarded(
        entry_name<Source>(), [&] { return Source(data); }, []() noexcept -> gboolean { return G_SOURCE_REMOVE; });
}

}  // namespace orv::shell::gtk
