// Starts the real Brindle program on a private Xvfb display and finds its
// main window by title; a mistake in the user's port map is reported on
// standard error at start. The window's class is the one its desktop entry
// names (StartupWMClass), so that an X11 desktop shows it with the entry's
// name and icon.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "user_config.h"
#include "xvfb.h"

namespace {

TEST(BrindleMainWindow, ShowsItsTitleOnAnXDisplayAndReportsPortMapProblems) {
    std::string why;
    if (!fennick::test::XvfbServer::installed())
        GTEST_SKIP() << "Xvfb is not installed";
    const auto xvfb = fennick::test::XvfbServer::start(&why);
    ASSERT_TRUE(xvfb) << why;

    const fennick::test::UserConfig config("COM1=/dev/ttyS0\nCOMX=/dev/ttyUSB0\n");
    auto brindle = fennick::test::startOnDisplay(BRINDLE_PROGRAM, xvfb->display(),
                                                 config.file("stderr.txt"), config.environment());
    ASSERT_TRUE(brindle.process) << "cannot start " << BRINDLE_PROGRAM;
    ASSERT_TRUE(brindle.waitForWindow(xvfb->display(), "Fennick"))
        << "no window titled Fennick appeared; its standard error:\n"
        << brindle.errors();
    std::ifstream entry(BRINDLE_DESKTOP_ENTRY);
    std::string line;
    std::string startupClass;
    while (std::getline(entry, line)) {
        if (line.rfind("StartupWMClass=", 0) == 0)
            startupClass = line.substr(line.find('=') + 1);
    }
    EXPECT_FALSE(startupClass.empty()) << BRINDLE_DESKTOP_ENTRY;
    // The main window, with its new document.
    ASSERT_TRUE(brindle.waitForWindow(xvfb->display(), "Sample1 - Fennick")) << brindle.errors();
    EXPECT_EQ(fennick::test::windowClass(xvfb->display(), "Sample1 - Fennick"), startupClass);
    const int status = brindle.process->terminate();
    EXPECT_TRUE(WIFSIGNALED(status) || WIFEXITED(status));

    EXPECT_NE(
        brindle.errors().find("brindle: " + config.portMap() + " line 2: not a port name: COMX\n"),
        std::string::npos)
        << brindle.errors();
}

}  // namespace
