/* The plain engine: one GTK 3 window with one WebKitGTK 4.1 web view that
 * loads the address given as the last argument. Nothing else: no policy,
 * no persistence, no bridge. It is the baseline that start-up and memory
 * figures are compared with, and the program the end-to-end rig proves
 * itself against.
 *
 * With --sandbox first, the engine's web processes run in its sandbox
 * (bubblewrap, with xdg-dbus-proxy), as Orvanel's do: with the software
 * rendering switches in the environment, the floor of what Orvanel can cost. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <stdio.h>
#include <string.h>

static void on_destroy(GtkWidget *window, gpointer user_data) {
  (void)window;
  (void)user_data;
  gtk_main_quit();
}

int main(int argc, char **argv) {
  const int sandbox = argc == 3 && strcmp(argv[1], "--sandbox") == 0;
  if (argc != 2 && !sandbox) {
    fprintf(stderr, "usage: %s [--sandbox] URL\n", argv[0]);
    return 2;
  }
  const char *url = argv[argc - 1];
  gtk_init(&argc, &argv);
  /* Before the first web process starts, as Orvanel does it. */
  if (sandbox) webkit_web_context_set_sandbox_enabled(webkit_web_context_get_default(), TRUE);

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare engine");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 840);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), NULL);

  GtkWidget *view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);

  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
