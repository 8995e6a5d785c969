// End to end: bytes written to a pseudo-terminal come out as key presses in
// a small X window of the test, in order, through the wedge's reader and the
// XTest keyboard.
#include <gtest/gtest.h>

#include "platform/pty.h"
#include "scanner_end.h"
#include "wedge.h"
#include "xkeys.h"
#include "xvfb.h"

using namespace std::chrono_literals;
using pelloran::Encoding;
using pelloran::test::sendFromScanner;

namespace {

TEST(WedgeOnX11, BytesFromAPortBecomeKeyPressesInTheFocusedWindow) {
    std::string why;
    if (!fennick::test::XvfbServer::installed())
        GTEST_SKIP() << "Xvfb is not installed";
    const auto xvfb = fennick::test::XvfbServer::start(&why);
    ASSERT_TRUE(xvfb) << why;
    auto window = fennick::test::KeyWindow::open(xvfb->display(), &why);
    ASSERT_TRUE(window) << why;
    auto keys = platform::makeXTestKeySink(xvfb->display().c_str(), &why);
    ASSERT_TRUE(keys) << why;

    platform::PtyPair pty;
    platform::VirtualClock clock;
    pelloran::Wedge wedge(
        *keys, clock,
        [&](const std::string& path, const std::optional<platform::SerialSettings>& s,
            platform::SerialAccess access) {
            return platform::openSerialPort(path, s, access, clock);
        },
        [&](int n) -> std::optional<std::string> {
            if (n != 1)
                return std::nullopt;
            return pty.slavePath();
        });
    ASSERT_TRUE(wedge.open(1, pelloran::LineSettings{})) << wedge.lastError();

    const struct {
        Encoding encoding;
        std::string bytes;
        std::u32string typed;
    } messages[] = {
        {Encoding::Ascii, "Scan 42-Ab!\r", U"Scan 42-Ab!\n"},
        {Encoding::Utf8, "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80\r",
         U"caf\u00E9 \u4E2D \U0001F600\n"},
        {Encoding::Big5, "\xA4\xA4\xA4\xE5 ok\r", U"\u4E2D\u6587 ok\n"},
    };
    std::u32string expected;
    for (const auto& m : messages) {
        wedge.options().encoding = static_cast<int>(m.encoding);
        expected += m.typed;
        sendFromScanner(pty, m.bytes);
        EXPECT_EQ(window->collect(expected.size(), 20s), expected);
    }
    wedge.closeAll();
}

}  // namespace
