#pragma once
// The engine simulator on COM1 (a pseudo-terminal served in real time) for
// the real imager SDK, with the SDK's machine settings in a scratch folder.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/document_data.h"
#include "app/model_defaults.h"
#include "link/talvane_sdk.h"
#include "sim/engine_device.h"
#include "sim/pty_runner.h"

namespace brindle::test {

// The imager SDK's machine settings in a scratch folder (an empty
// Talvane.ini), so that a test does not read the machine's.
class ScratchSdkSettings {
public:
    ScratchSdkSettings()
        : root_(std::filesystem::temp_directory_path() /
                ("brindle-xandrel-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(root_ / "VELMORA");
        std::ofstream(root_ / "VELMORA" / "Talvane.ini") << "";
        ::setenv("XDG_CONFIG_DIRS", root_.c_str(), 1);
    }
    ~ScratchSdkSettings() {
        std::filesystem::remove_all(root_);
        ::unsetenv("XDG_CONFIG_DIRS");
    }
    ScratchSdkSettings(const ScratchSdkSettings&) = delete;
    ScratchSdkSettings& operator=(const ScratchSdkSettings&) = delete;

private:
    std::filesystem::path root_;
};

class EngineOnCom1 {
public:
    EngineOnCom1() { ::setenv("FENNICK_PORTS", ("COM1=" + runner_->path()).c_str(), 1); }
    ~EngineOnCom1() {
        TalvaneSdk().kvxDisconnect();
        runner_.reset();
        ::unsetenv("FENNICK_PORTS");
    }
    EngineOnCom1(const EngineOnCom1&) = delete;
    EngineOnCom1& operator=(const EngineOnCom1&) = delete;

    sim::EngineDevice engine;
    // The pseudo-terminal COM1 names.
    const std::string& path() const { return runner_->path(); }

private:
    ScratchSdkSettings settings_;
    std::unique_ptr<sim::PtyRunner> runner_ = std::make_unique<sim::PtyRunner>(engine);
};

// A model-10 document whose host port runs at the engine's 115200.
inline DocumentData xandrelDocument() {
    DocumentData doc;
    doc.modelIndex = 10;
    applyModelDefaults(doc);
    doc.serialPortSettings.baudCode = 13;
    return doc;
}

}  // namespace brindle::test
