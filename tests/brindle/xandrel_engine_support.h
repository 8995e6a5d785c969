#pragma once
// The engine simulator on COM1 (a pseudo-terminal served in real time) for
// the real imager SDK, with the SDK's machine settings in a scratch folder.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "app/document_data.h"
#include "app/model_defaults.h"
#include "link/xandrel_tables.h"
#include "sim/engine_device.h"
#include "sim/pty_runner.h"
#include "talvane.h"

namespace brindle::test {

class EngineOnCom1 {
public:
    EngineOnCom1()
        : settingsRoot_(std::filesystem::temp_directory_path() /
                        ("brindle-xandrel-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(settingsRoot_ / "VELMORA");
        std::ofstream(settingsRoot_ / "VELMORA" / "Talvane.ini") << "";
        ::setenv("XDG_CONFIG_DIRS", settingsRoot_.c_str(), 1);
        ::setenv("FENNICK_PORTS", ("COM1=" + runner_->path()).c_str(), 1);
    }
    ~EngineOnCom1() {
        ::kvxDisconnect();
        runner_.reset();
        std::filesystem::remove_all(settingsRoot_);
        ::unsetenv("XDG_CONFIG_DIRS");
        ::unsetenv("FENNICK_PORTS");
    }
    EngineOnCom1(const EngineOnCom1&) = delete;
    EngineOnCom1& operator=(const EngineOnCom1&) = delete;

    // The engine knows every setting the roads send and ask but `unknown`;
    // the ones the simulator does not carry start at 0 (texts empty).
    void knowEverySetting(std::string_view unknown = {}) {
        for (const xandrel::MenuRow& row : xandrel::menuRows()) {
            for (const std::string_view tag : {row.tag, row.queryTag}) {
                if (tag != unknown && engine.value(std::string(tag)).empty())
                    engine.setValue(std::string(tag), row.form == xandrel::Form::Text ? "" : "0");
            }
        }
        for (const char* tag : {"PRECA2", "SUFCA2", "DFMCA3"})
            engine.setValue(tag, "");
    }

    sim::EngineDevice engine;

private:
    std::filesystem::path settingsRoot_;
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
