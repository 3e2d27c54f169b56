// The window's notices in GTK: an overlay over the web view, holding at its
// top edge a revealer with the toolkit's in-app notification boxes, one a
// notice. Nothing in them takes the keyboard focus: typing goes on in the
// page while a notice is up, and pressing its buttons leaves the focus where
// it was.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "shell/backend.hpp"
#include "shell/gtk/backend_gtk.hpp"

namespace orv::shell::gtk {

namespace {

// What a button presses: the notice and its action.
struct ButtonTarget {
    // Which notice a button belongs to, and its action's position in that notice's list, or
    // kClose.
    std::uint64_t id = 0;
    std::size_t index = 0;
};

constexpr const char* kTargetKey = "orv-notice-target";
// The index of the close button, which no action has.
constexpr std::size_t kClose = static_cast<std::size_t>(-1);

// For a button, focus on click is switched off as well, so that a mouse press does not move the
// focus out of the page.
void no_focus(GtkWidget* widget) {
    gtk_widget_set_can_focus(widget, FALSE);
    if (GTK_IS_BUTTON(widget)) gtk_widget_set_focus_on_click(widget, FALSE);
}

}  // namespace

// The pending sources and the button signals carry this object's address, so it must stay in one
// place while they are connected. The board is borrowed and must outlive it; the widgets are plain
// pointers, kept alive by the widget tree.
struct NoticeStrip::State {
    NoticeBoard* board = nullptr;
    GtkWidget* overlay = nullptr;
    GtkWidget* revealer = nullptr;
    GtkWidget* column = nullptr;
    guint expiry = 0;  // the timeout of the next notice to go
    guint redraw = 0;  // the idle after a button was pressed

    // A source that is still pending would run with a dangling pointer, so both go first. Zero
    // stands for "none pending" in either field.
    ~State() {
        for (guint* source : {&expiry, &redraw}) {
            if (*source != 0) g_source_remove(std::exchange(*source, 0));
        }
    }

    // The id is cleared before draw(), which would otherwise remove the very source that is
    // running. draw() then sets the timeout for the next notice, if one is due to expire.
    static gboolean on_expiry(gpointer data) {
        auto* self = static_cast<State*>(data);
        self->expiry = 0;
        self->board->expire();
        self->draw();
        return G_SOURCE_REMOVE;
    }

    static gboolean on_redraw(gpointer data) {
        auto* self = static_cast<State*>(data);
        self->redraw = 0;
        self->draw();
        return G_SOURCE_REMOVE;
    }

    // The board changes at once, the widgets only in the idle. Several presses before it runs
    // share one redraw, since a nonzero id means one is already queued.
    static void on_clicked(GtkButton* button, gpointer data) {
        auto* self = static_cast<State*>(data);
        const auto* target = static_cast<const ButtonTarget*>(g_object_get_data(G_OBJECT(button), kTargetKey));
        if (!target) return;
        if (target->index == kClose) {
            self->board->dismiss(target->id);
        } else {
            self->board->press(target->id, target->index);
        }
        // The button goes with the redraw; not inside its own signal.
        if (self->redraw == 0) self->redraw = g_idle_add(guarded_source<&State::on_redraw>, self);
    }

    // With an icon the label becomes the tooltip; without one it is the button's text. The target
    // is freed together with the button.
    GtkWidget* button(const char* label, const char* icon, std::uint64_t id, std::size_t index) {
        GtkWidget* b =
            icon ? gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_MENU) : gtk_button_new_with_label(label);
        if (icon) {
            gtk_button_set_relief(GTK_BUTTON(b), GTK_RELIEF_NONE);
            gtk_widget_set_tooltip_text(b, label);
        }
        no_focus(b);
        g_object_set_data_full(G_OBJECT(b), kTargetKey, new ButtonTarget{id, index},
                               [](gpointer p) { delete static_cast<ButtonTarget*>(p); });
        g_signal_connect(b, "clicked", guarded_signal<&State::on_clicked>(), this);
        return b;
    }

    GtkWidget* row(const ShownNotice& notice) {
        GtkWidget* frame = gtk_frame_new(nullptr);
        gtk_style_context_add_class(gtk_widget_get_style_context(frame), "app-notification");
        no_focus(frame);
        GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 18);
        GtkWidget* text = gtk_label_new(notice.text.c_str());
        // A long text is cut in the middle, so its beginning and end both stay readable.
        gtk_label_set_ellipsize(GTK_LABEL(text), PANGO_ELLIPSIZE_MIDDLE);
        gtk_label_set_max_width_chars(GTK_LABEL(text), 60);
        gtk_label_set_xalign(GTK_LABEL(text), 0);
        gtk_box_pack_start(GTK_BOX(line), text, TRUE, TRUE, 0);
        GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        for (std::size_t i = 0; i < notice.actions.size(); ++i) {
            gtk_container_add(GTK_CONTAINER(buttons), button(notice.actions[i].c_str(), nullptr, notice.id, i));
        }
        gtk_container_add(GTK_CONTAINER(buttons),
                          button("Close", "window-close-symbolic", notice.id, kClose));
        gtk_box_pack_end(GTK_BOX(line), buttons, FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(frame), line);
        return frame;
    }

    // Rebuilds every row from the board instead of updating them. The list of children is a copy,
    // so destroying them while walking it is fine.
    void draw() {
        GList* old = gtk_container_get_children(GTK_CONTAINER(column));
        for (GList* child = old; child; child = child->next) gtk_widget_destroy(GTK_WIDGET(child->data));
        g_list_free(old);
        // Newest at the top, nearest the edge it comes from.
        const auto shown = board->shown();
        for (auto it = shown.rbegin(); it != shown.rend(); ++it) gtk_container_add(GTK_CONTAINER(column), row(*it));
        gtk_widget_show_all(column);
        gtk_revealer_set_reveal_child(GTK_REVEALER(revealer), !shown.empty());

        // The earliest expiry may have changed with the board, so the old timeout is dropped and a
        // new one set.
        if (expiry != 0) g_source_remove(std::exchange(expiry, 0));
        if (const auto next = board->next_expiry()) {
            // Rounded up, so the timeout does not fire before the notice is due: 1.2 ms left waits
            // 2 ms. A time already past counts as 0; cast to unsigned, -5 would become a wait of
            // some 49 days.
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - NoticeBoard::Clock::now());
            const auto ms = static_cast<guint>(std::max<std::chrono::milliseconds::rep>(0, wait.count()));
            expiry = g_timeout_add(ms, guarded_source<&State::on_expiry>, this);
        }
    }
};

NoticeStrip::NoticeStrip(WebKitWebView* view, NoticeBoard& board) : state_(std::make_unique<State>()) {
    state_->board = &board;
    GtkWidget* widget = GTK_WIDGET(view);
    GtkWidget* parent = gtk_widget_get_parent(widget);
    GtkWidget* overlay = gtk_overlay_new();
    state_->overlay = overlay;

    // The overlay takes the view's place in its parent, packed as it was.
    g_object_ref(widget);
    // The child properties belong to the view's place in the box and are lost on removal, so they
    // are read first. The reference taken above keeps the view alive while it has no parent.
    if (GTK_IS_BOX(parent)) {
        gboolean expand = TRUE;
        gboolean fill = TRUE;
        guint padding = 0;
        GtkPackType pack = GTK_PACK_START;
        gint position = 0;
        gtk_container_child_get(GTK_CONTAINER(parent), widget, "expand", &expand, "fill", &fill, "padding", &padding,
                                "pack-type", &pack, "position", &position, nullptr);
        gtk_container_remove(GTK_CONTAINER(parent), widget);
        gtk_container_add(GTK_CONTAINER(overlay), widget);
        gtk_box_pack_start(GTK_BOX(parent), overlay, expand, fill, padding);
        // Packing appends, so the position is restored afterwards: a view that was at 1 among
        // three children comes back at 2 and is moved to 1.
        gtk_container_child_set(GTK_CONTAINER(parent), overlay, "pack-type", pack, "position", position, nullptr);
    } else if (parent) {
        gtk_container_remove(GTK_CONTAINER(parent), widget);
        gtk_container_add(GTK_CONTAINER(overlay), widget);
        gtk_container_add(GTK_CONTAINER(parent), overlay);
    } else {
        gtk_container_add(GTK_CONTAINER(overlay), widget);
    }
    g_object_unref(widget);

    GtkWidget* revealer = gtk_revealer_new();
    state_->revealer = revealer;
    gtk_revealer_set_transition_type(GTK_REVEALER(revealer), GTK_REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
    // Aligned this way the revealer takes only the size it needs and does not stretch over the
    // page.
    gtk_widget_set_halign(revealer, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(revealer, GTK_ALIGN_START);
    no_focus(revealer);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    state_->column = column;
    no_focus(column);
    gtk_container_add(GTK_CONTAINER(revealer), column);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), revealer);
    // The revealer starts closed, so no notice is seen until draw() opens it.
    gtk_widget_show_all(overlay);
}

// Defined here, where State is a complete type that the unique_ptr can delete.
NoticeStrip::~NoticeStrip() = default;

// For changes made to the board from outside; presses and expiries redraw by themselves. It
// destroys the buttons at once, so it must not be called from a button's own signal.
void NoticeStrip::draw() { state_->draw(); }

}  // namespace orv::shell::gtk
