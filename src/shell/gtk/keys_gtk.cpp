// The browser keys of a window's web view, as the home platform's engine has
// them: reload, back and forward, find in page with a small find bar, print
// and zoom (the table is shell/browser_keys). As there, the page sees each key
// first: the engine hands back what the page leaves alone (does not cancel),
// and only then does a key here act; the one exception is Alt with an arrow
// (below). Every load goes through the engine's own reload and history calls,
// so the window's navigation checks judge it like any other. Zoom lasts as
// long as the window, across pages, and is not kept.
#include <string>

#include "shell/browser_keys.hpp"
#include "shell/gtk/backend_gtk.hpp"

namespace orv::shell::gtk {

namespace {

Key key_of(guint keyval) {
    switch (gdk_keyval_to_lower(keyval)) {
        case GDK_KEY_F3: return Key::f3;
        case GDK_KEY_F5: return Key::f5;
        case GDK_KEY_Escape: return Key::escape;
        case GDK_KEY_Left: return Key::left;
        case GDK_KEY_Right: return Key::right;
        case GDK_KEY_f: return Key::letter_f;
        case GDK_KEY_g: return Key::letter_g;
        case GDK_KEY_p: return Key::letter_p;
        case GDK_KEY_r: return Key::letter_r;
        case GDK_KEY_0: return Key::digit_0;
        case GDK_KEY_plus: return Key::plus;
        case GDK_KEY_equal: return Key::equal;
        case GDK_KEY_minus: return Key::minus;
        case GDK_KEY_KP_0: return Key::keypad_0;
        case GDK_KEY_KP_Add: return Key::keypad_add;
        case GDK_KEY_KP_Subtract: return Key::keypad_subtract;
        case GDK_KEY_Back: return Key::browser_back;
        case GDK_KEY_Forward: return Key::browser_forward;
        case GDK_KEY_Refresh:
        case GDK_KEY_Reload: return Key::browser_refresh;
        default: return Key::other;
    }
}

// Alt is Mod1; Super and Hyper come as virtual modifiers. Meta is left out:
// the X server usually puts it on the same modifier as Alt.
Modifiers modifiers_of(guint state) {
    GdkModifierType held = static_cast<GdkModifierType>(state);
    gdk_keymap_add_virtual_modifiers(gdk_keymap_get_for_display(gdk_display_get_default()), &held);
    return Modifiers{.ctrl = (held & GDK_CONTROL_MASK) != 0,
                     .shift = (held & GDK_SHIFT_MASK) != 0,
                     .alt = (held & GDK_MOD1_MASK) != 0,
                     .other = (held & (GDK_SUPER_MASK | GDK_HYPER_MASK)) != 0};
}

// The engine keeps Alt with an arrow for itself even when the page leaves it
// alone, and never hands it back: the history keys act before the page.
bool kept_by_the_engine(Key key) { return key == Key::left || key == Key::right; }

bool is_enter(guint keyval) {
    return keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter;
}

// The most matches the find bar counts; more show as "more than".
constexpr guint kMostCounted = 1000;

}  // namespace

struct BrowserKeys::State {
    GtkWindow* window = nullptr;  // the window and its widgets outlive this state
    WebKitWebView* view = nullptr;
    WebKitFindController* finder = nullptr;
    GtkBox* column = nullptr;  // the find bar (once made) above the web view
    // The find bar, made the first time it opens: measuring its buttons
    // loads the icon theme, which a window that nobody searches in does not
    // need before it is first shown. Null until then.
    GtkSearchBar* bar = nullptr;
    GtkEntry* entry = nullptr;
    GtkLabel* status = nullptr;
    std::string searched;  // the text the finder holds results for; "" for none
    FindCount count{kMostCounted};  // the match in focus, from the finder's answers
    WheelSteps wheel;
    guint print_idle = 0;
    GObjectPtr<WebKitPrintOperation> printing;
    std::vector<SignalConnection> connections;

    ~State() {
        connections.clear();
        if (print_idle != 0) g_source_remove(print_idle);
    }

    // -- find ---------------------------------------------------------------
    bool find_open() const { return bar && gtk_search_bar_get_search_mode(bar) != FALSE; }

    void make_find_bar();

    void open_find() {
        if (!bar) make_find_bar();
        gtk_search_bar_set_search_mode(bar, TRUE);
        // The bar slides in: until its first frame its entry is not shown,
        // and so not realized, and the keys that follow (the release of
        // Ctrl+F, the first letters typed) would be given to a widget that
        // cannot take them yet.
        gtk_widget_realize(GTK_WIDGET(entry));
        gtk_widget_grab_focus(GTK_WIDGET(entry));  // selects the text, to be typed over
    }

    void show_count() { show_status(count.status(), count.nothing_found()); }

    void show_status(const std::string& text, bool nothing_found) {
        if (!bar) return;
        gtk_label_set_text(status, text.c_str());
        for (GtkWidget* widget : {GTK_WIDGET(entry), GTK_WIDGET(status)}) {
            GtkStyleContext* style = gtk_widget_get_style_context(widget);
            if (nothing_found) {
                gtk_style_context_add_class(style, GTK_STYLE_CLASS_ERROR);
            } else {
                gtk_style_context_remove_class(style, GTK_STYLE_CLASS_ERROR);
            }
        }
    }

    void forget_search() {
        searched.clear();
        count.clear();
        webkit_find_controller_search_finish(finder);
        show_count();
    }

    // A search starts at the top of the page, so that the match it goes to
    // is the first and the bar can say which one is in focus: the engine
    // would start from the page's selection (often the match found last).
    void search(const char* text) {
        if (!*text) {
            forget_search();
            return;
        }
        searched = text;
        webkit_web_view_execute_editing_command(view, "Unselect");
        count.searching();
        webkit_find_controller_search(
            finder, text,
            WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND, kMostCounted);
    }

    // The next or previous match of the bar's text; a text not searched yet
    // (typed faster than the bar searches as one types), or one that matched
    // nothing (the page may have changed since), is searched first.
    void find(bool forward) {
        if (!find_open()) {
            open_find();
            return;
        }
        const char* text = gtk_entry_get_text(entry);
        if (!*text) return;
        if (searched != text || count.nothing_found()) {
            search(text);
            return;
        }
        count.stepping(forward);
        if (forward) {
            webkit_find_controller_search_next(finder);
        } else {
            webkit_find_controller_search_previous(finder);
        }
    }

    static void on_search_changed(GtkSearchEntry*, gpointer data) {
        auto* self = static_cast<State*>(data);
        const char* text = gtk_entry_get_text(self->entry);
        if (self->searched != text) self->search(text);
    }

    static void on_activate(GtkEntry*, gpointer data) { static_cast<State*>(data)->find(true); }
    static void on_next_match(GtkSearchEntry*, gpointer data) { static_cast<State*>(data)->find(true); }
    static void on_previous_match(GtkSearchEntry*, gpointer data) { static_cast<State*>(data)->find(false); }
    static void on_next_clicked(GtkButton*, gpointer data) { static_cast<State*>(data)->find(true); }
    static void on_previous_clicked(GtkButton*, gpointer data) { static_cast<State*>(data)->find(false); }

    // Shift+Enter in the bar: the previous match (Enter alone activates the entry).
    static gboolean on_entry_key(GtkWidget*, GdkEventKey* event, gpointer data) {
        if (!is_enter(event->keyval) || !modifiers_of(event->state).shift) return FALSE;
        static_cast<State*>(data)->find(false);
        return TRUE;
    }

    // The finder answers each search and step in turn: a search with the
    // number of matches (G_MAXUINT for more than counted), a step with 1.
    static void on_found(WebKitFindController*, guint matches, gpointer data) {
        auto* self = static_cast<State*>(data);
        self->count.found(matches);
        self->show_count();
    }

    static void on_not_found(WebKitFindController*, gpointer data) {
        auto* self = static_cast<State*>(data);
        self->count.not_found();
        self->show_count();
    }

    // The bar closed (Escape, its close button, or here): the highlight goes
    // and the keys go back to the page.
    static void on_search_mode(GObject*, GParamSpec*, gpointer data) {
        auto* self = static_cast<State*>(data);
        if (self->find_open()) return;
        self->forget_search();
        gtk_widget_grab_focus(GTK_WIDGET(self->view));
    }

    // A new document has none of the old one's matches.
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<State*>(data);
        if (event != WEBKIT_LOAD_COMMITTED || self->searched.empty()) return;
        self->searched.clear();
        self->count.clear();
        self->show_count();
    }

    // An ended web process answers nothing it was asked.
    static void on_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
        auto* self = static_cast<State*>(data);
        self->searched.clear();
        self->count.abandon();
        self->show_count();
    }

    // -- print --------------------------------------------------------------
    // The dialog runs a loop of its own until it closes, so it is started
    // from the main loop rather than from inside the engine's key handling.
    void print() {
        if (print_idle != 0) return;
        print_idle = g_idle_add(guarded_source<&State::on_print_idle>, this);
    }
    static gboolean on_print_idle(gpointer data) {
        auto* self = static_cast<State*>(data);
        self->print_idle = 0;
        // Kept until the next print or the window's end: printing goes on
        // after the dialog has closed.
        self->printing = GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(self->view));
        auto operation = GObjectPtr<WebKitPrintOperation>::retain(self->printing.get());
        auto parent = GObjectPtr<GtkWindow>::retain(self->window);
        // `self` may be gone when the dialog returns; only what is held here is used.
        webkit_print_operation_run_dialog(operation.get(), parent.get());
        return G_SOURCE_REMOVE;
    }

    // -- zoom ---------------------------------------------------------------
    void zoom(int steps) {
        double level = webkit_web_view_get_zoom_level(view);
        for (; steps > 0; --steps) level = zoom_step(level, +1);
        for (; steps < 0; ++steps) level = zoom_step(level, -1);
        webkit_web_view_set_zoom_level(view, level);
    }

    // -- dispatch -------------------------------------------------------------
    bool run(BrowserCommand command) {
        switch (command) {
            case BrowserCommand::none: return false;
            case BrowserCommand::reload: webkit_web_view_reload(view); return true;
            case BrowserCommand::reload_from_network: webkit_web_view_reload_bypass_cache(view); return true;
            case BrowserCommand::back:
                if (!webkit_web_view_can_go_back(view)) return false;
                webkit_web_view_go_back(view);
                return true;
            case BrowserCommand::forward:
                if (!webkit_web_view_can_go_forward(view)) return false;
                webkit_web_view_go_forward(view);
                return true;
            case BrowserCommand::find: open_find(); return true;
            case BrowserCommand::find_next: find(true); return true;
            case BrowserCommand::find_previous: find(false); return true;
            case BrowserCommand::close_find:
                if (!find_open()) return false;
                gtk_search_bar_set_search_mode(bar, FALSE);
                return true;
            case BrowserCommand::print: print(); return true;
            case BrowserCommand::zoom_in: zoom(+1); return true;
            case BrowserCommand::zoom_out: zoom(-1); return true;
            case BrowserCommand::zoom_reset: webkit_web_view_set_zoom_level(view, 1.0); return true;
        }
        return false;
    }

    // `before_focus`: the key has not been to the focused widget yet (the
    // page, when the web view has the focus). Only the keys the engine would
    // keep act then; the others act when they come back.
    bool key_pressed(const GdkEventKey* event, bool before_focus) {
        const Key key = key_of(event->keyval);
        if (kept_by_the_engine(key) != before_focus) return false;
        return run(browser_command(key, modifiers_of(event->state)));
    }

    // Connected after the window's own handling, which gives the key to the
    // focused widget: a key reaches this when that widget did not take it.
    // The web view takes every key at first and sends it to the page; what
    // the page leaves alone the engine sends through the window again.
    static gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
        return static_cast<State*>(data)->key_pressed(event, false);
    }

    static gboolean on_key_before_focus(GtkWidget*, GdkEventKey* event, gpointer data) {
        return static_cast<State*>(data)->key_pressed(event, true);
    }

    // The mouse's back and forward buttons.
    static gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer data) {
        if (event->type != GDK_BUTTON_PRESS || (event->button != 8 && event->button != 9)) return FALSE;
        return static_cast<State*>(data)->run(event->button == 8 ? BrowserCommand::back : BrowserCommand::forward);
    }

    // Ctrl+wheel zooms, before the page would scroll with it.
    static gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
        if (!modifiers_of(event->state).ctrl) return FALSE;
        double delta = 0;
        switch (event->direction) {
            case GDK_SCROLL_UP: delta = -1; break;
            case GDK_SCROLL_DOWN: delta = 1; break;
            case GDK_SCROLL_SMOOTH: delta = event->delta_y; break;
            default: return FALSE;
        }
        if (delta == 0) return FALSE;  // sideways: the page's
        auto* self = static_cast<State*>(data);
        self->zoom(-self->wheel.add(delta));
        return TRUE;
    }
};

void BrowserKeys::State::make_find_bar() {
    GtkWidget* entry_widget = gtk_search_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(entry_widget), 28);
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry_widget), "Find in page");
    GtkWidget* previous = gtk_button_new_from_icon_name("go-up-symbolic", GTK_ICON_SIZE_BUTTON);
    GtkWidget* next = gtk_button_new_from_icon_name("go-down-symbolic", GTK_ICON_SIZE_BUTTON);
    gtk_widget_set_tooltip_text(previous, "Previous match (Shift+Enter)");
    gtk_widget_set_tooltip_text(next, "Next match (Enter)");
    GtkWidget* linked = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_style_context_add_class(gtk_widget_get_style_context(linked), GTK_STYLE_CLASS_LINKED);
    for (GtkWidget* child : {entry_widget, previous, next}) gtk_container_add(GTK_CONTAINER(linked), child);
    GtkWidget* status_label = gtk_label_new(nullptr);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_container_add(GTK_CONTAINER(row), linked);
    gtk_container_add(GTK_CONTAINER(row), status_label);

    GtkWidget* search_bar = gtk_search_bar_new();
    gtk_search_bar_set_show_close_button(GTK_SEARCH_BAR(search_bar), TRUE);
    gtk_container_add(GTK_CONTAINER(search_bar), row);
    gtk_search_bar_connect_entry(GTK_SEARCH_BAR(search_bar), GTK_ENTRY(entry_widget));
    gtk_box_pack_start(column, search_bar, FALSE, FALSE, 0);
    gtk_box_reorder_child(column, search_bar, 0);
    gtk_widget_show_all(search_bar);

    bar = GTK_SEARCH_BAR(search_bar);
    entry = GTK_ENTRY(entry_widget);
    status = GTK_LABEL(status_label);

    connections.push_back(connect<&State::on_search_changed>(entry_widget, "search-changed", this));
    connections.push_back(connect<&State::on_activate>(entry_widget, "activate", this));
    connections.push_back(connect<&State::on_next_match>(entry_widget, "next-match", this));
    connections.push_back(connect<&State::on_previous_match>(entry_widget, "previous-match", this));
    connections.push_back(connect<&State::on_entry_key>(entry_widget, "key-press-event", this));
    connections.push_back(connect<&State::on_next_clicked>(next, "clicked", this));
    connections.push_back(connect<&State::on_previous_clicked>(previous, "clicked", this));
    connections.push_back(connect<&State::on_search_mode>(search_bar, "notify::search-mode-enabled", this));
}

BrowserKeys::BrowserKeys(GtkWindow* window, WebKitWebView* view) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.window = window;
    s.view = view;
    s.finder = webkit_web_view_get_find_controller(view);

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), column);
    gtk_widget_show_all(column);
    s.column = GTK_BOX(column);

    State* self = &s;
    s.connections.push_back(connect<&State::on_found>(s.finder, "found-text", self));
    s.connections.push_back(connect<&State::on_not_found>(s.finder, "failed-to-find-text", self));
    s.connections.push_back(connect<&State::on_load_changed>(view, "load-changed", self));
    s.connections.push_back(connect<&State::on_process_ended>(view, "web-process-terminated", self));
    s.connections.push_back(connect<&State::on_button>(view, "button-press-event", self));
    s.connections.push_back(connect<&State::on_scroll>(view, "scroll-event", self));
    s.connections.push_back(connect<&State::on_key_before_focus>(window, "key-press-event", self));
    const gulong id = g_signal_connect_after(window, "key-press-event", guarded_signal<&State::on_key>(), self);
    s.connections.emplace_back(window, id);
}

BrowserKeys::~BrowserKeys() = default;

}  // namespace orv::shell::gtk
