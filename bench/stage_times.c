/* Stage timestamps of a GTK + WebKitGTK program's start-up, preloaded into
 * it (LD_PRELOAD) by bench/startup.py --stages: when gtk_init begins and
 * returns, when webkit_web_view_load_uri is called and returns, when the
 * first toplevel is shown, mapped (its map-event) and first drawn. Each line
 * written to the file named by ORV_STAGE_FILE is "<stage> <CLOCK_MONOTONIC
 * ns>", the clock the benchmark starts its processes by, so stages are timed
 * from the process's spawn. Only the first of each stage is written. The
 * variables are taken out of the environment at once, so that the engine's
 * helper processes (some inside its sandbox) run without it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int out_fd = -1;
static unsigned seen;

enum { GTK_INIT, GTK_INIT_DONE, LOAD_URI, LOAD_URI_DONE, SHOW, MAPPED, DRAWN };
static const char *const names[] = {"gtk_init", "gtk_init_done", "load_uri", "load_uri_done",
                                    "show", "mapped", "drawn"};

static void mark(int stage) {
  if (out_fd < 0 || (seen & (1u << stage))) return;
  seen |= 1u << stage;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[64];
  const int n = snprintf(line, sizeof line, "%s %lld\n", names[stage],
                         (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
  if (n > 0 && write(out_fd, line, (size_t)n) < 0) return;
}

__attribute__((constructor)) static void start(void) {
  const char *path = getenv("ORV_STAGE_FILE");
  if (path) out_fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  unsetenv("ORV_STAGE_FILE");
  unsetenv("LD_PRELOAD");
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

void gtk_init(int *argc, char ***argv) {
  mark(GTK_INIT);
  NEXT(gtk_init)(argc, argv);
  mark(GTK_INIT_DONE);
}

gboolean gtk_init_check(int *argc, char ***argv) {
  mark(GTK_INIT);
  const gboolean ok = NEXT(gtk_init_check)(argc, argv);
  mark(GTK_INIT_DONE);
  return ok;
}

void webkit_web_view_load_uri(WebKitWebView *view, const gchar *uri) {
  mark(LOAD_URI);
  NEXT(webkit_web_view_load_uri)(view, uri);
  mark(LOAD_URI_DONE);
}

static gboolean on_map(GtkWidget *w, GdkEvent *e, gpointer d) {
  (void)w, (void)e, (void)d;
  mark(MAPPED);
  return FALSE;
}

static gboolean on_draw(GtkWidget *w, cairo_t *cr, gpointer d) {
  (void)w, (void)cr, (void)d;
  mark(DRAWN);
  return FALSE;
}

static void toplevel_shown(GtkWidget *widget) {
  if (!GTK_IS_WINDOW(widget) || gtk_widget_get_parent(widget)) return;
  if (!(seen & (1u << SHOW))) {
    g_signal_connect(widget, "map-event", G_CALLBACK(on_map), NULL);
    g_signal_connect(widget, "draw", G_CALLBACK(on_draw), NULL);
  }
  mark(SHOW);
}

void gtk_widget_show(GtkWidget *widget) {
  toplevel_shown(widget);
  NEXT(gtk_widget_show)(widget);
}

void gtk_widget_show_all(GtkWidget *widget) {
  toplevel_shown(widget);
  NEXT(gtk_widget_show_all)(widget);
}
