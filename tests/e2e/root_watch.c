/* Watches what clients tell the X desktop through the root window and prints
 * one line for each, flushed at once:
 *
 *   now T                  first: the server's time when it started listening
 *   active 0xW SOURCE T    a _NET_ACTIVE_WINDOW request for window W, from
 *                          SOURCE (1: an application, 2: a pager) at time T
 *   startup TEXT           a whole startup-notification message
 *                          (_NET_STARTUP_INFO_BEGIN and its continuations),
 *                          such as: remove: ID="..."
 *
 * xev shows neither the data of a client message nor the server's time.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kSenders = 64, kMessageBytes = 4096 };

/* The startup messages being put together, one per sending window. */
static struct {
    Window window;
    char text[kMessageBytes];
    size_t length;
} senders[kSenders];

static size_t sender_slot(Window window, int begin) {
    size_t free_slot = kSenders;
    for (size_t i = 0; i < kSenders; ++i) {
        if (senders[i].window == window) {
            if (begin) senders[i].length = 0;
            return i;
        }
        if (senders[i].window == 0 && free_slot == kSenders) free_slot = i;
    }
    if (!begin || free_slot == kSenders) return kSenders;
    senders[free_slot].window = window;
    senders[free_slot].length = 0;
    return free_slot;
}

static void take_startup_bytes(Window window, const char* bytes, int begin) {
    const size_t slot = sender_slot(window, begin);
    if (slot == kSenders) return;
    for (int i = 0; i < 20; ++i) {
        if (bytes[i] == '\0') {
            senders[slot].text[senders[slot].length] = '\0';
            printf("startup %s\n", senders[slot].text);
            fflush(stdout);
            senders[slot].window = 0;
            return;
        }
        if (senders[slot].length + 1 < kMessageBytes) senders[slot].text[senders[slot].length++] = bytes[i];
    }
}

int main(void) {
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "root_watch: cannot open the display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    const Atom info_begin = XInternAtom(display, "_NET_STARTUP_INFO_BEGIN", False);
    const Atom info = XInternAtom(display, "_NET_STARTUP_INFO", False);
    XSelectInput(display, root, PropertyChangeMask | SubstructureNotifyMask);

    /* The server's time: that of a property change on a window of our own. */
    const Window own = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, own, PropertyChangeMask);
    const Atom stamp = XInternAtom(display, "ORV_ROOT_WATCH", False);
    XChangeProperty(display, own, stamp, XA_STRING, 8, PropModeReplace, (const unsigned char*)"", 0);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == PropertyNotify && event.xproperty.window == own) {
            printf("now %lu\n", (unsigned long)event.xproperty.time);
            fflush(stdout);
            break;
        }
    }

    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != ClientMessage) continue;
        const XClientMessageEvent* m = &event.xclient;
        if (m->message_type == active && m->format == 32) {
            printf("active 0x%lx %ld %lu\n", (unsigned long)m->window, m->data.l[0], (unsigned long)m->data.l[1]);
            fflush(stdout);
        } else if ((m->message_type == info_begin || m->message_type == info) && m->format == 8) {
            take_startup_bytes(m->window, m->data.b, m->message_type == info_begin);
        }
    }
}
