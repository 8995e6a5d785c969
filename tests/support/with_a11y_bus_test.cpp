// Test programs run side by side under with-a11y-bus each have an
// accessibility bus of their own: one that ends never takes another's bus
// away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "child_process.h"

namespace fennick::test {
namespace {

// A program under with-a11y-bus that asks for the address of its
// accessibility bus, prints it, and stays; its temporary files in `folder`.
struct OnBuses {
    explicit OnBuses(const std::string& folder) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return;
        program = ChildProcess::start({WITH_A11Y_BUS, AT_SPI_BUS_LAUNCHER, "sh", "-c",
                                       "dbus-send --session --print-reply --dest=org.a11y.Bus "
                                       "/org/a11y/bus org.a11y.Bus.GetAddress && exec sleep 600"},
                                      {"TMPDIR=" + folder}, out[1]);
        close(out[1]);
        address = busAddress(out[0]);
        close(out[0]);
    }

    // Where the bus listens, from the reply `fd` gives ("unix:path=...",
    // without the bus's guid); empty when no reply comes within a minute.
    static std::string busAddress(int fd) {
        std::string reply;
        char c = 0;
        pollfd ready{fd, POLLIN, 0};
        while (poll(&ready, 1, 60000) == 1 && read(fd, &c, 1) == 1) {
            reply += c;
            const auto start = reply.find("string \"");
            if (start == std::string::npos)
                continue;
            const auto end = reply.find_first_of(",\"", start + 8);
            if (end != std::string::npos)
                return reply.substr(start + 8, end - start - 8);
        }
        return {};
    }

    std::unique_ptr<ChildProcess> program;
    std::string address;
};

TEST(WithA11yBus, ProgramsSideBySideHaveBusesOfTheirOwn) {
    if (access(AT_SPI_BUS_LAUNCHER, X_OK) != 0)
        GTEST_SKIP() << "no accessibility bus launcher (at-spi2-core)";
    std::string folder = (std::filesystem::temp_directory_path() / "buses.XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    {
        const OnBuses first(folder);
        const OnBuses second(folder);
        ASSERT_NE(first.address, "") << "the first program got no accessibility bus";
        ASSERT_NE(second.address, "") << "the second program got no accessibility bus";
        EXPECT_NE(first.address, second.address) << "both buses listen at " << first.address;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace fennick::test
