#pragma once
// The RS-232 roads of the models that keep raw blocks: the Lumivo (model
// 17) and Zentro (19) through their cradle, and the Moltena (25).
//
// Lumivo and Zentro keep two blocks: the SSI value block, carried as SSI
// parameter packets while the cradle passes them through to the imager,
// and a raw model block (226 or 214 bytes) that the cradle takes itself.
//
// Export (every read takes up to 5 bytes and must hold "OK"):
//   ">#RP1" (pass-through), 800 ms, read; the SSI value block
//   (ExportSsiSettingsSerial); close the port; 1000 ms; open it again;
//   800 ms; ">!DP0" (pass-through off), 2800 ms, read; Zentro: 1500 ms;
//   ">#RP2", 800 ms (Lumivo) or 500 ms (Zentro), read; the model block and,
//   as a write of its own, its check byte (block + check byte sum to 0
//   modulo 256); 800 ms, read. Nothing in the document changes. Once the
//   cradle has confirmed the block it uses the block's line (its flow
//   control, baud rate and frame code): newLine() tells it, so that the
//   serial record can follow.
//   Failures show "Device not ready." under "Data Import" (a refused ">#RP1"
//   is followed by ">!DP0" first); SSI packets never acknowledged show
//   "Package Error!". Each ends the dialog with IDCANCEL.
//
// Import, on the port the session opened from the document's record:
//   ">!DP1" (pass-through), 2000 ms, read, "OK" required; close and open
//   the port again; progress 0; 800 ms; the SSI value block
//   (ImportSsiSettingsSerial; a failure still sends ">!DP0"); progress 20;
//   ">!DP0"; progress 30; 500 ms more below baud code 6; 4800 ms; read,
//   "OK" required; progress 50; 500 ms; ">!DP2"; 500 ms more at baud codes
//   up to 6; 800 ms (Lumivo) or 1000 ms (Zentro); read the block reply
//   (3 bytes, then the block), which must hold the whole block; 100 ms or
//   200 ms; copy the block. Every failure shows "Device not ready." under
//   "Data Import" and leaves the document as it was.
//
// Every wait after a write counts from the moment its last byte has left
// the port: the Moltena's block takes 560 ms at 9600 bit/s, longer than the
// 200 ms its answer is waited for.
//
// The Moltena keeps one 538-byte block.
// Export (reads take up to 5 bytes): ">#RP1", 200 ms, read, "OK" required
//   (else ">!DP0" and "Device not ready."); the block as it stands in the
//   document, 200 ms, read: nothing is "Device not ready.", a reply without
//   "OK1" "Error Message"; both under the caption "Data Import" and
//   IDCANCEL. A block confirmed with "OK1" moves the Moltena to its line,
//   as newLine() tells.
// Import, on the port the session opened: the version check of the image
//   models (">!VR", a reply of 17-36 bytes naming "Moltena"), then ">!DP",
//   2000 ms, and a read of 541 bytes: "OK" in the 3-byte header and the
//   whole block behind it are required. Every failure shows "Device not
//   ready." under "Data Import" and leaves the document as it was; the
//   progress bar does not move.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/document_data.h"
#include "app/interaction.h"
#include "link/command_line_export.h"
#include "link/export_road.h"
#include "link/import_session.h"
#include "link/serial_link.h"

namespace brindle {

// How the two cradle models differ.
struct CradleModel {
    int model;
    std::size_t blockSize;
    std::int64_t pauseBeforeBlockCommandMs;  // export, before ">#RP2"
    std::int64_t blockCommandWaitMs;         // export, after ">#RP2"
    std::int64_t dumpBlockWaitMs;            // import, after ">!DP2"
    int dumpBlockMaxBytes;                   // import, the block reply's read
    std::int64_t afterBlockReadMs;           // import, after that read
};

// The cradle model of ModelIndex 17 or 19; null for any other.
const CradleModel* cradleModel(int model);

// The check byte sent behind a model block: the two's complement of the
// 8-bit sum of its bytes.
std::uint8_t cradleCheckByte(std::span<const std::uint8_t> block);

// The model block of a document (the model's default block when the
// document has none yet); empty for a model without one.
std::span<const std::uint8_t> documentModelBlock(const DocumentData& document);

// The line a scanner of `model` (17, 19 or 25) uses once it holds `block`:
// the flow control, baud index and frame code at their places (Lumivo
// bytes 218, 220, 221; Zentro and Moltena 29, 31, 32), taken as
// scannerLineOfCodes takes them, the frame code split as the pages split it
// (frameParts, pages/block_binding.h). nullopt for another model, a block too
// short, a frame code outside 0-8 or codes scannerLineOfCodes refuses.
std::optional<ScannerLineSettings> lineOfModelBlock(int model, std::span<const std::uint8_t> block);

inline constexpr int kCradleReplyBytes = 5;

// Writes `command` from a line without stale bytes, sleeps `waitMs` and
// reads up to `maxBytes` into an emptied `reply`. False when the write
// failed.
bool cradleCommand(SerialLink& link, std::string_view command, std::int64_t waitMs,
                   std::string& reply, int maxBytes = kCradleReplyBytes);

inline constexpr std::string_view kPassThroughOn = ">#RP1\r";
inline constexpr std::string_view kPassThroughOff = ">!DP0\r";
inline constexpr std::string_view kModelBlockWrite = ">#RP2\r";
inline constexpr std::string_view kImportPassThroughOn = ">!DP1\r";
inline constexpr std::string_view kModelBlockDump = ">!DP2\r";
// The block replies begin with 3 bytes before the block.
inline constexpr std::size_t kBlockReplyHeader = 3;

class CradleExport {
public:
    // All three must outlive the road.
    CradleExport(SerialLink& link, Interaction& ui, const ExportTexts& texts)
        : link_(link), ui_(ui), texts_(texts) {}

    // Runs the road of the document's model (17, 19 or 25); opens and
    // closes the port with the document's serial record.
    ExportOutcome run(const DocumentData& document);

    // The line the scanner went to during the last run: set once it
    // confirmed the block.
    const std::optional<ScannerLineSettings>& newLine() const { return newLine_; }

    static constexpr std::int64_t kMoltenaReplyWaitMs = 200;

private:
    ExportOutcome runMoltena(const DocumentData& document);
    ExportOutcome fail();
    bool commandOk(std::string_view command, std::int64_t waitMs);

    SerialLink& link_;
    Interaction& ui_;
    const ExportTexts& texts_;
    std::string reply_;
    std::optional<ScannerLineSettings> newLine_;
};

class CradleImport {
public:
    CradleImport(SerialLink& link, Interaction& ui, const ImportTexts& texts)
        : link_(link), ui_(ui), texts_(texts) {}

    // Runs the road on the open port into `work` (model 17, 19 or 25),
    // which keeps its values unless the import ran to its end. Closes the
    // port.
    ImportResult run(DocumentData& work, const SerialPortSettings& record);

    static constexpr int kReplyMaxBytes = 1026;
    static constexpr std::int64_t kMoltenaDumpWaitMs = 2000;

private:
    ImportResult runMoltena(DocumentData& work, const SerialPortSettings& record);
    ImportResult fail();

    SerialLink& link_;
    Interaction& ui_;
    const ImportTexts& texts_;
    std::string reply_;
};

}  // namespace brindle
