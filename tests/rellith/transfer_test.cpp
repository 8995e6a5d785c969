// The driver's transfers against the engine simulator on virtual time:
// KModem sends, their progress and their cancel.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "engine_fixture.h"

using namespace rellith;
using namespace rellith_test;
using namespace std::chrono_literals;
using Mode = sim::EngineDevice::Mode;

namespace {

unsigned char kNewApp[] = "\x16N,NEWAPP\r";

TEST_F(EngineLink, EachTransferStartsWithTheCancelCleared) {
    driver->SetMessageHwnd(&window);
    open();
    engine.setMode(Mode::Silent);  // a receiver that never asks for data
    unsigned char data[100] = {};

    // A cancel made while nothing runs does not stop the next transfer: it
    // waits its 10 s for the receiver.
    driver->CancelCurrentIo();
    int64_t start = elapsedMs();
    EXPECT_EQ(driver->WriteDataXmodem(data, sizeof data, kNewApp, 0, 1, 1), 0);
    EXPECT_EQ(driver->GetLastError(), kErrorKmodemSendNoAnswer);
    EXPECT_GE(elapsedMs() - start, 10000);
    EXPECT_LT(elapsedMs() - start, 10500);
    EXPECT_NE(wire().find(std::string(reinterpret_cast<char*>(kNewApp))), std::string::npos)
        << "the start command went out";
    EXPECT_EQ(window.log().front(), (RecordingSink::Message{kMessageTransferProgress, 0, 0, false}))
        << "a transfer with progress starts with (0, 0)";

    // A cancel during a transfer stops it with the two-ESC abort.
    mark();
    clock.schedule(3s, [&] { driver->CancelCurrentIo(); });
    start = elapsedMs();
    EXPECT_EQ(driver->WriteDataXmodem(data, sizeof data, kNewApp, 0, 1, 1), 0);
    EXPECT_EQ(driver->GetLastError(), kErrorKmodemSendOther);
    EXPECT_GE(elapsedMs() - start, 3000);
    EXPECT_LT(elapsedMs() - start, 5000);
    EXPECT_EQ(wire().substr(wire().size() - 2), "\x1B\x1B");
    EXPECT_TRUE(driver->MayContinue(0, 0)) << "the cancel was used up";
}

}  // namespace
