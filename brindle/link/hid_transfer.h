#pragma once
// The USB-HID settings transfers: 129-byte feature reports to and from the
// selected scanner (HidReportPort), each a text command ending in a
// carriage return, with binary data behind it where the command carries
// some.
//
//   command         1-: the command and its CR; the rest zero
//   image chunk n   1-5 "#RP" n CR; 8-127 image bytes (n - 1) x 120 on
//   block half 1    1-5 "#RP2" CR; 6-128 the model block's first 123 bytes
//   block half 2    1-5 "#RP3" CR; from 6 the rest of the block, then the
//                   two's complement of the 8-bit sum of the whole block
//   SSI packet      1-: one SSI parameter packet
//   dump reply      9-128: the 120 data bytes of "!DP" n's chunk
//
// Every write and read is checked: the first refusal ends the transfer
// with -1 (a refused write first shows "Unable to connect to device!"). A
// read the scanner answers with less than the whole report is refused too:
// nothing of it is used. The exports read the answers as the RS-232 roads
// read them for the same packet or chunk: an SSI packet must be
// acknowledged (else "Package Error!"), image chunks 1-6 and both block
// halves answered "OK" (else "Device not ready."); either ends the export
// with -1 before anything more is sent.
// The imports read everything before they decode anything, and decode into
// a copy of the document that replaces it only on success; a failed
// transfer leaves the document as it was. Every wait is on the clock.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/document_data.h"
#include "app/interaction.h"
#include "link/hid_link.h"
#include "link/param_image.h"
#include "platform/clock.h"

namespace brindle {

inline constexpr std::size_t kHidChunkSize = 120;
inline constexpr int kHidImageChunks = 7;
inline constexpr std::size_t kHidChunkDataStart = 8;  // of a written image chunk
inline constexpr std::size_t kHidDumpDataStart = 9;   // of a dump reply
inline constexpr std::size_t kHidBlockHalfStart = 6;  // of a model block half
inline constexpr std::size_t kHidBlockFirstHalf = 123;

// The seven dump chunks as the scanner sent them.
using HidDump = std::array<std::array<std::uint8_t, kHidChunkSize>, kHidImageChunks>;

// Places a dump in an image as HidReadParamImage does: chunks 1-2 at 0-239,
// chunk 3 bytes 0-47 at 240-287 and bytes 48-77 at 288-317 BCD-decoded
// (0xFF kept), chunks 4-7 at 320-719 (chunk 7 bytes 0-39). Other image
// bytes keep their values. With `rulesAsSent` the rule bytes are copied
// as the scanner holds them.
void PlaceHidDump(const HidDump& dump, ParamImage& image, bool rulesAsSent = false);

// The two's complement of the 8-bit sum of a model block.
std::uint8_t hidBlockCheckByte(std::span<const std::uint8_t> block);

class HidSettingsTransfer {
public:
    // All must outlive the transfer. `caption` is the caption of the
    // refusal message (the program's title).
    HidSettingsTransfer(HidReportPort& port, platform::Clock& clock, Interaction& ui,
                        std::string caption)
        : port_(port), clock_(clock), ui_(ui), caption_(std::move(caption)) {}

    // Lumivo and Zentro: "!DP1" (must answer "DP1OK"), the SSI value block
    // in five parameter packets, the model block in two halves. Models 15,
    // 18 and 20-25: the image built from the document (Moltena: its image
    // block) in seven chunks. Other models: nothing. 0 or -1.
    int HidExportSettings(const DocumentData& doc);
    // Reads the scanner's image, rewrites the groups whose flag is set and
    // writes it back in seven chunks. 0 or -1.
    int HidExportChangedSettings(const DocumentData& doc);
    // Reads the seven dump chunks into `image` (PlaceHidDump). 0 or -1.
    int HidReadParamImage(ParamImage& image);
    // Lumivo and Zentro: the SSI value block and the model block. Models 15,
    // 18, 20-22: the dump decoded as one image; Moltena: its image block
    // from the dump. 0 or -1.
    int HidImportSettings(DocumentData& doc);
    // The dump decoded with the image decoders' USB-HID differences. 0 or -1.
    int HidImportImageSettings(DocumentData& doc);

private:
    bool write(HidFeatureReport& report);
    bool read(HidFeatureReport& report);
    // Reads the answer to an image chunk or a block half: true when it
    // holds "OK"; an answer without says "Device not ready." first.
    bool answeredOk();
    // Writes a command report, then waits.
    bool command(std::string_view text, platform::Clock::Duration wait);
    // Writes "!DP" n and reads its chunk for n = 1-7, 200 ms apart.
    bool readDump(HidDump& dump);
    bool writeImage(const ParamImage& image);
    // "!DP1" answered with "DP1OK" after 2000 ms.
    bool openBlockMode();
    int exportSsiModel(const DocumentData& doc);
    int importSsiModel(DocumentData& doc);

    HidReportPort& port_;
    platform::Clock& clock_;
    Interaction& ui_;
    std::string caption_;
};

// Decodes an image read by HidReadParamImage as HidImportImageSettings does:
// the image decoders' reading with row 6 bytes 2-5 BCD and row 7 byte 12 raw
// for every model, the rule bytes as they stand, raw bytes (but
// ibmMaxSliceLength) and the high nibble of pair bytes as 0-255.
void DecodeHidImage(DocumentData& doc, const ParamImage& image);

}  // namespace brindle
