#pragma once
// An SDK connection to the engine simulator served on a pseudo-terminal in
// real time, through the exported functions only; the machine settings come
// from a scratch folder.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "sim/engine_device.h"
#include "sim/pty_runner.h"
#include "talvane.h"

namespace talvane_test {

class PtyEngine : public ::testing::Test {
protected:
    void SetUp() override {
        settingsRoot =
            std::filesystem::temp_directory_path() / ("talvane-ini-" + std::to_string(::getpid()));
        std::filesystem::create_directories(settingsRoot / "VELMORA");
        ::setenv("XDG_CONFIG_DIRS", settingsRoot.c_str(), 1);
        writeSettings("");
    }
    void TearDown() override {
        kvxDisconnect();
        kvxSetAsyncMethods(0, 0, nullptr);
        runner.reset();
        std::filesystem::remove_all(settingsRoot);
        ::unsetenv("XDG_CONFIG_DIRS");
    }
    void writeSettings(const std::string& text) {
        std::ofstream(settingsRoot / "VELMORA" / "Talvane.ini") << text;
    }
    const std::string& path() const { return runner->path(); }
    uint32_t connect(SerialPortConfig* config = nullptr) {
        return kvxNamedConnect(path().c_str(), config);
    }
    void mark() { mark_ = engine.commands().size(); }
    // The frames the engine received since the mark.
    std::vector<std::string> frames() const {
        const auto all = engine.commands();
        return {all.begin() + static_cast<long>(std::min(mark_, all.size())), all.end()};
    }

    std::filesystem::path settingsRoot;
    sim::EngineDevice engine;
    std::unique_ptr<sim::PtyRunner> runner = std::make_unique<sim::PtyRunner>(engine);

private:
    std::size_t mark_ = 0;
};

}  // namespace talvane_test
