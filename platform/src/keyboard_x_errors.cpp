#include "keyboard_x_errors.h"

#include <cstdio>
#include <map>
#include <mutex>

// Xlib's default handlers, told apart from a program's (last: its macros
// clash with the standard library's).
#include <X11/Xlibint.h>

namespace platform::x11 {

namespace {

// What is known of a watched connection.
struct Record {
    std::uint64_t errors = 0;
    XRefusal last;
    std::string lastText;  // the last error's text, read as it came
    bool lost = false;
    // Major opcodes of the extensions whose requests the keyboard makes.
    int xkb = -1;
    int xtest = -1;
};

// The watched connections and the handlers ours took over. The handlers run
// inside Xlib: they only note what happened (no request is made there).
struct Watch {
    std::mutex mutex;
    std::map<Display*, Record> records;
    XErrorHandler previous = nullptr;      // null: Xlib's default, which ends the program
    XIOErrorHandler previousIO = nullptr;  // never null once installed
};

Watch& watch() {
    // Never destroyed: a toolkit may end the program with exit() while a
    // thread of it is still inside Xlib, and its handlers still use this.
    static Watch* const w = new Watch;
    return *w;
}

// Set on a thread while a handler of ours has passed an error of another
// connection on to the handler it replaced. Two handlers that each pass on
// what is not theirs to the one they replaced (ours put back in front of
// one that took ours as its own previous, in whatever order they came)
// would call each other without end: the error that comes back to ours
// while it is passing it on is ended here.
thread_local bool passingError = false;
thread_local bool passingIOError = false;

int onError(Display* display, XErrorEvent* event);
int onIOError(Display* display);

// The text of an error as Xlib's default handler writes it, without the
// request's name.
std::string errorText(Display* display, int code) {
    char text[256] = {};
    XGetErrorText(display, code, text, sizeof text);
    return text;
}

int onError(Display* display, XErrorEvent* event) {
    // Read here, where Xlib lets a handler read it: the connection may be
    // lost by the time the error is told, and is then never used again.
    const std::string text = errorText(display, event->error_code);
    XErrorHandler previous = nullptr;
    {
        Watch& w = watch();
        const std::lock_guard lock(w.mutex);
        if (const auto it = w.records.find(display); it != w.records.end()) {
            ++it->second.errors;
            it->second.last = {event->error_code, event->request_code, event->minor_code};
            it->second.lastText = text;
            return 0;
        }
        previous = passingError ? nullptr : w.previous;
    }
    // Another connection's: as its owner had it, but never an end of the
    // program.
    if (previous != nullptr) {
        passingError = true;
        const int result = previous(display, event);
        passingError = false;
        return result;
    }
    std::fprintf(stderr, "X error on display %s: %s, request %d.%d\n", DisplayString(display),
                 text.c_str(), event->request_code, event->minor_code);
    return 0;
}

int onIOError(Display* display) {
    XIOErrorHandler previous = nullptr;
    {
        Watch& w = watch();
        const std::lock_guard lock(w.mutex);
        if (const auto it = w.records.find(display); it != w.records.end()) {
            it->second.lost = true;
            return 0;
        }
        previous = passingIOError ? nullptr : w.previousIO;
    }
    if (previous == nullptr)
        return 0;
    passingIOError = true;
    const int result = previous(display);
    passingIOError = false;
    return result;
}

// Called by Xlib after the broken-connection handler: returning, rather
// than ending the program, leaves the connection broken, and every later
// call on it fails at once.
void onIOErrorExit(Display*, void*) {}

// Makes ours the process's handlers; the ones they replace take the errors
// of connections that are not watched. Under the watch's lock.
void installHandlers(Watch& w) {
    const XErrorHandler current = XSetErrorHandler(onError);
    if (current != onError)
        w.previous = current == _XDefaultError ? nullptr : current;
    const XIOErrorHandler currentIO = XSetIOErrorHandler(onIOError);
    if (currentIO != onIOError)
        w.previousIO = currentIO;
}

const char* xkbRequestName(int minor) {
    switch (minor) {
        case 1:
            return "SelectEvents";
        case 4:
            return "GetState";
        case 5:
            return "LatchLockState";
        case 8:
            return "GetMap";
        case 9:
            return "SetMap";
        default:
            return nullptr;
    }
}

const char* coreRequestName(int major) {
    switch (major) {
        case 36:
            return "GrabServer";
        case 37:
            return "UngrabServer";
        case 43:
            return "GetInputFocus";
        case 100:
            return "ChangeKeyboardMapping";
        default:
            return nullptr;
    }
}

std::string requestName(const Record& record) {
    const int major = record.last.requestCode;
    const int minor = record.last.minorCode;
    std::string name;
    if (major == record.xkb) {
        const char* known = xkbRequestName(minor);
        name = std::string("XKEYBOARD ") + (known ? known : std::to_string(minor).c_str());
    } else if (major == record.xtest) {
        name = "XTEST " + std::to_string(minor);
    } else if (const char* known = coreRequestName(major)) {
        name = known;
    } else {
        name = std::to_string(major) + "." + std::to_string(minor);
    }
    return name;
}

}  // namespace

WatchedConnection::WatchedConnection(Display* display) : display_(display) {
    Watch& w = watch();
    {
        const std::lock_guard lock(w.mutex);
        installHandlers(w);
        w.records[display_] = Record{};
    }
    // Xlib's per-connection end of a broken connection, which would end the
    // program after the handler.
    XSetIOErrorExitHandler(display_, onIOErrorExit, nullptr);
    int opcode = 0;
    int event = 0;
    int error = 0;
    Record names;
    if (XQueryExtension(display_, "XKEYBOARD", &opcode, &event, &error))
        names.xkb = opcode;
    // A connection lost on the way is not asked again.
    if (!lost() && XQueryExtension(display_, "XTEST", &opcode, &event, &error))
        names.xtest = opcode;
    const std::lock_guard lock(w.mutex);
    w.records[display_].xkb = names.xkb;
    w.records[display_].xtest = names.xtest;
}

WatchedConnection::~WatchedConnection() {
    Watch& w = watch();
    const std::lock_guard lock(w.mutex);
    w.records.erase(display_);
}

std::uint64_t WatchedConnection::errors() const {
    Watch& w = watch();
    const std::lock_guard lock(w.mutex);
    // A handler someone set since (a toolkit opening a connection of its
    // own) would take this connection's errors: ours is put back.
    installHandlers(w);
    return w.records.at(display_).errors;
}

std::string WatchedConnection::lastError() const {
    Record record;
    {
        Watch& w = watch();
        const std::lock_guard lock(w.mutex);
        record = w.records.at(display_);
    }
    if (record.errors == 0)
        return {};
    return record.lastText + " for request " + requestName(record);
}

bool WatchedConnection::lost() const {
    Watch& w = watch();
    const std::lock_guard lock(w.mutex);
    return w.records.at(display_).lost;
}

}  // namespace platform::x11
