// The README's demo as written: the two simulator programs started without
// options, the example settings files, a fresh serial record (COM1 at 4800
// bit/s), Export, then (the Xandrel's Code 39 maximum length changed) Import:
// the import reads back what the export sent.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "app/settings_file.h"
#include "command_test_doc.h"
#include "export_test_support.h"
#include "link/import_session.h"
#include "link/talvane_sdk.h"
#include "link/xandrel_export.h"
#include "link/xandrel_import.h"
#include "link/xandrel_tables.h"
#include "sim_program.h"
#include "xandrel_engine_support.h"

namespace {

using namespace std::chrono_literals;
using brindle::DocumentData;
using brindle::ExportOutcome;
using brindle::ImportOutcome;

// The roads wait as long as a scanner at 4800 bit/s needs (the import of
// the command-line models about a minute); the simulator programs answer
// within milliseconds, so each wait here lasts at most a few hundredths of
// what it asks.
class ShortWaitClock final : public platform::Clock {
public:
    TimePoint now() const override { return platform::steadyClock().now(); }
    void sleep(Duration d) override { platform::steadyClock().sleep(std::min<Duration>(d, 150ms)); }
};

// An example file as Brindle opens it with a fresh profile's serial record.
DocumentData exampleFile(const std::string& name) {
    std::ifstream in(FENNICK_SOURCE_DIR "/examples/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    DocumentData doc;
    EXPECT_TRUE(brindle::readSettingsFile(bytes, doc).ok()) << name;
    doc.serialPortSettings = brindle::SerialPortSettings{};
    EXPECT_EQ(doc.serialPortSettings.baudCode, 6);  // 4800 bit/s
    return doc;
}

struct Demo {
    ShortWaitClock clock;
    brindle::RecordingInteraction ui;
    brindle::CommandLists lists;

    ExportOutcome exportDocument(brindle::SerialPortLibrary& port, DocumentData& doc,
                                 brindle::ImagerSdk* sdk = nullptr) {
        ui.clear();
        brindle::BuildCommandLists(doc, lists);
        const brindle::ExportSession::Environment environment{
            port, clock, ui, lists, brindle::exportTexts(), {}};
        const std::string name = doc.modelIndex == 10 ? "Xandrel" : "Ozzandel";
        brindle::ExportSession session =
            sdk ? brindle::ExportSession(environment, &doc, name, doc.modelIndex)
                : brindle::ExportSession(environment, &doc.serialPortSettings, doc.modelIndex,
                                         name);
        if (sdk)
            brindle::provideImagerSdkRoad(session, *sdk, log);
        const ExportOutcome outcome = session.OnExport();
        EXPECT_EQ(ui.messages().size(), 1u) << log.str();
        EXPECT_EQ(ui.messages().at(0).text, "Data export complete!!!");
        return outcome;
    }
    // The document after Import.
    DocumentData importInto(brindle::SerialPortLibrary& port, const DocumentData& doc,
                            brindle::ImagerSdk* sdk = nullptr) {
        ui.clear();
        const std::string name = doc.modelIndex == 10 ? "Xandrel" : "Ozzandel";
        brindle::ImportSession session(
            {port, clock, ui, brindle::importTexts(), {}, [name](int) { return name; }}, doc, name);
        if (sdk)
            brindle::provideImagerSdkRoad(session, *sdk, log);
        EXPECT_EQ(session.OnImport().outcome, ImportOutcome::Completed) << log.str();
        EXPECT_EQ(ui.messages().size(), 1u) << log.str();
        EXPECT_EQ(ui.messages().at(0).text, "Data import complete!!!");
        return session.imported();
    }

    std::ostringstream log;
};

TEST(ReadmeDemo, TheExampleFilesGoToTheSimulatorProgramsAndComeBack) {
    Demo demo;

    // The command-line scanner simulator, an Ozzandel scanner.
    std::string why;
    const auto scanner = fennick::test::SimProgram::start({COMMAND_LINE_SCANNER_SIM}, &why);
    ASSERT_TRUE(scanner) << why;
    brindle::test::PtyPorts ports{scanner->ptyPath()};
    DocumentData ozzandel = exampleFile("ozzandel-demo.kbf");
    EXPECT_EQ(ozzandel.modelIndex, 0);
    ASSERT_EQ(demo.exportDocument(ports.library, ozzandel), ExportOutcome::Completed);
    DocumentData back = demo.importInto(ports.library, ozzandel);
    // The import resets the document to the model's defaults and reads every
    // group: the flags that chose what the export sent are not the
    // scanner's, and come back as the reset leaves them.
    EXPECT_EQ(brindle::test::differingFields(back, ozzandel),
              "transmissionSettings.transmissionGroupFlag indicationSettings.indicationGroupFlag "
              "code39Settings.selected ");
    back.transmissionSettings.transmissionGroupFlag =
        ozzandel.transmissionSettings.transmissionGroupFlag;
    back.indicationSettings.indicationGroupFlag = ozzandel.indicationSettings.indicationGroupFlag;
    back.code39Settings.selected = ozzandel.code39Settings.selected;
    EXPECT_TRUE(back == ozzandel);

    // Ctrl+C: the simulator lists what it holds.
    const auto stopped = scanner->stop();
    EXPECT_TRUE(WIFEXITED(stopped.status));
    const std::string& dump = stopped.output;
    EXPECT_NE(dump.find("line 4800 8N1\n"), std::string::npos) << dump;
    // The indication group: item D, the beep loudness, is the file's 2 (a
    // new Ozzandel holds 7).
    const auto indication = dump.find("\n5#");
    ASSERT_NE(indication, std::string::npos) << dump;
    EXPECT_EQ(dump.substr(indication + 3 + 6, 2), "02") << dump;

    // The engine simulator, through the imager SDK on COM1.
    brindle::test::ScratchSdkSettings sdkSettings;
    const auto engine = fennick::test::SimProgram::start({ENGINE_SIM}, &why);
    ASSERT_TRUE(engine) << why;
    ::setenv("FENNICK_PORTS", ("COM1=" + engine->ptyPath()).c_str(), 1);
    brindle::TalvaneSdk sdk;
    DocumentData xandrel = exampleFile("xandrel-demo.kbf");
    EXPECT_EQ(xandrel.modelIndex, 10);
    // Every page ticked but OCR, the last of the 40 enable flags; the Code
    // 39 maximum length 30.
    for (int flag = 0; flag < 40; ++flag)
        EXPECT_EQ(xandrel.imagerOptions[static_cast<std::size_t>(flag)], flag < 39 ? 1 : 0) << flag;
    const std::size_t code39Max =
        (offsetof(SymbologyConfig, code39) + offsetof(SymbologyRecord, maxLength)) / 4;
    EXPECT_EQ(brindle::xandrel::itemRecord(xandrel, 5)[code39Max], 30);
    ASSERT_EQ(demo.exportDocument(ports.library, xandrel, &sdk), ExportOutcome::Completed);
    // The Code 39 maximum length changed on its page before the import,
    // which brings the engine's 30 back.
    DocumentData changed = xandrel;
    brindle::xandrel::itemRecord(changed, 5)[code39Max] = 20;
    DocumentData imported = demo.importInto(ports.library, changed, &sdk);
    EXPECT_EQ(brindle::xandrel::itemRecord(imported, 5)[code39Max], 30);
    ::unsetenv("FENNICK_PORTS");
    EXPECT_EQ(demo.log.str(), "");
    // The settings file keeps no size words of the symbology sub-records (a
    // document read from it holds 0 there); the SDK's read fills them in.
    const auto sizes = brindle::xandrel::itemRecord(xandrel, 5);
    for (const int sub : brindle::xandrel::importedSymbologySubRecords()) {
        const auto at = static_cast<std::size_t>(sub);
        EXPECT_EQ(sizes[at], 0);
        sizes[at] = brindle::xandrel::itemRecord(imported, 5)[at];
    }
    for (std::size_t w = 0; w < xandrel.imagerOptions.size(); ++w)
        EXPECT_EQ(imported.imagerOptions[w], xandrel.imagerOptions[w]) << "option word " << w;
    for (std::size_t w = 0; w < xandrel.imagerRegion.allItems.size(); ++w)
        EXPECT_EQ(imported.imagerRegion.allItems[w], xandrel.imagerRegion.allItems[w])
            << "all-items word " << w;
    EXPECT_TRUE(imported == xandrel);
}

}  // namespace
