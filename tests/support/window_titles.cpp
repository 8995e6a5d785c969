// Window titles on an X display, for tests that look for a program's window.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "xvfb.h"

namespace fennick::test {

namespace {

// Prefers _NET_WM_NAME read as UTF8_STRING (up to 1024 32-bit units), falling back to WM_NAME
// through XFetchName when that property is absent or empty; empty when neither is set.
std::string windowTitle(Display* display, Window window) {
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        if (!title.empty())
            return title;
    }
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

// Titles are collected depth-first, each window before its children; a window whose tree cannot be
// queried keeps its own title but adds none below it.
void collectTitles(Display* display, Window window, std::vector<std::string>& titles) {
    const std::string title = windowTitle(display, window);
    if (!title.empty())
        titles.push_back(title);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return;
    for (unsigned int i = 0; i < count; ++i)
        collectTitles(display, children[i], titles);
    if (children)
        XFree(children);
}

}  // namespace

// Each call opens its own connection, which the deleter closes on return; an unreachable display
// gives an empty list, not an error.
std::vector<std::string> windowTitles(const std::string& display) {
    const std::unique_ptr<Display, int (*)(Display*)> connection(XOpenDisplay(display.c_str()),
                                                                 XCloseDisplay);
    std::vector<std::string> titles;
    if (connection)
        collectTitles(connection.get(), DefaultRootWindow(connection.get()), titles);
    return titles;
}

// Gives the res_class of the first window, in depth-first order, whose title equals `title`; empty
// when none matches or the display cannot be opened.
std::string windowClass(const std::string& display, const std::string& title) {
    const std::unique_ptr<Display, int (*)(Display*)> connection(XOpenDisplay(display.c_str()),
                                                                 XCloseDisplay);
    if (!connection)
        return {};
    std::string found;
    // A std::function is used so that the lambda can call itself; the walk goes on through the
    // whole tree, but found.empty() keeps the first match.
    const std::function<void(Window)> visit = [&](Window window) {
        XClassHint hint{};
        if (found.empty() && windowTitle(connection.get(), window) == title &&
            XGetClassHint(connection.get(), window, &hint)) {
            found = hint.res_class ? hint.res_class : "";
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(connection.get(), window, &root, &parent, &children, &count))
            return;
        for (unsigned int i = 0; i < count; ++i)
            visit(children[i]);
        if (children)
            XFree(children);
    };
    visit(DefaultRootWindow(connection.get()));
    return found;
}

bool ProgramOnDisplay::waitForWindow(const std::string& display, const std::string& title) const {
    if (!process)
        return false;
    bool shown = false;
    waitUntil(
        [&] {
            for (const std::string& t : windowTitles(display))
                shown = shown || t == title;
            return shown || !process->running();
        },
        std::chrono::seconds(60));
    // A program that showed the window but has since exited still fails.
    return shown && process->running();
}

std::string ProgramOnDisplay::errors() const {
    std::stringstream text;
    text << std::ifstream(stderrFile).rdbuf();
    return text.str();
}

ProgramOnDisplay startOnDisplay(const std::string& program, const std::string& display,
                                const std::string& stderrFile, std::vector<std::string> env) {
    env.push_back("DISPLAY=" + display);
    env.push_back("QT_QPA_PLATFORM=xcb");
    // The shell redirects the program's stderr into stderrFile and then execs, so the child
    // becomes the program itself; the paths arrive as $0 and $1, so they need no quoting.
    return {
        ChildProcess::start({"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", program, stderrFile}, env),
        stderrFile};
}

}  // namespace fennick::test
