// Engine upgrades through the exported functions: a crafted firmware file
// taken by the engine simulator over a pseudo-terminal, with progress; a
// cancelled upgrade; files that are not firmware; boot code without the
// machine setting that allows it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "rellith/imager.h"
#include "session.h"
#include "talvane_fixture.h"

using talvane_test::PtyEngine;

namespace {

std::string le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>(v >> (8 * i));
    return s;
}
std::string padded(const std::string& word) {
    return word + std::string(12 - word.size(), '\0');
}
// Code, the file mark and a one-byte table of device types (7), more code.
std::string firmwareFile(std::size_t codeBytes) {
    std::string code(codeBytes, '\0');
    for (std::size_t i = 0; i < codeBytes; ++i)
        code[i] = static_cast<char>(i * 31 + i / 97);
    return code.substr(0, codeBytes / 2) + padded("NORVIXAPP") + padded("DEVICETYPE") + le32(1) +
           std::string(1, '\x40') + code.substr(codeBytes / 2);
}

class Progress final : public rellith::MessageSink {
public:
    void postMessage(uint32_t message, uintptr_t, intptr_t) override {
        if (message == rellith::kMessageTransferProgress)
            ++progress;
    }
    void sendMessage(uint32_t message, uintptr_t w, intptr_t l) override {
        postMessage(message, w, l);
    }
    std::atomic<int> progress{0};
};

class Upgrade : public PtyEngine {
protected:
    void SetUp() override {
        PtyEngine::SetUp();
        ASSERT_EQ(connect(), 0u);
        file = settingsRoot / "firmware.bin";
    }
    void write(const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }
    std::filesystem::path file;
};

TEST_F(Upgrade, FirmwareGoesToTheEngineWithProgress) {
    const std::string image = firmwareFile(6000);
    write(image);
    Progress window;
    const uint32_t token = talvane::registerMessageSink(&window);
    uint32_t percent = 0;
    EXPECT_EQ(kvxUpgradeFirmware(file.c_str(), &percent, token), 0u);
    talvane::unregisterMessageSink(token);
    EXPECT_TRUE(engine.firmware() == image) << engine.firmware().size() << " bytes";
    EXPECT_EQ(percent, 100u);
    EXPECT_GT(window.progress.load(), 0);
    BeeperConfig beeper{sizeof beeper, 0x7, 0, 0, 0, 0};
    EXPECT_EQ(kvxReadConfigItem(1, KVX_ITEM_BEEPER, &beeper), 0u) << "still connected";
}

// The engine restarts at 115200 bit/s after a download, whatever rate the
// connection had; the SDK follows, so the next call is answered.
class UpgradeAtARate : public PtyEngine {};

TEST_F(UpgradeAtARate, TheNextCallIsAnswered) {
    const auto file = settingsRoot / "firmware.bin";
    const std::string image = firmwareFile(3000);
    std::ofstream(file, std::ios::binary) << image;
    for (const uint32_t rate : {4800u, 9600u, 115200u}) {
        SCOPED_TRACE(rate);
        ASSERT_TRUE(engine.setRate(rate));
        SerialPortConfig config{sizeof config, rate, 8, 'N', 1, 0};
        ASSERT_EQ(connect(&config), 0u);
        uint32_t percent = 0;
        EXPECT_EQ(kvxUpgradeFirmware(file.c_str(), &percent, 0), 0u);
        EXPECT_TRUE(engine.firmware() == image);
        EXPECT_EQ(percent, 100u);
        char reply[64] = {};
        uint32_t length = 0;
        EXPECT_EQ(kvxSendMessage("BEPLVL?", 7, 0, reply, sizeof reply, &length), 0u);
        EXPECT_EQ(std::string(reply, length).rfind("BEPLVL", 0), 0u) << std::string(reply, length);
        SerialPortConfig back{sizeof back, 0, 0, 0, 0, 0};
        EXPECT_EQ(kvxReadConfigItem(1, KVX_ITEM_SERIAL_PORT, &back), 0u);
        EXPECT_EQ(back.baudRate, 115200u);
        EXPECT_EQ(kvxDisconnect(), 0u);
    }
}

TEST_F(Upgrade, FilesThatAreNotFirmware) {
    EXPECT_EQ(kvxUpgradeFirmware((settingsRoot / "missing.bin").c_str(), nullptr, 0), 8u);
    write("");
    EXPECT_EQ(kvxUpgradeFirmware(file.c_str(), nullptr, 0), 8u);
    EXPECT_EQ(kvxUpgradeFirmware(nullptr, nullptr, 0), 15u);
    BeeperConfig beeper{sizeof beeper, 0x7, 0, 0, 0, 0};
    EXPECT_EQ(kvxReadConfigItem(1, KVX_ITEM_BEEPER, &beeper), 0u) << "the connection is usable";
    // Boot code needs "PowerUser".
    write(firmwareFile(100));
    EXPECT_EQ(kvxUpgradeBootCode(file.c_str(), nullptr, 0), 16u);
}

// Cancels the upgrade from its own progress report, so the cancel always
// lands in the middle of the transfer however fast or slow the machine is.
class CancelOnProgress final : public rellith::MessageSink {
public:
    void postMessage(uint32_t message, uintptr_t, intptr_t) override {
        if (message == rellith::kMessageTransferProgress && ++progress == 3)
            cancelResult = kvxCancelIo();
    }
    void sendMessage(uint32_t message, uintptr_t w, intptr_t l) override {
        postMessage(message, w, l);
    }
    std::atomic<int> progress{0};
    std::atomic<uint32_t> cancelResult{99};
};

TEST_F(Upgrade, CancelEndsAnUpgrade) {
    write(firmwareFile(60000));
    CancelOnProgress window;
    const uint32_t token = talvane::registerMessageSink(&window);
    uint32_t percent = 0;
    const uint32_t result = kvxUpgradeFirmware(file.c_str(), &percent, token);
    talvane::unregisterMessageSink(token);
    EXPECT_EQ(window.cancelResult.load(), 0u);
    EXPECT_TRUE(result == 19u || result == 4u) << result;
    EXPECT_LT(percent, 100u);
    EXPECT_TRUE(engine.firmware().empty()) << "nothing was taken";
}

}  // namespace
