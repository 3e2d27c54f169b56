/* The plain engine: one GTK 3 window with one WebKitGTK 4.1 web view that
 * loads the address given as the only argument. Nothing else: no policy,
 * no persistence, no bridge. It is the baseline that start-up and memory
 * figures are compared with, and the program the end-to-end rig proves
 * itself against. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <stdio.h>

static void on_destroy(GtkWidget *window, gpointer user_data) {
  (void)window;
  (void)user_data;
  gtk_main_quit();
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s URL\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare engine");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 840);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), NULL);

  GtkWidget *view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);

  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
