// GLib calls the GTK backend's signal handlers and main-loop sources from C.
// Each goes through a trampoline: attacked here with handlers that throw, the
// signal must get the handler's refusal (or nothing) and a source must be
// removed, and the emission must come back to the caller.
#include "shell/gtk/boundary_gtk.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A minimal object with one signal that asks a yes-or-no question about a
// number, as a policy signal asks about a navigation.
struct Asker {
    GObject parent;
};
struct AskerClass {
    GObjectClass parent;
};
G_DEFINE_TYPE(Asker, asker, G_TYPE_OBJECT)
void asker_init(Asker*) {}
void asker_class_init(AskerClass* cls) {
    g_signal_new("ask", G_TYPE_FROM_CLASS(cls), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_BOOLEAN, 1,
                 G_TYPE_INT);
    g_signal_new("tell", G_TYPE_FROM_CLASS(cls), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 1,
                 G_TYPE_INT);
}

struct Seen {
    int refused = 0;
    int told = 0;
};

gboolean answer_yes_below_ten(Asker*, int n, gpointer) {
    if (n < 0) throw std::out_of_range("negative");
    return n < 10;
}
gboolean refuse(Asker*, int, gpointer data) {
    ++static_cast<Seen*>(data)->refused;
    return FALSE;
}
gboolean throw_or_yes(Asker*, int n, gpointer) {
    if (n < 0) throw 1;  // not a std::exception
    return TRUE;
}
void tell(Asker*, int n, gpointer data) {
    if (n < 0) throw std::runtime_error("told a negative number");
    ++static_cast<Seen*>(data)->told;
}

gboolean ask(Asker* asker, int n) {
    gboolean answer = TRUE;  // a throw that escaped would leave this unchanged, if it came back at all
    g_signal_emit_by_name(asker, "ask", n, &answer);
    return answer;
}

using orv::shell::gtk::connect;

TEST(GuardedSignal, AThrowingHandlerGetsItsRefusal) {
    Seen seen;
    Asker* asker = static_cast<Asker*>(g_object_new(asker_get_type(), nullptr));
    {
        auto connection = connect<&answer_yes_below_ten, &refuse>(asker, "ask", &seen);
        EXPECT_TRUE(ask(asker, 3));
        EXPECT_FALSE(ask(asker, 12));
        EXPECT_EQ(seen.refused, 0);
        EXPECT_FALSE(ask(asker, -1));
        EXPECT_EQ(seen.refused, 1);
    }
    g_object_unref(asker);
}

TEST(GuardedSignal, WithoutARefusalTheAnswerIsNoAndAVoidSignalReturns) {
    Seen seen;
    Asker* asker = static_cast<Asker*>(g_object_new(asker_get_type(), nullptr));
    {
        auto asked = connect<&throw_or_yes>(asker, "ask", nullptr);
        auto told = connect<&tell>(asker, "tell", &seen);
        EXPECT_TRUE(ask(asker, 1));
        EXPECT_FALSE(ask(asker, -1));
        g_signal_emit_by_name(asker, "tell", 1);
        g_signal_emit_by_name(asker, "tell", -1);
        g_signal_emit_by_name(asker, "tell", 2);
        EXPECT_EQ(seen.told, 2);
    }
    g_object_unref(asker);
}

struct Ticks {
    int runs = 0;
    int throw_at = 0;
};

gboolean tick(gpointer data) {
    auto* ticks = static_cast<Ticks*>(data);
    if (++ticks->runs == ticks->throw_at) throw std::runtime_error("tick failed");
    return G_SOURCE_CONTINUE;
}

// A source whose callback throws is removed: it neither unwinds into the
// loop nor runs again.
TEST(GuardedSource, AThrowingSourceIsRemoved) {
    GMainContext* context = g_main_context_new();
    Ticks ticks{.throw_at = 3};
    GSource* source = g_idle_source_new();
    g_source_set_callback(source, orv::shell::gtk::guarded_source<&tick>, &ticks, nullptr);
    g_source_attach(source, context);
    for (int i = 0; i < 10; ++i) g_main_context_iteration(context, FALSE);
    EXPECT_EQ(ticks.runs, 3);
    EXPECT_TRUE(g_source_is_destroyed(source));
    g_source_unref(source);
    g_main_context_unref(context);
}

}  // namespace
