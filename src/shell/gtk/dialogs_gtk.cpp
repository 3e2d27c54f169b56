// Dialogs that pages put before the user: script dialogs (alert, confirm,
// prompt, the question before leaving a page) and HTTP authentication. Only
// trusted documents (NavigationScope::trusts) may raise one; anything else is
// answered as if the user had dismissed it, and nothing is shown.
//
// The engine does not say which frame raised a script dialog. The web process
// extension does (extension/asking_gtk.cpp): a trusted document tells the view
// its origin just before the engine asks, so the view shows a dialog of its
// own, titled with that origin, only after such a word; an untrusted
// document's dialogs never leave its frame. A question that comes without the
// word is not shown.
//
// An authentication challenge says which server asks (its origin), not for
// which frame or resource. It is shown (the engine's own dialog) only while
// the main frame is loading a document from that very origin and has not
// committed one yet, and only when the window trusts that origin: a challenge
// cannot come from the new document's frames before it has committed, so the
// only other requests then are the old document's, which reach this only when
// they are on the same trusted origin. Every other challenge is cancelled; the
// engine then shows the frame what the server sent with its refusal. Proxy
// challenges are the engine's business.
#include <optional>
#include <string>

#include "shell/gtk/backend_gtk.hpp"
#include "shell/gtk/extension/web_extension_gtk.hpp"
#include "url/url.hpp"

namespace orv::shell::gtk {

namespace {

using namespace web_extension;

bool is_before_unload(WebKitScriptDialog* dialog) {
    return webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
}

// Answered unseen: alert returns, confirm answers false, prompt null (no
// text set), and the page is left as asked.
void dismiss(WebKitScriptDialog* dialog) {
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
            break;
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
            break;
        default:
            break;
    }
}

// A dialog on screen, holding the engine's question until it is answered:
// closing it gives the engine the answer set so far.
struct ShownDialog {
    WebKitScriptDialog* dialog;
    GtkWidget* entry = nullptr;  // prompt only

    explicit ShownDialog(WebKitScriptDialog* d) : dialog(webkit_script_dialog_ref(d)) {}
    ~ShownDialog() {
        webkit_script_dialog_close(dialog);
        webkit_script_dialog_unref(dialog);
    }
    ShownDialog(const ShownDialog&) = delete;
    ShownDialog& operator=(const ShownDialog&) = delete;
};

constexpr const char* kShownKey = "orv-script-dialog";

void on_response(GtkDialog* widget, gint response, gpointer) {
    auto* shown = static_cast<ShownDialog*>(g_object_get_data(G_OBJECT(widget), kShownKey));
    if (shown && response == GTK_RESPONSE_OK) {
        switch (webkit_script_dialog_get_dialog_type(shown->dialog)) {
            case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
                webkit_script_dialog_confirm_set_confirmed(shown->dialog, TRUE);
                break;
            case WEBKIT_SCRIPT_DIALOG_PROMPT:
                webkit_script_dialog_prompt_set_text(shown->dialog, gtk_entry_get_text(GTK_ENTRY(shown->entry)));
                break;
            default:
                break;
        }
    } else if (shown) {
        // Cancelled or closed: confirm answers false, prompt null, and the page stays.
        const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(shown->dialog);
        if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
            webkit_script_dialog_confirm_set_confirmed(shown->dialog, FALSE);
        }
    }
    gtk_widget_destroy(GTK_WIDGET(widget));  // releases the engine's question with its answer
}

// The program's own dialog for a trusted document's question, titled with
// the document's origin; modal over the window, answered asynchronously.
void show(WebKitWebView* view, WebKitScriptDialog* dialog, const url::Url& document) {
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    GtkWindow* parent = GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
    const bool question = type != WEBKIT_SCRIPT_DIALOG_ALERT;
    const auto flags = GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
    GtkWidget* widget = gtk_message_dialog_new(parent, flags, question ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                               GTK_BUTTONS_NONE, "%s", webkit_script_dialog_get_message(dialog));
    auto* shown = new ShownDialog(dialog);
    g_object_set_data_full(G_OBJECT(widget), kShownKey, shown, [](gpointer p) { delete static_cast<ShownDialog*>(p); });
    gtk_window_set_title(GTK_WINDOW(widget), dialog_title(document).c_str());
    if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
        gtk_dialog_add_buttons(GTK_DIALOG(widget), "_Stay", GTK_RESPONSE_CANCEL, "_Leave", GTK_RESPONSE_OK, nullptr);
    } else if (question) {
        gtk_dialog_add_buttons(GTK_DIALOG(widget), "_Cancel", GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_OK, nullptr);
    } else {
        gtk_dialog_add_button(GTK_DIALOG(widget), "_OK", GTK_RESPONSE_OK);
    }
    gtk_dialog_set_default_response(GTK_DIALOG(widget), GTK_RESPONSE_OK);
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        shown->entry = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(shown->entry), webkit_script_dialog_prompt_get_default_text(dialog));
        gtk_entry_set_activates_default(GTK_ENTRY(shown->entry), TRUE);
        gtk_container_add(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(widget))),
                          shown->entry);
    }
    g_signal_connect(widget, "response", guarded_signal<on_response>(), nullptr);
    gtk_widget_show_all(widget);
    if (shown->entry) gtk_widget_grab_focus(shown->entry);
}

// A question whose handler failed is answered as dismissed, unseen.
gboolean refuse_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
    dismiss(dialog);
    return TRUE;
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) {
    const auto asker = take_trusted_asker(view, is_before_unload(dialog) ? kAskingBeforeUnload : kAskingDialog, false);
    if (asker) {
        show(view, dialog, *asker);
    } else {
        dismiss(dialog);
    }
    return TRUE;
}

gboolean on_asking_message(WebKitWebView* view, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), kAskingMessage) != 0) return FALSE;
    WebViewData* data = web_view_data(view);
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!data) return TRUE;
    data->asking.reset();
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(kAskingType))) return TRUE;
    const gchar* kind = nullptr;
    const gchar* origin = nullptr;
    gboolean main_frame = FALSE;
    g_variant_get(parameters, "(&s&sb)", &kind, &origin, &main_frame);
    if (*kind) data->asking = AskingDocument{kind, origin, main_frame != FALSE};
    return TRUE;
}

// Whether the main frame is loading a document of `origin` that the window
// trusts, and has not committed one yet.
bool main_frame_loads(WebKitWebView* view, const url::Origin& origin) {
    const WebViewData* data = web_view_data(view);
    if (!data || data->loads_started == 0 || data->committed_in_load || !webkit_web_view_is_loading(view)) return false;
    const char* uri = webkit_web_view_get_uri(view);
    const auto loading = url::parse(uri ? uri : "");
    return loading && data->scope.trusts(*loading) && loading->origin() == origin;
}

url::Origin challenged_origin(WebKitAuthenticationRequest* request) {
    WebKitSecurityOrigin* origin = webkit_authentication_request_get_security_origin(request);
    if (!origin) return {};
    gchar* text = webkit_security_origin_to_string(origin);
    webkit_security_origin_unref(origin);
    const auto address = url::parse(text ? text : "");
    g_free(text);
    return address ? address->origin() : url::Origin{};
}

gboolean refuse_authentication(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer) {
    webkit_authentication_request_cancel(request);
    return TRUE;
}

gboolean on_authenticate(WebKitWebView* view, WebKitAuthenticationRequest* request, gpointer) {
    if (webkit_authentication_request_is_for_proxy(request)) return FALSE;
    const url::Origin origin = challenged_origin(request);
    if (!origin.opaque && main_frame_loads(view, origin)) return FALSE;
    webkit_authentication_request_cancel(request);
    return TRUE;
}

}  // namespace

std::optional<url::Url> take_trusted_asker(WebKitWebView* view, std::string_view kind, bool main_frame) {
    WebViewData* data = web_view_data(view);
    if (!data || !data->asking) return std::nullopt;
    const AskingDocument asking = std::move(*data->asking);
    data->asking.reset();
    if (asking.kind != kind || (main_frame && !asking.main_frame)) return std::nullopt;
    auto document = url::parse(asking.origin);
    if (!document || !data->scope.trusts(*document)) return std::nullopt;
    return std::optional<url::Url>(std::move(*document));
}

void watch_dialogs(WebViewParts& parts) {
    parts.connections.push_back(
        connect<on_script_dialog, refuse_script_dialog>(parts.view, "script-dialog", nullptr));
    parts.connections.push_back(
        connect<on_authenticate, refuse_authentication>(parts.view, "authenticate", nullptr));
    parts.connections.push_back(connect<on_asking_message>(parts.view, "user-message-received", nullptr));
}

}  // namespace orv::shell::gtk
