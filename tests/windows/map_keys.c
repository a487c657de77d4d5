// map_keys: gives each of the characters named on the command line a key of its own in the X
// keyboard map, so that xdotool types them with keys that exist from the start instead of
// remapping a key for each one while typing (Wine drops keys typed during a remap), then keeps
// its connection to the display open until it is ended, so that the map lasts: an X server
// whose last client leaves resets, and its keyboard map with it.
// Where the keys go: Wine gives a key of the X map a Windows virtual key only while it has spare
// ones, handing them out in the order of the keycodes, and a key without one types nothing. The
// vendor keys of a PC keyboard map (XF86Copy, XF86Launch1, SunProps... some fifty of them, which
// no test presses) use them all up before the highest keycodes. So those keys are emptied first
// and the characters take the lowest keycodes that have no symbol.
// Usage: map_keys HEX...   (Unicode code points, e.g. FF0C for "，"); prints "mapped" once the
//        map holds them, then waits until it is ended (a signal).
// Build: cc map_keys.c -o map_keys -lX11
#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "map_keys: no display\n");
        return 1;
    }
    int low = 0, high = 0, per = 0;
    XDisplayKeycodes(d, &low, &high);
    KeySym* map = XGetKeyboardMapping(d, (KeyCode)low, high - low + 1, &per);
    // Empty the keys that carry only vendor symbols (0x10000000 and above).
    for (int code = low; code <= high; ++code) {
        KeySym* syms = map + (code - low) * per;
        int vendor = 0, other = 0;
        for (int j = 0; j < per; ++j) {
            vendor |= syms[j] >= 0x10000000;
            other |= syms[j] != NoSymbol && syms[j] < 0x10000000;
        }
        if (!vendor || other) continue;
        for (int j = 0; j < per; ++j) syms[j] = NoSymbol;
        XChangeKeyboardMapping(d, code, per, syms, 1);
    }
    // The lowest keycode with no symbol (the first one is the reserved keycode 8 on evdev).
    int next = low + 1;
    for (int i = 1; i < argc; ++i) {
        for (;; ++next) {
            if (next > high) {
                fprintf(stderr, "map_keys: no free keycode left\n");
                return 1;
            }
            int used = 0;
            for (int j = 0; j < per; ++j) used |= map[(next - low) * per + j] != NoSymbol;
            if (!used) break;
        }
        KeySym sym[2];
        sym[0] = sym[1] = 0x1000000 + strtoul(argv[i], NULL, 16);
        XChangeKeyboardMapping(d, next, 2, sym, 1);
        map[(next - low) * per] = sym[0];
        ++next;
    }
    XSync(d, False);
    XFree(map);
    printf("mapped\n");
    fflush(stdout);
    for (;;) pause();
}
