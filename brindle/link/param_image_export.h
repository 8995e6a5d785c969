#pragma once
// The RS-232 road of the image models (13-16, 18, 20-24 and 26): check the
// scanner's identity (">!VR"), read its parameter image (">!DP"), change
// it, announce the write (">#RP"), write bytes 0-719 back and wait for
// "OK1", then follow the scanner to the serial settings of the RS-232 row.
//
// The image is changed by applying every line of the command lists to it
// (ApplyCommandLineToImage); models 15 and 20 rebuild it from the document
// instead (BuildParamImage over what was read, so bytes the builder does not
// write keep the scanner's values).
//
// Waits, all on the link's clock (rate = BaudRateOfCode of the record):
// the query wait after ">!VR" and after ">!DP" (SerialLink::sleepQueryWait);
// 4,800,000 / rate ms before ">#RP"; after it one WaitSerialOk try (200 ms),
// whose result does not matter, then the image; model 15 instead waits for
// the "OK" of ">#RP" with 768,000 / rate tries, up to three such waits, and
// fails without it. Then WaitSerialOk for the "OK1" after the image with
// 768,000 / rate tries (model 15: 960,000 / rate).
//
// Every failure (a version reply outside 17-35 bytes or without the model's
// code behind its first 8 bytes, a dump shorter than 739 bytes or without
// "OK" in its header, a failed write, no "OK1") shows "Device not ready."
// with the caption "Data Export" and ends the dialog with IDCANCEL.
//
// Progress: 5 after the dump arrived, 10 when it is confirmed, 20 after the
// interface and general lines, 30 before the write, 99 after it, 100 at the
// end.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/document_data.h"
#include "app/interaction.h"
#include "link/command_line_export.h"
#include "link/command_lists.h"
#include "link/export_road.h"
#include "link/param_image.h"
#include "link/serial_link.h"

namespace brindle {

// The texts an image model's version reply must hold behind its first 8
// bytes, any one of them; empty for a model that accepts every reply.
std::vector<std::string_view> imageModelCodes(int model);

// The bytes before the image in a dump reply: 15 for models 20, 23 and 24,
// 3 for the others. The scanner's "OK" is looked for only there.
std::size_t dumpHeaderLength(int model);

inline constexpr std::string_view kVersionQuery = ">!VR\r";
inline constexpr std::string_view kDumpQuery = ">!DP\r";
inline constexpr std::size_t kDumpMinimumBytes = 739;
inline constexpr int kImageReplyMaxBytes = 800;

// How a road checks a scanner's version reply: the lengths it accepts and
// the first byte from which one of the model's codes counts.
struct VersionReplyRule {
    std::size_t minBytes;
    std::size_t maxBytes;
    std::size_t codeFrom;
};
// The export wants 17-35 bytes and the code behind the first 8; the
// imports take 17-36 bytes with the code anywhere in them.
inline constexpr VersionReplyRule kExportVersionReply{17, 35, 8};
inline constexpr VersionReplyRule kImportVersionReply{17, 36, 0};

// Whether a version reply of an image model names it under `rule`. A model
// without codes takes any reply of an accepted length.
bool versionReplyNamesModel(std::string_view reply, int model, const VersionReplyRule& rule);

class ParamImageExport {
public:
    // All three must outlive the road.
    ParamImageExport(SerialLink& link, Interaction& ui, const ExportTexts& texts)
        : link_(link), ui_(ui), texts_(texts) {}

    // Runs the road on the link's open port. `document` is needed by the
    // models that rebuild the image (15 and 20); `record` is the serial
    // record the port was opened with. Closes the port before it returns.
    ExportOutcome run(const CommandLists& lists, const SerialPortSettings& record, int model,
                      const DocumentData* document);

    // The image as it was written, for the record.
    const ParamImage& image() const { return image_; }
    // The line the scanner went to with the image of the last run: set when
    // it confirmed an image whose RS-232 row names another line than the
    // row it had.
    const std::optional<ScannerLineSettings>& newLine() const { return newLine_; }

    static constexpr int kReplyChunk = 100;
    static constexpr int kRepeatOkWaitsModel15 = 3;
    // The other models' wait after the announcement: one try (200 ms).
    static constexpr std::int64_t kAnnounceTries = 1;
    static constexpr std::int64_t kImageOkTriesModel15 = 960'000;

private:
    ExportOutcome fail();
    void applyLists(const CommandLists& lists, int model);

    SerialLink& link_;
    Interaction& ui_;
    const ExportTexts& texts_;
    std::string reply_;
    ParamImage image_{};
    std::optional<ScannerLineSettings> newLine_;
};

}  // namespace brindle
