// Starts the real Brindle program on a private Xvfb display and finds its
// main window by title.
#include <gtest/gtest.h>
// Xlib's macros (None, Bool, ...) clash with GoogleTest: include it after.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "xvfb.h"

#include <memory>
#include <string>
#include <vector>

namespace {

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

// Titles of every window under root, depth first.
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

TEST(BrindleMainWindow, ShowsItsTitleOnAnXDisplay) {
    std::string why;
    const auto xvfb = fennick::test::XvfbServer::start(&why);
    if (!xvfb)
        GTEST_SKIP() << why;

    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(xvfb->display().c_str()),
                                                              XCloseDisplay);
    ASSERT_TRUE(display) << "cannot open " << xvfb->display();

    auto brindle = fennick::test::ChildProcess::start(
        {BRINDLE_PROGRAM}, {"DISPLAY=" + xvfb->display(), "QT_QPA_PLATFORM=xcb"});
    ASSERT_TRUE(brindle) << "cannot start " << BRINDLE_PROGRAM;

    std::vector<std::string> titles;
    const bool found = fennick::test::waitUntil(
        [&] {
            titles.clear();
            collectTitles(display.get(), DefaultRootWindow(display.get()), titles);
            for (const auto& t : titles) {
                if (t == "Fennick")
                    return true;
            }
            return !brindle->running();
        },
        std::chrono::seconds(60));
    ASSERT_TRUE(brindle->running()) << "Brindle ended before showing its window";
    ASSERT_TRUE(found) << "no window titled Fennick appeared";

    const int status = brindle->terminate();
    EXPECT_TRUE(WIFSIGNALED(status) || WIFEXITED(status));
}

}  // namespace
