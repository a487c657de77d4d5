// map_keys: gives each of the characters named on the command line a key of its own in the X
// keyboard map (unused keycodes), so that xdotool types them with keys that exist from the start
// instead of remapping a key for each one while typing (Wine drops keys typed during a remap).
// Usage: map_keys HEX...   (Unicode code points, e.g. FF0C for "，")
// Build: cc map_keys.c -o map_keys -lX11
#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "map_keys: no display\n");
        return 1;
    }
    int low = 0, high = 0, per = 0;
    XDisplayKeycodes(d, &low, &high);
    KeySym* map = XGetKeyboardMapping(d, (KeyCode)low, high - low + 1, &per);
    int next = high;
    for (int i = 1; i < argc; ++i) {
        // The highest keycode that has no symbol at all.
        for (;; --next) {
            if (next < low) {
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
        --next;
    }
    XSync(d, False);
    XFree(map);
    XCloseDisplay(d);
    return 0;
}
