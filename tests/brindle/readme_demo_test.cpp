// The README's demo as written: the two simulator programs started without
// options, copies of the example settings files in a folder of their own, a
// fresh serial record (COM1 at 4800 bit/s), Export, then (the Xandrel's Code
// 39 maximum length changed) Import: the import reads back what the export
// sent, and what is then saved goes where the README says.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <vector>

#include "app/document.h"
#include "app/settings_file.h"
#include "command_test_doc.h"
#include "export_test_support.h"
#include "link/import_session.h"
#include "link/serial_port_library.h"
#include "link/talvane_sdk.h"
#include "link/xandrel_export.h"
#include "link/xandrel_import.h"
#include "link/xandrel_tables.h"
#include "sim_program.h"
#include "talvane.h"
#include "xandrel_engine_support.h"

namespace {

using namespace std::chrono_literals;
using brindle::DocumentData;
using brindle::ExportOutcome;
using brindle::ImportOutcome;

// The roads wait as long as a scanner at 4800 bit/s needs (the import of
// the command-line models about a minute); the simulator programs answer
// within milliseconds. So a wait for an answer to what was written ends
// once the answer is there, and any other wait (a pause between lines, a
// wait of the imager SDK's road, whose library waits for the engine itself)
// passes at once, the clock moving on by the time asked.
class AnswerClock final : public platform::Clock {
public:
    TimePoint now() const override { return platform::steadyClock().now() + skipped_; }
    void sleep(Duration d) override {
        if (port_ == nullptr || !port_->awaiting || port_->inner->bytesAvailable() > 0 ||
            port_->inner->waitReadable(d) != platform::WaitResult::Readable) {
            skipped_ += d;
        }
    }

    // The port to the simulator: notes whether something written waits for
    // its answer.
    class Port final : public platform::SerialPort {
    public:
        Port(AnswerClock& clock, std::unique_ptr<platform::SerialPort> port)
            : inner(std::move(port)), clock_(clock) {
            clock_.port_ = this;
        }
        ~Port() override { clock_.port_ = nullptr; }
        const std::string& path() const override { return inner->path(); }
        platform::SerialAccess access() const override { return inner->access(); }
        platform::SerialSettings settings() const override { return inner->settings(); }
        void configure(const platform::SerialSettings& s) override { inner->configure(s); }
        std::size_t read(std::span<std::uint8_t> buffer) override {
            const std::size_t n = inner->read(buffer);
            awaiting = awaiting && n == 0;
            return n;
        }
        std::size_t bytesAvailable() override { return inner->bytesAvailable(); }
        platform::WaitResult waitReadable(Duration timeout) override {
            return inner->waitReadable(timeout);
        }
        void cancelWait() override { inner->cancelWait(); }
        void writeAll(std::span<const std::uint8_t> bytes, Duration timeout) override {
            inner->writeAll(bytes, timeout);
            awaiting = true;
        }
        void drain(Duration timeout) override { inner->drain(timeout); }
        void flush(platform::FlushDirection direction) override { inner->flush(direction); }
        void clearBreak() override { inner->clearBreak(); }
        std::optional<platform::ModemLines> modemLines() override { return inner->modemLines(); }
        bool setDtr(bool on) override { return inner->setDtr(on); }
        bool setRts(bool on) override { return inner->setRts(on); }
        int nativeHandle() const override { return inner->nativeHandle(); }

        std::unique_ptr<platform::SerialPort> inner;
        bool awaiting = false;

    private:
        AnswerClock& clock_;
    };

    // The serial-port library with port index 0 (COM1) the pseudo-terminal
    // at `path`, its port watched by this clock.
    brindle::SerialPortLibrary ports(std::string path) {
        return brindle::SerialPortLibrary(
            [this](const std::string& device,
                   const std::optional<platform::SerialSettings>& settings,
                   platform::SerialAccess access) -> std::unique_ptr<platform::SerialPort> {
                return std::make_unique<Port>(*this,
                                              platform::openSerialPort(device, settings, access));
            },
            [path = std::move(path)](int index) -> std::optional<std::string> {
                if (index == 0)
                    return path;
                return std::nullopt;
            });
    }

private:
    Duration skipped_{0};
    Port* port_ = nullptr;
};

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), {}};
}

// The demos' folder: "mkdir -p /tmp/fennick-demo && cp examples/*.kbf
// /tmp/fennick-demo/", in a scratch folder of this test.
class DemoFolder {
public:
    DemoFolder()
        : path_(std::filesystem::temp_directory_path() /
                ("fennick-demo-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path_);
        for (const auto& entry :
             std::filesystem::directory_iterator(FENNICK_SOURCE_DIR "/examples")) {
            if (entry.path().extension() == ".kbf")
                std::filesystem::copy_file(entry.path(), path_ / entry.path().filename());
        }
    }
    ~DemoFolder() { std::filesystem::remove_all(path_); }
    DemoFolder(const DemoFolder&) = delete;
    DemoFolder& operator=(const DemoFolder&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// A copy opened as Brindle opens it with a fresh profile's serial record.
void openCopy(brindle::CBrindleDoc& doc, const std::filesystem::path& path) {
    ASSERT_TRUE(doc.OnOpenDocument(path).ok()) << path;
    doc.serialPortSettings = brindle::SerialPortSettings{};
    EXPECT_EQ(doc.serialPortSettings.baudCode, 6);  // 4800 bit/s
}

struct Demo {
    AnswerClock clock;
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
    // Import into the document, as the Import dialog puts what was read into
    // it.
    void importInto(brindle::SerialPortLibrary& port, brindle::CBrindleDoc& doc,
                    brindle::ImagerSdk* sdk = nullptr) {
        ui.clear();
        const std::string name = doc.modelIndex == 10 ? "Xandrel" : "Ozzandel";
        brindle::ImportSession session(
            {port, clock, ui, brindle::importTexts(), {}, [name](int) { return name; }}, doc.data(),
            name);
        if (sdk)
            brindle::provideImagerSdkRoad(session, *sdk, log);
        const brindle::ImportResult result = session.OnImport();
        EXPECT_EQ(result.outcome, ImportOutcome::Completed) << log.str();
        EXPECT_EQ(ui.messages().size(), 1u) << log.str();
        EXPECT_EQ(ui.messages().at(0).text, "Data import complete!!!");
        brindle::applyImport(doc, session, result);
    }

    std::ostringstream log;
};

TEST(ReadmeDemo, TheExampleFilesGoToTheSimulatorProgramsAndComeBack) {
    Demo demo;

    // The command-line scanner simulator, an Ozzandel scanner.
    std::string why;
    const auto scanner = fennick::test::SimProgram::start({COMMAND_LINE_SCANNER_SIM}, &why);
    ASSERT_TRUE(scanner) << why;
    brindle::SerialPortLibrary ports = demo.clock.ports(scanner->ptyPath());
    const DemoFolder folder;
    const std::string ozzandelFile = fileBytes(folder / "ozzandel-demo.kbf");
    brindle::CBrindleDoc doc;
    openCopy(doc, folder / "ozzandel-demo.kbf");
    EXPECT_EQ(doc.modelIndex, 0);
    ASSERT_EQ(demo.exportDocument(ports, doc), ExportOutcome::Completed);
    const DocumentData ozzandel = doc.data();
    demo.importInto(ports, doc);
    // What was read is a new document, "Sample1", with no file: quitting
    // asks to save it, and Save As has no folder of its own to open in (so
    // it opens in the folder Brindle runs in). The file stays as it was.
    EXPECT_EQ(doc.GetTitle(), "Sample1");
    EXPECT_TRUE(doc.GetPathName().empty());
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(fileBytes(folder / "ozzandel-demo.kbf"), ozzandelFile);
    // Saved under the name the README gives, it is kept with the copies.
    ASSERT_TRUE(doc.OnSaveDocument(folder / "Sample1.kbf").ok());
    brindle::CBrindleDoc saved;
    openCopy(saved, folder / "Sample1.kbf");
    DocumentData back = saved.data();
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
    brindle::CBrindleDoc xandrelDoc;
    openCopy(xandrelDoc, folder / "xandrel-demo.kbf");
    EXPECT_EQ(xandrelDoc.modelIndex, 10);
    // Every page ticked but OCR, the last of the 40 enable flags; the Code
    // 39 maximum length 30.
    for (int flag = 0; flag < 40; ++flag) {
        EXPECT_EQ(xandrelDoc.imagerOptions[static_cast<std::size_t>(flag)], flag < 39 ? 1 : 0)
            << flag;
    }
    const std::size_t code39Max =
        (offsetof(SymbologyConfig, code39) + offsetof(SymbologyRecord, maxLength)) / 4;
    EXPECT_EQ(brindle::xandrel::itemRecord(xandrelDoc, 5)[code39Max], 30);
    ASSERT_EQ(demo.exportDocument(ports, xandrelDoc, &sdk), ExportOutcome::Completed);
    DocumentData xandrel = xandrelDoc.data();
    // The Code 39 maximum length changed on its page before the import
    // (and not saved), which brings the engine's 30 back.
    const std::string xandrelFile = fileBytes(folder / "xandrel-demo.kbf");
    brindle::xandrel::itemRecord(xandrelDoc, 5)[code39Max] = 20;
    xandrelDoc.SetModifiedFlag(true);
    demo.importInto(ports, xandrelDoc, &sdk);
    EXPECT_EQ(brindle::xandrel::itemRecord(xandrelDoc, 5)[code39Max], 30);
    ::unsetenv("FENNICK_PORTS");
    EXPECT_EQ(demo.log.str(), "");
    // What was read keeps the copy's name and is to be saved: quitting asks
    // "Save changes to xandrel-demo.kbf?", and Yes writes it over the copy.
    EXPECT_EQ(xandrelDoc.GetTitle(), "xandrel-demo.kbf");
    EXPECT_EQ(xandrelDoc.GetPathName(), folder / "xandrel-demo.kbf");
    EXPECT_TRUE(xandrelDoc.IsModified());
    EXPECT_EQ(fileBytes(folder / "xandrel-demo.kbf"), xandrelFile);
    DocumentData imported = xandrelDoc.data();
    // The settings file keeps no size words of the symbology sub-records (a
    // document read from it holds 0 there); the SDK's read fills them in.
    const auto sizes = brindle::xandrel::itemRecord(xandrel, 5);
    for (const int sub : brindle::xandrel::importedSymbologySubRecords()) {
        const auto at = static_cast<std::size_t>(sub);
        EXPECT_EQ(sizes[at], 0);
        sizes[at] = brindle::xandrel::itemRecord(imported, 5)[at];
    }
    // The file's OCR texts hold the quotes the OCR page puts around them;
    // the SDK sends them between quotes of its own, which the engine does
    // not keep.
    char* ocr = reinterpret_cast<char*>(sizes.data() + brindle::xandrel::ocrSubRecord());
    for (const auto& [offset, width] :
         {std::pair{offsetof(OcrRecord, templateText), sizeof(OcrRecord::templateText)},
          std::pair{offsetof(OcrRecord, groupG), sizeof(OcrRecord::groupG)},
          std::pair{offsetof(OcrRecord, groupH), sizeof(OcrRecord::groupH)},
          std::pair{offsetof(OcrRecord, checkChars), sizeof(OcrRecord::checkChars)}}) {
        std::string text(ocr + offset, strnlen(ocr + offset, width));
        std::erase(text, '"');
        std::fill_n(ocr + offset, width, '\0');
        std::copy(text.begin(), text.end(), ocr + offset);
    }
    for (std::size_t w = 0; w < xandrel.imagerOptions.size(); ++w)
        EXPECT_EQ(imported.imagerOptions[w], xandrel.imagerOptions[w]) << "option word " << w;
    for (std::size_t w = 0; w < xandrel.imagerRegion.allItems.size(); ++w)
        EXPECT_EQ(imported.imagerRegion.allItems[w], xandrel.imagerRegion.allItems[w])
            << "all-items word " << w;
    EXPECT_TRUE(imported == xandrel);
}

}  // namespace
