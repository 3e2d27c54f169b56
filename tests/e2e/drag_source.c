/* Another program on the desktop that something can be dragged from: one
 * window titled "Drag source" filled by a label. Dragging from the label
 * offers the text given as the first argument in the forms a browser offers a
 * link (text/uri-list, _NETSCAPE_URL, text/plain), or in one of them only with
 * "--as TYPE"; with "--file", a file path as a text/uri-list of its file: URI.
 *
 *   drag_source javascript:alert(1)
 *   drag_source --as _NETSCAPE_URL javascript:alert(1)
 *   drag_source --file /tmp/report.csv
 */
#include <gtk/gtk.h>
#include <string.h>

static const char* payload;
static gboolean as_file;

enum { TARGET_URI_LIST, TARGET_NETSCAPE_URL, TARGET_TEXT };

static void on_drag_data_get(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* data, guint info,
                             guint time, gpointer user_data) {
    (void)widget, (void)context, (void)time, (void)user_data;
    if (info == TARGET_URI_LIST) {
        gchar* uri = as_file ? g_filename_to_uri(payload, NULL, NULL) : g_strdup(payload);
        gchar* uris[] = {uri, NULL};
        gtk_selection_data_set_uris(data, uris);
        g_free(uri);
    } else if (info == TARGET_NETSCAPE_URL) {
        gchar* text = g_strdup_printf("%s\n%s", payload, payload);
        gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, (const guchar*)text, (gint)strlen(text));
        g_free(text);
    } else {
        gtk_selection_data_set_text(data, payload, -1);
    }
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    static GtkTargetEntry link[] = {{"text/uri-list", 0, TARGET_URI_LIST},
                                    {"_NETSCAPE_URL", 0, TARGET_NETSCAPE_URL},
                                    {"text/plain", 0, TARGET_TEXT}};
    const GtkTargetEntry* targets = link;
    int count = 3;
    int i = 1;
    if (i < argc && strcmp(argv[i], "--file") == 0) {
        as_file = TRUE;
        count = 1;
        ++i;
    } else if (i + 1 < argc && strcmp(argv[i], "--as") == 0) {
        targets = NULL;
        for (int t = 0; t < 3; ++t) {
            if (strcmp(link[t].target, argv[i + 1]) == 0) targets = &link[t];
        }
        count = 1;
        i += 2;
    }
    if (i + 1 != argc || !targets) {
        g_printerr("usage: drag_source [--file | --as TYPE] TEXT\n");
        return 2;
    }
    payload = argv[i];
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Drag source");
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 120);
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(box), gtk_label_new("drag me"));
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, targets, count, GDK_ACTION_COPY | GDK_ACTION_LINK | GDK_ACTION_MOVE);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(on_drag_data_get), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
