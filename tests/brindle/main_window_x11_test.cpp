// Starts the real Brindle program on a private Xvfb display and finds its
// main window by title; a mistake in the user's port map is reported on
// standard error at start.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "xvfb.h"

namespace {

namespace fs = std::filesystem;

TEST(BrindleMainWindow, ShowsItsTitleOnAnXDisplayAndReportsPortMapProblems) {
    std::string why;
    const auto xvfb = fennick::test::XvfbServer::start(&why);
    if (!xvfb)
        GTEST_SKIP() << why;

    char tmpl[] = "/tmp/fennick-brindle-x11-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    fs::create_directories(dir / "config/OSTRAVEN SOFTWARE");
    const fs::path map = dir / "config/OSTRAVEN SOFTWARE/ports.conf";
    std::ofstream(map) << "COM1=/dev/ttyS0\nCOMX=/dev/ttyUSB0\n";
    const fs::path errors = dir / "stderr.txt";

    auto brindle = fennick::test::ChildProcess::start(
        {"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", BRINDLE_PROGRAM, errors.string()},
        {"DISPLAY=" + xvfb->display(), "QT_QPA_PLATFORM=xcb",
         "FENNICK_PORTS=", "XDG_CONFIG_HOME=" + (dir / "config").string()});
    ASSERT_TRUE(brindle) << "cannot start " << BRINDLE_PROGRAM;

    const bool found = fennick::test::waitUntil(
        [&] {
            for (const auto& t : fennick::test::windowTitles(xvfb->display())) {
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

    std::stringstream text;
    text << std::ifstream(errors).rdbuf();
    EXPECT_NE(text.str().find("brindle: " + map.string() + " line 2: not a port name: COMX\n"),
              std::string::npos)
        << text.str();
    fs::remove_all(dir);
}

}  // namespace
