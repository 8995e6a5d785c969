#pragma once
// An export bench: the command-line scanner simulator on COM1, virtual
// time, recorded messages and the command lists of a document.

#include <memory>
#include <string>
#include <vector>

#include "app/document_data.h"
#include "app/interaction.h"
#include "app/model_defaults.h"
#include "link/command_lists.h"
#include "link/export_session.h"
#include "link/serial_port_library.h"
#include "link_test_support.h"
#include "sim/command_line_scanner.h"

namespace brindle::test {

// A serial-port library of real terminal ports whose COM1 is `path` (a
// pseudo-terminal of a simulator); no other port exists.
inline std::unique_ptr<SerialPortLibrary> libraryWithCom1(std::string path) {
    return std::make_unique<SerialPortLibrary>(
        [](const std::string& device, const std::optional<platform::SerialSettings>& settings,
           platform::SerialAccess access) {
            return platform::openSerialPort(device, settings, access);
        },
        [path = std::move(path)](int index) -> std::optional<std::string> {
            if (index == 0)
                return path;
            return std::nullopt;
        });
}

inline sim::CommandLineScanner::Options scannerAt(std::uint32_t rate,
                                                  const platform::Clock* clock) {
    sim::CommandLineScanner::Options options;
    options.line.baudRate = rate;
    options.clock = clock;
    return options;
}

struct ExportBench {
    explicit ExportBench(std::uint32_t scannerRate = 9600)
        : scanner(scannerAt(scannerRate, &clock)) {}

    ExportSession::Environment environment() {
        return {ports.library, clock, ui, lists, exportTexts(), {}};
    }

    // Builds the lists from the document and runs the export the way the
    // view does for a model built with the serial record.
    ExportOutcome exportDocument(DocumentData& doc) {
        BuildCommandLists(doc, lists);
        ExportSession session(environment(), &doc.serialPortSettings, doc.modelIndex, "Scanner");
        return session.OnExport();
    }

    std::int64_t elapsedMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.elapsed()).count();
    }

    // Arrival times (ms of virtual time) of the lines the scanner took.
    std::vector<std::int64_t> arrivalsMs() const {
        std::vector<std::int64_t> times;
        const auto origin = clock.now() - clock.elapsed();
        for (const auto& r : scanner.history()) {
            times.push_back(
                std::chrono::duration_cast<std::chrono::milliseconds>(r.at - origin).count());
        }
        return times;
    }

    // Every line of the lists in the order the road sends them.
    std::vector<std::string> linesOfLists() const {
        std::vector<std::string> lines;
        for (const CommandList* list :
             {&lists.GeneralCommandList, &lists.SymbologyCommandList, &lists.Barcode2DCommandList,
              &lists.Rs232CommandList, &lists.InterfaceCommandList}) {
            std::string_view text = list->text();
            while (!text.empty()) {
                const auto end = text.find('\r');
                if (end > 0)
                    lines.emplace_back(text.substr(0, end));
                if (end == std::string_view::npos)
                    break;
                text.remove_prefix(end + 1);
            }
        }
        return lines;
    }

    platform::VirtualClock clock;
    sim::CommandLineScanner scanner;
    SimulatedPorts ports{clock, scanner};
    RecordingInteraction ui;
    CommandLists lists;
};

// A document of the model with its defaults and no group selected.
inline DocumentData modelDocument(int model) {
    DocumentData doc;
    doc.modelIndex = model;
    applyModelDefaults(doc);
    return doc;
}

}  // namespace brindle::test
