// A host port that does not take the serial record's line (a word format
// it has not, as a pseudo-terminal has no parity): every RS-232 road that
// opens the port with the record says so and names the port and the line,
// where any other failure to open stays "Device not ready.".

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "export_test_support.h"
#include "link/export_session.h"
#include "link/import_session.h"
#include "link_test_support.h"
#include "sim/in_process_port.h"

namespace brindle {
namespace {

using Event = RecordingInteraction::Event;
using test::errorBox;

// Bench for one road: a virtual clock, a scripted device and simulated ports whose line check is
// passed in. Clock and device are declared before ports, so both already exist when ports is built
// from them.
struct RoadBench {
    explicit RoadBench(sim::InProcessPort::LineCheck refuses)
        : ports(clock, device, platform::SerialAccess::ReadWrite, std::move(refuses)) {}

    // Runs the export the way the view does, through the simulated port library, and returns only
    // its outcome.
    ExportOutcome exportDocument(DocumentData& doc) {
        return test::exportAsTheViewDoes(ports.library, clock, ui, lists, doc);
    }
    ImportOutcome importDocument(const DocumentData& doc) {
        // Builds an import session on the same library, clock and interaction, named "Scanner",
        // and keeps only the outcome of OnImport.
        ImportSession session({ports.library, clock, ui, importTexts(), {}, {}}, doc, "Scanner");
        return session.OnImport().outcome;
    }

    platform::VirtualClock clock;
    test::ScriptedDevice device;
    test::SimulatedPorts ports;
    RecordingInteraction ui;
    CommandLists lists;
};

TEST(PortRefusal, EveryRoadThatOpensThePortWithTheRecordNamesTheLineItRefused) {
    struct Road {
        const char* name;
        int model;
        bool exports;
        const char* caption;
    };
    const Road roads[] = {
        {"command-line export", 0, true, "Data Export"},
        {"parameter-image export", 13, true, "Data Export"},
        {"Lumivo cradle export", 17, true, "Data Import"},
        {"Moltena block export", 25, true, "Data Import"},
        {"command-line import", 0, false, "Data Import"},
        {"parameter-image import", 13, false, "Data Import"},
        {"Zentro cradle import", 19, false, "Data Import"},
        {"Moltena block import", 25, false, "Data Import"},
    };
    // The expected text names the port and the record's whole line, then the one part the device
    // does not take.
    const std::string refusal =
        "The port COM1 cannot be set to 4800 bit/s, 7 data bits, even parity, 1 stop bit: the "
        "device does not take 7 data bits.";
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // Each road runs twice. In one run the port's line check refuses the record's line. In the
        // other, opening throws a busy error, and that failure must still read only "Device not
        // ready.".
        for (const bool refused : {true, false}) {
            SCOPED_TRACE(refused ? "the port refuses the line" : "the port is in use");
            RoadBench bench(refused ? sim::InProcessPort::LineCheck(sim::eightBitsWithoutParityOnly)
                                    : [](const platform::SerialSettings&) -> std::string {
                throw platform::SerialError(EBUSY, "open sim:COM1: the port is in use");
            });
            DocumentData doc = test::everyGroupDocument(road.model);
            doc.serialPortSettings = {0, 6, 0, 1, 0, 0};  // 4800 bit/s, 7E1
            if (road.exports)
                EXPECT_EQ(bench.exportDocument(doc), ExportOutcome::Failed);
            else
                EXPECT_EQ(bench.importDocument(doc), ImportOutcome::Failed);
            // Exactly one error box is expected. Its caption depends on the road: the cradle and
            // block export roads expect "Data Import", not "Data Export".
            EXPECT_EQ(bench.ui.messages(),
                      (std::vector<Event>{
                          errorBox(refused ? refusal : "Device not ready.", road.caption)}));
            // In both runs nothing is sent to the device, and the port is left closed after the
            // failure.
            EXPECT_EQ(bench.device.received, "");
            EXPECT_FALSE(bench.ports.library.isOpen());
        }
    }
}

}  // namespace
}  // namespace brindle
