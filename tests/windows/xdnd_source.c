// xdnd_source: drags files onto an X window as a file manager does (the XDND protocol, version
// 5, with the "text/uri-list" type and the copy action), for the window test on a virtual screen.
// Usage: xdnd_source WINDOW_ID PATH...   (absolute paths; exits 0 once the target took the drop)
// Build: cc xdnd_source.c -o xdnd_source -lX11
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

// The connection and the atoms are shared by Send, NextEvent and main; main interns every atom
// before the first Send uses one.
static Display* d;
static Atom aAware, aEnter, aPosition, aStatus, aDrop, aFinished, aLeave, aSelection, aCopy, aUriList;

// Sends a ClientMessage of five 32-bit fields straight to `target` with no event mask, so it
// reaches only the client that made that window. The flush sends it at once, because main then
// waits on the socket instead of calling into Xlib.
static void Send(Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.display = d;
    e.xclient.window = target;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(d, target, False, NoEventMask, &e);
    XFlush(d);
}

// "file://" URIs, one per line, each byte outside the unreserved set written as %XX.
static char* UriList(int count, char** paths) {
    size_t size = 1;
    for (int i = 0; i < count; ++i) size += strlen("file://") + 3 * strlen(paths[i]) + 2;
    char* list = malloc(size);
    char* out = list;
    for (int i = 0; i < count; ++i) {
        out += sprintf(out, "file://");
        for (const unsigned char* p = (const unsigned char*)paths[i]; *p; ++p) {
            if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
                strchr("/-._~", *p))
                *out++ = (char)*p;
            else
                out += sprintf(out, "%%%02X", *p);
        }
        // Lines of text/uri-list end in CRLF.
        out += sprintf(out, "\r\n");
    }
    *out = '\0';
    return list;
}

// Waits up to `ms` for the next event; false on time-out.
static int NextEvent(XEvent* e, int ms) {
    const int fd = ConnectionNumber(d);
    // XPending is checked first because Xlib may already hold read events that select would not
    // see. Each pass waits a fresh `ms`, so bytes that make no whole event can stretch the total
    // wait.
    while (!XPending(d)) {
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(fd, &fds);
        struct timeval tv = {ms / 1000, (ms % 1000) * 1000};
        if (select(fd + 1, &fds, NULL, NULL, &tv) <= 0) return 0;
    }
    XNextEvent(d, e);
    return 1;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: xdnd_source WINDOW_ID PATH...\n");
        return 2;
    }
    if (!(d = XOpenDisplay(NULL))) {
        fprintf(stderr, "xdnd_source: no display\n");
        return 2;
    }
    // Base 0 takes the id in decimal or as 0x hex.
    const Window target = (Window)strtoul(argv[1], NULL, 0);
    char* list = UriList(argc - 2, argv + 2);
#define ATOM(var, name) var = XInternAtom(d, name, False)
    ATOM(aAware, "XdndAware");
    ATOM(aEnter, "XdndEnter");
    ATOM(aPosition, "XdndPosition");
    ATOM(aStatus, "XdndStatus");
    ATOM(aDrop, "XdndDrop");
    ATOM(aFinished, "XdndFinished");
    ATOM(aLeave, "XdndLeave");
    ATOM(aSelection, "XdndSelection");
    ATOM(aCopy, "XdndActionCopy");
    ATOM(aUriList, "text/uri-list");
    const Window root = DefaultRootWindow(d);
    // An unmapped 1×1 window serves as the source's id. Owning XdndSelection with it routes the
    // target's SelectionRequest events to this client.
    const Window source = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, aSelection, source, CurrentTime);

    // The middle of the target, in root coordinates.
    XWindowAttributes attributes;
    XGetWindowAttributes(d, target, &attributes);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(d, target, root, attributes.width / 2, attributes.height / 2, &x, &y, &child);

    // The top byte of l[1] holds the protocol version 5. Its bit 0 is clear, so the offered types
    // are only those in l[2..4], here just text/uri-list.
    Send(target, aEnter, (long)source, 5L << 24, (long)aUriList, None, None);
    // The pointer position goes in l[2] as x<<16 | y in root coordinates; l[4] asks for the copy
    // action.
    Send(target, aPosition, (long)source, 0, ((long)x << 16) | y, CurrentTime, (long)aCopy);
    // Exit codes: 0 when XdndFinished arrives, 1 when the first status refuses, 3 when 10 s pass
    // without any event, 2 for usage or no display.
    int dropped = 0, status = 3;
    XEvent e;
    while (NextEvent(&e, 10000)) {
        if (e.type == SelectionRequest) {
            // The target reads the list: put it on the requested property and say so.
            XSelectionRequestEvent* r = &e.xselectionrequest;
            XEvent reply;
            memset(&reply, 0, sizeof reply);
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = r->requestor;
            reply.xselection.selection = r->selection;
            reply.xselection.target = r->target;
            reply.xselection.time = r->time;
            reply.xselection.property = None;
            // Only text/uri-list is served; any other target gets property None, which tells the
            // requestor there is no data. A requestor that names no property gets the target atom
            // used as the property.
            if (r->target == aUriList) {
                const Atom property = r->property != None ? r->property : r->target;
                XChangeProperty(d, r->requestor, property, aUriList, 8, PropModeReplace,
                                (const unsigned char*)list, (int)strlen(list));
                reply.xselection.property = property;
            }
            XSendEvent(d, r->requestor, False, NoEventMask, &reply);
            XFlush(d);
        } else if (e.type == ClientMessage && e.xclient.message_type == aStatus && !dropped) {
            // Bit 0 of l[1] is set when the target will accept the drop.
            if (!(e.xclient.data.l[1] & 1)) {
                fprintf(stderr, "xdnd_source: the window refuses the drop\n");
                Send(target, aLeave, (long)source, 0, 0, 0, 0);
                status = 1;
                break;
            }
            // The drop goes out on the first accepting status, without further position messages.
            Send(target, aDrop, (long)source, 0, CurrentTime, 0, 0);
            dropped = 1;
        } else if (e.type == ClientMessage && e.xclient.message_type == aFinished) {
            status = 0;
            break;
        }
    }
    if (status == 3) fprintf(stderr, "xdnd_source: no answer from the window (%s)\n", dropped ? "after the drop" : "to the drag");
    XCloseDisplay(d);
    free(list);
    return status;
}
