/*
 * Gives window tests a read of an X display, each object on an Xlib connection of its own, closed
 * when the object goes. XWindows keeps its connection and an unmapped probe window in its State;
 * its queries climb the window tree with XQueryTree, read 32-bit properties and send requests to
 * the window manager as EWMH client messages on the root. Its two waits, windowManagerCaughtUp()
 * and serverAnswers(), read events from the same connection and both count the probe's
 * PropertyNotify events in State. TopLevelGeometries keeps the root's children's ConfigureNotify
 * events across calls; startOpenbox() and BottomPanel::open() poll root properties until the
 * window manager shows it has taken a window.
 */
#include "x_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace fennick::test {

// Written as "x,y widthxheight": {10, 20, 300, 200} gives "10,20 300x200".
std::string toString(const XRect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

namespace {

using Connection = std::unique_ptr<Display, int (*)(Display*)>;

// A failed open gives a null Connection, which every caller checks before use.
Connection connect(const std::string& display) {
    return Connection(XOpenDisplay(display.c_str()), XCloseDisplay);
}

// Reads at most 1 << 16 items, counted in 32-bit units; Xlib hands format-32 data back as longs,
// so it is read as longs. A property of format 8 or 16 gives an empty vector, as an unset one
// does.
std::vector<long> readProperty(Display* display, Window window, const char* name) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<long> items;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1 << 16, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data) {
        if (format == 32) {
            const long* values = reinterpret_cast<const long*>(data);
            items.assign(values, values + count);
        }
        XFree(data);
    }
    return items;
}

// Lists the window's properties instead of reading one, so a property set with no items still
// counts as set.
bool propertySet(Display* display, Window window, const char* name) {
    int count = 0;
    Atom* atoms = XListProperties(display, window, &count);
    const Atom wanted = XInternAtom(display, name, False);
    const bool found = atoms && std::find(atoms, atoms + count, wanted) != atoms + count;
    if (atoms)
        XFree(atoms);
    return found;
}

// The children of `window`, the bottom one first.
std::vector<Window> children(Display* display, Window window, Window* parent = nullptr) {
    Window root = 0;
    Window up = 0;
    Window* list = nullptr;
    unsigned int count = 0;
    std::vector<Window> out;
    // On failure the list is empty and `parent` stays 0, which frameOf() and hasInputFocus() take
    // as the top of the tree.
    if (XQueryTree(display, window, &root, &up, &list, &count)) {
        out.assign(list, list + count);
        if (list)
            XFree(list);
    }
    if (parent)
        *parent = up;
    return out;
}

}  // namespace

struct XWindows::State {
    Connection display{nullptr, XCloseDisplay};
    // serverAnswers(): a window of this connection's whose property it
    // changes, and how many changes it asked for and heard of. Both are
    // made as the connection opens: asking the server for an atom waits
    // for its answer.
    Window probe = 0;
    Atom probeProperty = None;
    unsigned long asked = 0;
    unsigned long heard = 0;

    // Counts an event that answers serverAnswers().
    bool isProbeAnswer(const XEvent& event) {
        // Any property change on the probe counts, whichever atom it names, and whichever wait
        // reads the event.
        const bool answer = event.type == PropertyNotify && event.xproperty.window == probe;
        if (answer)
            ++heard;
        return answer;
    }
};

XWindows::XWindows(std::unique_ptr<State> state) : state_(std::move(state)) {}
XWindows::~XWindows() = default;

std::unique_ptr<XWindows> XWindows::open(const std::string& display) {
    auto state = std::make_unique<State>();
    state->display = connect(display);
    Display* d = state->display.get();
    if (!d)
        return nullptr;
    // Never mapped: it only exists so that a property change on it comes back as an event.
    state->probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(d, state->probe, PropertyChangeMask);
    state->probeProperty = XInternAtom(d, "FENNICK_TEST_PROBE", False);
    return std::unique_ptr<XWindows>(new XWindows(std::move(state)));
}

unsigned long XWindows::root() const {
    return DefaultRootWindow(state_->display.get());
}

std::vector<long> XWindows::property(unsigned long window, const char* name) const {
    return readProperty(state_->display.get(), window, name);
}

bool XWindows::hasProperty(unsigned long window, const char* name) const {
    return propertySet(state_->display.get(), window, name);
}

// All four must hold: four frame extents, viewable, and a parent other than the root, so a client
// still a child of the root is not framed.
bool XWindows::framed(unsigned long client) const {
    Display* d = state_->display.get();
    XWindowAttributes attributes{};
    return property(client, "_NET_FRAME_EXTENTS").size() == 4 &&
           XGetWindowAttributes(d, client, &attributes) && attributes.map_state == IsViewable &&
           frameOf(client) != client;
}

// Climbs until the parent is the root or cannot be read: a client under a frame under the root
// gives the frame; a client directly under the root gives itself.
unsigned long XWindows::frameOf(unsigned long client) const {
    Display* d = state_->display.get();
    Window window = client;
    for (;;) {
        Window parent = 0;
        children(d, window, &parent);
        if (parent == 0 || parent == root())
            return window;
        window = parent;
    }
}

// XTranslateCoordinates gives the origin inside the border, so the border is taken off it and
// added twice to each size: origin 100,50, border 2, 300x200 gives 98,48 304x204. A window whose
// attributes cannot be read gives an all-zero rect.
XRect XWindows::rect(unsigned long window) const {
    Display* d = state_->display.get();
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(d, window, &attributes))
        return {};
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(d, window, root(), 0, 0, &x, &y, &child);
    const int border = attributes.border_width;
    return {x - border, y - border, attributes.width + 2 * border, attributes.height + 2 * border};
}

unsigned long XWindows::transientFor(unsigned long client) const {
    Window owner = 0;
    if (!XGetTransientForHint(state_->display.get(), client, &owner))
        return 0;
    return owner;
}

// XQueryTree lists the root's children bottom first, so a higher index is higher in the stacking.
int XWindows::stackingIndex(unsigned long topLevel) const {
    const std::vector<Window> order = children(state_->display.get(), root());
    const auto at = std::find(order.begin(), order.end(), topLevel);
    return at == order.end() ? -1 : static_cast<int>(at - order.begin());
}

// Only the first four items count, the first desktop's; fewer than four give an all-zero rect.
XRect XWindows::workArea() const {
    const std::vector<long> area = property(root(), "_NET_WORKAREA");
    if (area.size() < 4)
        return {};
    return {static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
            static_cast<int>(area[3])};
}

bool XWindows::hasInputFocus(unsigned long client) const {
    Display* d = state_->display.get();
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    // None and PointerRoot are no window's.
    for (Window w = focus; w != None && w != PointerRoot && w != root();) {
        if (w == client)
            return true;
        Window parent = 0;
        children(d, w, &parent);
        w = parent;
    }
    return false;
}

namespace {

// A request about `client` to the window manager, as a pager sends it: the
// user's own.
void askWindowManager(Display* d, Window root, unsigned long client, const char* request,
                      long first, long second) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = client;
    event.xclient.message_type = XInternAtom(d, request, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = second;
    // EWMH requests go to the root with these masks, where the window manager, which redirects the
    // root's substructure, receives them; the flush sends it at once.
    XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(d);
}

}  // namespace

void XWindows::activate(unsigned long client) const {
    // From a pager, at no particular time.
    askWindowManager(state_->display.get(), root(), client, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
}

// _NET_CLOSE_WINDOW puts the time first and the source second, the other way round from
// _NET_ACTIVE_WINDOW.
void XWindows::close(unsigned long client) const {
    // At no particular time, from a pager.
    askWindowManager(state_->display.get(), root(), client, "_NET_CLOSE_WINDOW", CurrentTime, 2);
}

bool XWindows::windowManagerCaughtUp() const {
    Display* d = state_->display.get();
    // The window manager reads its requests in the order the server took
    // them: once it has answered this one, it has handled those before.
    const Window probe = XCreateSimpleWindow(d, root(), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(d, probe, PropertyChangeMask);
    askWindowManager(d, root(), probe, "_NET_REQUEST_FRAME_EXTENTS", 0, 0);
    const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
    // 20 s bound; polling in steps of 100 ms checks it again even when nothing comes.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool answered = false;
    while (!answered && std::chrono::steady_clock::now() < end) {
        if (XPending(d) == 0) {
            pollfd events{ConnectionNumber(d), POLLIN, 0};
            ::poll(&events, 1, 100);
            continue;
        }
        XEvent event;
        XNextEvent(d, &event);
        // Events other than the answer are dropped here; a late answer to serverAnswers() among
        // them is still counted.
        state_->isProbeAnswer(event);
        // Only the frame extents set on this call's own probe count, not on any other window.
        answered = event.type == PropertyNotify && event.xproperty.window == probe &&
                   event.xproperty.atom == extents;
    }
    // The probe goes whether or not an answer came, and the sync makes the server destroy it
    // before the call returns.
    XDestroyWindow(d, probe);
    XSync(d, False);
    return answered;
}

bool XWindows::serverAnswers(std::chrono::milliseconds bound) const {
    Display* d = state_->display.get();
    // A change of a property of its own, which the server reports back as
    // soon as it takes the request; Xlib sends it without waiting.
    const long value = static_cast<long>(++state_->asked);
    XChangeProperty(d, state_->probe, state_->probeProperty, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
    XFlush(d);
    const auto end = std::chrono::steady_clock::now() + bound;
    // Polls in steps of 10 ms so a short bound is not overshot by much.
    while (state_->heard < state_->asked && std::chrono::steady_clock::now() < end) {
        if (XPending(d) == 0) {
            pollfd events{ConnectionNumber(d), POLLIN, 0};
            ::poll(&events, 1, 10);
            continue;
        }
        XEvent event;
        XNextEvent(d, &event);
        state_->isProbeAnswer(event);
    }
    return state_->heard >= state_->asked;
}

void XWindows::reportGeometry(unsigned long client, const XRect& r) const {
    Display* d = state_->display.get();
    XEvent event{};
    event.xconfigure.type = ConfigureNotify;
    event.xconfigure.event = client;
    event.xconfigure.window = client;
    event.xconfigure.x = r.x;
    event.xconfigure.y = r.y;
    event.xconfigure.width = r.width;
    event.xconfigure.height = r.height;
    // XSendEvent marks it synthetic; it goes to the client itself, to whoever selected
    // StructureNotify on it.
    XSendEvent(d, client, False, StructureNotifyMask, &event);
    // Synced so the event has reached the server before the call returns.
    XSync(d, False);
}

struct TopLevelGeometries::State {
    Connection display{nullptr, XCloseDisplay};
    // Every geometry seen since open(), kept across calls to of().
    std::vector<std::pair<Window, XRect>> seen;
};

TopLevelGeometries::TopLevelGeometries(std::unique_ptr<State> state) : state_(std::move(state)) {}
TopLevelGeometries::~TopLevelGeometries() = default;

std::unique_ptr<TopLevelGeometries> TopLevelGeometries::open(const std::string& display) {
    auto state = std::make_unique<State>();
    state->display = connect(display);
    Display* d = state->display.get();
    if (!d)
        return nullptr;
    // SubstructureNotify on the root brings ConfigureNotify for each child of the root; the sync
    // has the selection in place before open() returns, so nothing configured after that is
    // missed.
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);
    return std::unique_ptr<TopLevelGeometries>(new TopLevelGeometries(std::move(state)));
}

std::vector<XRect> TopLevelGeometries::of(unsigned long window) {
    Display* d = state_->display.get();
    // What the server has sent so far.
    XSync(d, False);
    while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        // Other events (create, map, destroy) are dropped; only geometries are kept.
        if (event.type == ConfigureNotify) {
            const XConfigureEvent& c = event.xconfigure;
            state_->seen.emplace_back(c.window, XRect{c.x, c.y, c.width, c.height});
        }
    }
    std::vector<XRect> given;
    for (const auto& [w, r] : state_->seen) {
        if (w == window)
            given.push_back(r);
    }
    return given;
}

std::unique_ptr<ChildProcess> startOpenbox(const std::string& display, std::string* why) {
    if (findProgram("openbox").empty()) {
        if (why)
            *why = "openbox is not installed";
        return nullptr;
    }
    // A connection of its own for the wait, closed as the function returns.
    const Connection x = connect(display);
    if (!x) {
        if (why)
            *why = "cannot open display " + display;
        return nullptr;
    }
    auto wm = ChildProcess::start({"openbox"}, {"DISPLAY=" + display});
    // Openbox names its theme on the root window as its start ends, but may
    // still drop a window mapped just then, which then never shows: it takes
    // windows once it has taken a probe window. The probe's map is asked
    // again until it does (a second ask of a window it took does nothing).
    Display* d = x.get();
    const Window root = DefaultRootWindow(d);
    const Window probe = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
    const auto managed = [&] {
        const std::vector<long> clients = readProperty(d, root, "_NET_CLIENT_LIST");
        return std::find(clients.begin(), clients.end(), static_cast<long>(probe)) != clients.end();
    };
    const auto takes = [&] {
        XMapWindow(d, probe);
        XSync(d, False);
        return managed();
    };
    // Stops at the first step that fails: no process, no theme within 30 s, or the probe not taken
    // within 30 s.
    bool started =
        wm &&
        waitUntil([&] { return propertySet(d, root, "_OB_THEME"); }, std::chrono::seconds(30)) &&
        waitUntil(takes, std::chrono::seconds(30));
    // Gone again before the tests' windows come.
    XDestroyWindow(d, probe);
    XSync(d, False);
    // Waits until the probe has left the client list, so the window manager has handled its
    // destroy before the tests' windows come.
    started = started && waitUntil([&] { return !managed(); }, std::chrono::seconds(30));
    if (!started) {
        if (why)
            *why = "openbox did not start";
        return nullptr;
    }
    return wm;
}

struct BottomPanel::State {
    Connection display{nullptr, XCloseDisplay};
};

BottomPanel::BottomPanel(std::unique_ptr<State> state) : state_(std::move(state)) {}
BottomPanel::~BottomPanel() = default;

std::unique_ptr<BottomPanel> BottomPanel::open(const std::string& display, int height,
                                               std::string* why) {
    auto state = std::make_unique<State>();
    state->display = connect(display);
    Display* d = state->display.get();
    if (!d) {
        if (why)
            *why = "cannot open display " + display;
        return nullptr;
    }
    const Window root = DefaultRootWindow(d);
    const int width = DisplayWidth(d, DefaultScreen(d));
    const int screenHeight = DisplayHeight(d, DefaultScreen(d));
    // The work area before the panel, for telling a change the panel made from one already there.
    const std::vector<long> before = readProperty(d, root, "_NET_WORKAREA");
    const Window panel =
        XCreateSimpleWindow(d, root, 0, screenHeight - height, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 0, 0, 0x404040);
    const Atom dock = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(d, panel, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&dock), 1);
    // left, right, top, bottom, then the start and end of each edge's span.
    const long strut[12] = {0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, width - 1};
    XChangeProperty(d, panel, XInternAtom(d, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 12);
    XChangeProperty(d, panel, XInternAtom(d, "_NET_WM_STRUT", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 4);
    // It stands where it is put.
    XSizeHints hints{};
    hints.flags = USPosition | PPosition;
    hints.x = 0;
    hints.y = screenHeight - height;
    XSetWMNormalHints(d, panel, &hints);
    // The window manager says it keeps the panel free by a smaller work
    // area. One that has only just started may let the panel through
    // unmanaged: it is shown again until the window manager takes it.
    const auto keptFree = [&] {
        const std::vector<long> now = readProperty(d, root, "_NET_WORKAREA");
        // On a 768-row screen and a panel 40 high, this waits for a work area 728 high.
        return now.size() >= 4 && now != before && now[3] == screenHeight - height;
    };
    bool free = false;
    // At most ten tries of 3 s each; unmapping first makes each map a new one the window manager
    // may take.
    for (int attempt = 0; attempt < 10 && !free; ++attempt) {
        XUnmapWindow(d, panel);
        XMapWindow(d, panel);
        XFlush(d);
        free = waitUntil(keptFree, std::chrono::seconds(3));
    }
    if (!free) {
        if (why)
            *why = "the window manager did not keep the panel free";
        return nullptr;
    }
    // The State keeps the connection open, and with it the panel window it created.
    return std::unique_ptr<BottomPanel>(new BottomPanel(std::move(state)));
}

}  // namespace fennick::test
