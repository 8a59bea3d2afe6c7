// A stand-in for another program's window on the desktop, owned by its own process. Prints
// its window id, then lives until killed.
//
//   fake_desktop_window                    a file manager's desktop window over the screen
//   fake_desktop_window --room             another Lumiroom's room instead
//   fake_desktop_window --geometry X,Y,W,H a desktop window of that place and size
//   fake_desktop_window --dock X,Y,W,H --strut L,R,T,B,LS,LE,RS,RE,TS,TE,BS,BE
//                                          a panel reserving those strips of the screen
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
std::vector<long> Numbers(const char* text) {
    std::vector<long> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        out.push_back(std::stol(item));
    return out;
}
} // namespace

int main(int argc, char** argv) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 1;
    const int screen = DefaultScreen(d);
    std::vector<long> place = {0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen)};
    std::vector<long> strut;
    bool room = false;
    bool dock = false;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--room") == 0)
            room = true;
        else if (std::strcmp(argv[i], "--geometry") == 0 && hasValue)
            place = Numbers(argv[++i]);
        else if (std::strcmp(argv[i], "--dock") == 0 && hasValue) {
            dock = true;
            place = Numbers(argv[++i]);
        } else if (std::strcmp(argv[i], "--strut") == 0 && hasValue)
            strut = Numbers(argv[++i]);
    }
    if (place.size() != 4 || (!strut.empty() && strut.size() != 12))
        return 2;
    const Window w =
        XCreateSimpleWindow(d, RootWindow(d, screen), int(place[0]), int(place[1]),
                            unsigned(place[2]), unsigned(place[3]), 0, 0, BlackPixel(d, screen));
    const Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    const Atom kind =
        XInternAtom(d, dock ? "_NET_WM_WINDOW_TYPE_DOCK" : "_NET_WM_WINDOW_TYPE_DESKTOP", False);
    XChangeProperty(d, w, type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&kind), 1);
    const unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    if (room) {
        const unsigned long mark = 1;
        XChangeProperty(d, w, XInternAtom(d, "_LUMIROOM_ROOM", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&mark), 1);
    }
    if (!strut.empty()) {
        std::vector<unsigned long> values(strut.begin(), strut.end());
        XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(values.data()), 12);
    }
    // The place is the user's, as file managers and panels say: a window manager keeps it.
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = int(place[0]);
    hints.y = int(place[1]);
    hints.width = int(place[2]);
    hints.height = int(place[3]);
    XSetWMNormalHints(d, w, &hints);
    XMapWindow(d, w);
    XSync(d, False);
    std::printf("%lu\n", static_cast<unsigned long>(w));
    std::fflush(stdout);
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
        }
        usleep(20000);
    }
}
