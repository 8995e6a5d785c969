#pragma once
// The RS-232 roads of the Moltena (model 25), which keeps its settings as
// one 538-byte block.
//
// Export (reads take up to 5 bytes): ">#RP1", 200 ms, read, "OK" required
// (else ">!DP0" and "Device not ready."); the block as it stands in the
// document, 200 ms, read: nothing is "Device not ready.", a reply without
// "OK1" "Error Message"; both under the caption "Data Import" and IDCANCEL.
//
// Import, on the port the session opened from the document's record: the
// version check of the image models (">!VR", a reply of 17-36 bytes naming
// "Moltena"), then ">!DP", 2000 ms, and a read of 541 bytes: "OK" in the
// 3-byte header and the whole block behind it are required. Every failure
// shows "Device not ready." under "Data Import" and leaves the document as
// it was; the progress bar does not move.

#include <cstdint>
#include <string>

#include "app/document_data.h"
#include "app/interaction.h"
#include "app/model_set.h"
#include "link/export_road.h"
#include "link/import_session.h"
#include "link/serial_link.h"

namespace brindle {

class MoltenaExport {
public:
    MoltenaExport(SerialLink& link, Interaction& ui, const ExportTexts& texts)
        : link_(link), ui_(ui), texts_(texts) {}

    // Opens and closes the port with the document's serial record.
    ExportOutcome run(const DocumentData& document);

    static constexpr std::int64_t kReplyWaitMs = 200;

private:
    ExportOutcome fail();

    SerialLink& link_;
    Interaction& ui_;
    const ExportTexts& texts_;
    std::string reply_;
};

class MoltenaImport {
public:
    MoltenaImport(SerialLink& link, Interaction& ui, const ImportTexts& texts)
        : link_(link), ui_(ui), texts_(texts) {}

    // Runs the road on the open port into `work`. Closes the port.
    ImportResult run(DocumentData& work, const SerialPortSettings& record);

    static constexpr std::int64_t kDumpWaitMs = 2000;
    static constexpr std::size_t kVersionReplyMaxBytes = 36;

private:
    ImportResult fail();

    SerialLink& link_;
    Interaction& ui_;
    const ImportTexts& texts_;
    std::string reply_;
};

}  // namespace brindle
