#include "xkeys.h"

#include "x_characters.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <poll.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace fennick::test {

struct KeyWindow::State {
    Display* display = nullptr;
    Window window = 0;
    std::u32string text;
};

namespace {

// Reads the next event; a key press adds its character to `text`.
void readEvent(Display* d, std::u32string& text) {
    XEvent event;
    XNextEvent(d, &event);
    if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
    } else if (event.type == KeyPress) {
        char buffer[32];
        KeySym keysym = NoSymbol;
        XLookupString(&event.xkey, buffer, sizeof buffer, &keysym, nullptr);
        if (const char32_t c = characterOfKeysym(keysym))
            text.push_back(c);
    }
}

}  // namespace

KeyWindow::KeyWindow(std::unique_ptr<State> state) : state_(std::move(state)) {}

KeyWindow::~KeyWindow() {
    XDestroyWindow(state_->display, state_->window);
    XCloseDisplay(state_->display);
}

std::unique_ptr<KeyWindow> KeyWindow::open(const std::string& display, std::string* why) {
    auto state = std::make_unique<State>();
    state->display = XOpenDisplay(display.c_str());
    if (!state->display) {
        if (why)
            *why = "cannot open display " + display;
        return nullptr;
    }
    Display* d = state->display;
    state->window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 200, 100, 0, 0, 0);
    XSelectInput(d, state->window, KeyPressMask | StructureNotifyMask | FocusChangeMask);
    XMapWindow(d, state->window);
    XEvent event;
    do {
        XNextEvent(d, &event);
    } while (event.type != MapNotify);
    XSetInputFocus(d, state->window, RevertToParent, CurrentTime);
    // Xlib reads the keyboard map lazily, at the first key it looks up, and
    // only then asks the server to be told of keymap changes; that request
    // waits in the output buffer until the next flush. A keycode the typing
    // side remaps before the server has it is never refreshed, and its key
    // reads as no symbol. So read the map now, and sync, so that the server
    // has the request before the first key comes.
    XKeysymToKeycode(d, XK_Return);
    XSync(d, False);
    return std::unique_ptr<KeyWindow>(new KeyWindow(std::move(state)));
}

std::u32string KeyWindow::collect(std::size_t count, std::chrono::milliseconds limit) {
    Display* d = state_->display;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (state_->text.size() < count && std::chrono::steady_clock::now() < end) {
        if (XPending(d) == 0) {
            // Until the server sends something or the limit passes.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd events{ConnectionNumber(d), POLLIN, 0};
            ::poll(&events, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
            continue;
        }
        readEvent(d, state_->text);
    }
    return state_->text;
}

unsigned long KeyWindow::window() const {
    return state_->window;
}

std::u32string KeyWindow::typed() {
    Display* d = state_->display;
    // The server answers the sync after it has sent every event before it.
    XSync(d, False);
    while (XPending(d) > 0)
        readEvent(d, state_->text);
    return state_->text;
}

struct KeyPresser::State {
    Display* display = nullptr;
};

KeyPresser::KeyPresser(std::unique_ptr<State> state) : state_(std::move(state)) {}

KeyPresser::~KeyPresser() {
    XCloseDisplay(state_->display);
}

std::unique_ptr<KeyPresser> KeyPresser::open(const std::string& display, std::string* why) {
    auto state = std::make_unique<State>();
    state->display = XOpenDisplay(display.c_str());
    if (!state->display) {
        if (why)
            *why = "cannot open display " + display;
        return nullptr;
    }
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(state->display, &event, &error, &major, &minor)) {
        XCloseDisplay(state->display);
        if (why)
            *why = "display " + display + " has no XTest extension";
        return nullptr;
    }
    return std::unique_ptr<KeyPresser>(new KeyPresser(std::move(state)));
}

unsigned int KeyPresser::keycode(unsigned long key) const {
    return XKeysymToKeycode(state_->display, key);
}

bool KeyPresser::press(unsigned long key, const std::vector<unsigned long>& modifiers) {
    Display* d = state_->display;
    std::vector<KeyCode> codes;
    for (const unsigned long keysym : modifiers)
        codes.push_back(XKeysymToKeycode(d, keysym));
    codes.push_back(XKeysymToKeycode(d, key));
    for (const KeyCode code : codes) {
        if (code == 0)
            return false;
    }
    for (const KeyCode code : codes)
        XTestFakeKeyEvent(d, code, True, CurrentTime);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
        XTestFakeKeyEvent(d, *it, False, CurrentTime);
    XSync(d, False);
    return true;
}

}  // namespace fennick::test
