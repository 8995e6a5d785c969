// The README's export demo as written: the command-line-scanner-sim program
// started without options, the example settings file, a fresh serial record
// (COM1 at 4800 bit/s), Export.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "app/settings_file.h"
#include "export_test_support.h"
#include "sim_program.h"

namespace {

TEST(ReadmeDemo, TheExampleFileExportsToTheSimulatorProgram) {
    std::ifstream in(FENNICK_SOURCE_DIR "/examples/ozzandel-demo.kbf", std::ios::binary);
    ASSERT_TRUE(in);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    brindle::DocumentData doc;
    ASSERT_TRUE(brindle::readSettingsFile(bytes, doc).ok());
    EXPECT_EQ(doc.modelIndex, 0);
    doc.serialPortSettings = brindle::SerialPortSettings{};  // a fresh profile's record
    ASSERT_EQ(doc.serialPortSettings.baudCode, 6);           // 4800 bit/s

    std::string why;
    const auto program = fennick::test::SimProgram::start({COMMAND_LINE_SCANNER_SIM}, &why);
    ASSERT_TRUE(program) << why;
    brindle::test::PtyPorts ports{program->ptyPath()};
    brindle::RecordingInteraction ui;
    brindle::CommandLists lists;
    brindle::BuildCommandLists(doc, lists);
    brindle::ExportSession session(
        {ports.library, platform::steadyClock(), ui, lists, brindle::exportTexts(), {}},
        &doc.serialPortSettings, 0, "Ozzandel");
    EXPECT_EQ(session.OnExport(), brindle::ExportOutcome::Completed);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Data export complete!!!");

    // Ctrl+C: the simulator lists what it received.
    const auto stopped = program->stop();
    EXPECT_TRUE(WIFEXITED(stopped.status));
    const std::string& dump = stopped.output;
    EXPECT_NE(dump.find("line 4800 8N1\n"), std::string::npos) << dump;
    // The indication group arrived: item D, the beep loudness, is 2 (a
    // scanner that heard nothing lists 00).
    const auto indication = dump.find("\n5#");
    ASSERT_NE(indication, std::string::npos) << dump;
    EXPECT_EQ(dump.substr(indication + 3 + 6, 2), "02") << dump;
}

}  // namespace
