// late-reader DISPLAY MICROSECONDS: a window that reads its key events late,
// as a terminal does on a loaded machine. It takes the keyboard focus, says
// "ready" and its window's id on a line of standard output, then, for each key press, sleeps
// MICROSECONDS and only then looks the key up in the keyboard map as it is at that moment (Xlib
// reads a changed map again when it next looks a key up), and writes the character it reads, as
// UTF-8, to standard output. Ends on SIGTERM or when the display goes away.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cuchar>
#include <cwchar>

#include "x_characters.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: late-reader DISPLAY MICROSECONDS\n", stderr);
        return 2;
    }
    Display* d = XOpenDisplay(argv[1]);
    if (!d) {
        std::fprintf(stderr, "late-reader: cannot open display %s\n", argv[1]);
        return 1;
    }
    // Characters are written out as UTF-8.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    const auto lateness = static_cast<useconds_t>(std::strtoul(argv[2], nullptr, 10));
    const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 200, 100, 0, 0, 0);
    XStoreName(d, window, "late-reader");
    XSelectInput(d, window, KeyPressMask | StructureNotifyMask);
    XMapWindow(d, window);
    XEvent event;
    do {
        XNextEvent(d, &event);
    } while (event.type != MapNotify);
    // A window manager maps it inside a frame of its own, maybe a moment
    // later: it can take the focus once it is viewable.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    for (;;) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(d, window, &attributes) && attributes.map_state == IsViewable)
            break;
        usleep(2000);
    }
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
    // Read the map now (Xlib asks to be told of its changes only once it has
    // read it) and make sure the server has the request.
    XKeysymToKeycode(d, XK_Return);
    XSync(d, False);
    std::printf("ready %lu\n", window);
    std::fflush(stdout);
    for (;;) {
        XNextEvent(d, &event);
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
        } else if (event.type == KeyPress) {
            usleep(lateness);
            char buffer[32];
            KeySym keysym = NoSymbol;
            XLookupString(&event.xkey, buffer, sizeof buffer, &keysym, nullptr);
            if (const char32_t c = fennick::test::characterOfKeysym(keysym)) {
                char bytes[MB_LEN_MAX];
                std::mbstate_t state{};
                const std::size_t n = std::c32rtomb(bytes, c, &state);
                if (n != static_cast<std::size_t>(-1))
                    std::fwrite(bytes, 1, n, stdout);
                std::fflush(stdout);
            }
        }
    }
}
