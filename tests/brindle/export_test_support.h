#pragma once
// An export bench: the command-line scanner simulator on COM1, virtual
// time, recorded messages and the command lists of a document.

#include <memory>
#include <string>
#include <vector>

#include "app/document_data.h"
#include "app/interaction.h"
#include "app/model_defaults.h"
#include "app/settings_fields.h"
#include "link/command_codes.h"
#include "link/command_lists.h"
#include "link/export_session.h"
#include "link/serial_port_library.h"
#include "link_test_support.h"
#include "sim/command_line_scanner.h"

namespace brindle::test {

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

// Runs an export the way the view does: the lists built from the document,
// the session built with the document or with its serial record by model.
inline ExportOutcome exportAsTheViewDoes(SerialPortLibrary& port, platform::Clock& clock,
                                         Interaction& ui, CommandLists& lists, DocumentData& doc) {
    BuildCommandLists(doc, lists);
    const ExportSession::Environment env{port, clock, ui, lists, exportTexts(), {}};
    if (exportRoute(doc.modelIndex).documentConstructor) {
        ExportSession session(env, &doc, "Scanner", doc.modelIndex);
        return session.OnExport();
    }
    ExportSession session(env, &doc.serialPortSettings, doc.modelIndex, "Scanner");
    return session.OnExport();
}

// A document of the model with its defaults and no group selected.
inline DocumentData modelDocument(int model) {
    DocumentData doc;
    doc.modelIndex = model;
    applyModelDefaults(doc);
    return doc;
}

// ---- documents for the transfer tests ----

inline std::int32_t& word(brindle::DocumentData& doc, brindle::RecordId record,
                          std::string_view field) {
    return brindle::wordAt(doc.records(), brindle::commandField(record, field));
}
inline std::string& text(brindle::DocumentData& doc, brindle::RecordId record,
                         std::string_view field) {
    return brindle::textAt(doc.records(), brindle::commandField(record, field));
}

inline std::vector<const brindle::CommandRow*> allRows() {
    std::vector<const brindle::CommandRow*> rows;
    for (const brindle::CommandRow& row : brindle::generalRows())
        rows.push_back(&row);
    for (const brindle::CommandRow& row : brindle::symbologyRows())
        rows.push_back(&row);
    return rows;
}

// The model's defaults, every group unselected, the port COM1 at 9600 8N1.
inline brindle::DocumentData baseDocument(int model) {
    brindle::DocumentData doc = modelDocument(model);
    for (const brindle::CommandRow* row : allRows())
        word(doc, row->record, row->flag) = 0;
    word(doc, brindle::RecordId::Strings, brindle::kStringGroupFlag) = 0;
    doc.dataRules.dataRulesEnable = 0;
    doc.serialPortSettings = {0, 7, 1, 0, 0, 0};
    return doc;
}

inline void select(brindle::DocumentData& doc, char group) {
    const brindle::CommandRow* row = brindle::findRow(group);
    word(doc, row->record, row->flag) = 1;
}

// The scanner's RS-232 row: flow control, baud index, parity, data bits and
// stop bits in the scanner's codes.
inline void setScannerLine(brindle::DocumentData& doc, int flow, int baudIndex, int parity,
                           int dataBits, int stopBits) {
    word(doc, brindle::RecordId::Rs232, "flowControl") = flow;
    word(doc, brindle::RecordId::Rs232, "baudRate") = baudIndex;
    word(doc, brindle::RecordId::Rs232, "parity") = parity;
    word(doc, brindle::RecordId::Rs232, "dataBits") = dataBits;
    word(doc, brindle::RecordId::Rs232, "stopBits") = stopBits;
}

// Every group of the model selected and every value it sends set to a value
// of its own; the scanner is told to go to 115200 bit/s, 7 data bits, odd
// parity, 2 stop bits.
inline brindle::DocumentData everyGroupDocument(int model) {
    brindle::DocumentData doc = baseDocument(model);
    int k = 0;
    const auto fill = [&](brindle::RecordId record, const brindle::CommandItem& item) {
        if (!item.models.contains(model) || item.form == brindle::ValueForm::Zeros)
            return;
        for (const std::string_view field : {item.field, item.field2}) {
            if (field.empty())
                continue;
            ++k;
            switch (item.form) {
                case brindle::ValueForm::Flag:
                case brindle::ValueForm::UpgradeFlag:
                    word(doc, record, field) = k % 2;
                    break;
                case brindle::ValueForm::Decimal2:
                    word(doc, record, field) = (k * 37) % 100;
                    break;
                case brindle::ValueForm::Digit:
                    word(doc, record, field) = k % 10;
                    break;
                case brindle::ValueForm::HexUpper:
                case brindle::ValueForm::HexLower:
                    word(doc, record, field) = (k * 53) % 256;
                    break;
                case brindle::ValueForm::CodeId:
                    text(doc, record, field) = k % 3 == 0 ? "\\x1D" : k % 3 == 1 ? "Q" : "z9";
                    break;
                default:
                    text(doc, record, field) = k % 2 ? "\\x0d" : "#";
                    break;
            }
        }
    };
    for (const brindle::CommandRow* row : allRows()) {
        word(doc, row->record, row->flag) = 1;
        for (const brindle::CommandItem& item : row->items)
            fill(row->record, item);
        for (const auto& companion : row->companions)
            fill(companion.record, companion.item);
    }
    for (const auto& supplement : brindle::supplementItems())
        fill(supplement.record, supplement.item);
    word(doc, brindle::RecordId::Strings, brindle::kStringGroupFlag) = 1;
    const char* const kTexts[] = {"PRE", "\\x0D\\x0A", "",   "post", "[1]",
                                  "",    "\\x1B%",     "G4", "CFG",  "GT"};
    int t = 0;
    for (const auto& item : brindle::stringItems()) {
        if (item.models.contains(model))
            text(doc, item.record, item.field) = kTexts[t++ % 10];
    }
    word(doc, brindle::RecordId::Interface, "interfaceSelection") = 1;
    setScannerLine(doc, 0, 9, 1, 1, 1);
    return doc;
}

// ---- what the roads showed ----

inline std::vector<int> progressOf(const RecordingInteraction& ui) {
    std::vector<int> positions;
    for (const auto& e : ui.events()) {
        if (e.kind == RecordingInteraction::Kind::Progress)
            positions.push_back(e.value);
    }
    return positions;
}

using Event = RecordingInteraction::Event;

inline Event errorBox(std::string text, std::string caption) {
    return {RecordingInteraction::Kind::Message, std::move(text), std::move(caption),
            brindle::MessageIcon::Error, 0};
}

inline const Event kCompleteBox{RecordingInteraction::Kind::Message, "Data export complete!!!",
                                "Fennick", brindle::MessageIcon::None, 0};

}  // namespace brindle::test
