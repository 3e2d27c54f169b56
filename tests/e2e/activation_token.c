/* A launcher's part on a Wayland desktop: asks the compositor for an
 * activation token (xdg-activation-v1) and prints it, as a launcher does
 * before it starts a program with XDG_ACTIVATION_TOKEN set. It asks as a
 * launcher without a window of its own does (no surface, no input serial);
 * the compositor decides what the token is worth.
 *
 *   activation_token [APP_ID]     prints the token and a line break; exit 1
 *                                 when the compositor has no xdg-activation
 */
#include <stdio.h>
#include <string.h>
#include <wayland-client.h>

#include "xdg-activation-v1-client-protocol.h"

static struct xdg_activation_v1* activation;
static char token_text[1024];
static int done;

static void on_global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                      uint32_t version) {
    (void)data, (void)version;
    if (strcmp(interface, xdg_activation_v1_interface.name) == 0) {
        activation = wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1);
    }
}

static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data, (void)registry, (void)name;
}

static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

static void on_done(void* data, struct xdg_activation_token_v1* token, const char* text) {
    (void)data, (void)token;
    snprintf(token_text, sizeof token_text, "%s", text);
    done = 1;
}

static const struct xdg_activation_token_v1_listener token_listener = {on_done};

int main(int argc, char** argv) {
    struct wl_display* display = wl_display_connect(NULL);
    if (display == NULL) {
        fprintf(stderr, "activation_token: cannot connect to the Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (activation == NULL) {
        fprintf(stderr, "activation_token: the compositor has no xdg_activation_v1\n");
        return 1;
    }
    struct xdg_activation_token_v1* token = xdg_activation_v1_get_activation_token(activation);
    xdg_activation_token_v1_add_listener(token, &token_listener, NULL);
    if (argc > 1) xdg_activation_token_v1_set_app_id(token, argv[1]);
    xdg_activation_token_v1_commit(token);
    while (!done && wl_display_dispatch(display) != -1) {
    }
    if (!done) {
        fprintf(stderr, "activation_token: no token\n");
        return 1;
    }
    printf("%s\n", token_text);
    xdg_activation_token_v1_destroy(token);
    xdg_activation_v1_destroy(activation);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
