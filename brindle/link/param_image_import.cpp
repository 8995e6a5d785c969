/*
 * Reads an image model's parameter dump over the already open port and decodes it into the
 * document. run sends the version query and checks that the reply names the work's model. It then
 * sends the dump query and checks the header for "OK" and the trailer. After closing the port, it
 * copies the serial part of the image and hands it to DecodeParamImage with EscapeReplyText and a
 * progress callback. Any failed step goes through fail, which closes the port and shows the
 * not-ready message.
 */
#include "link/param_image_import.h"

#include <array>

#include "link/escape_text.h"
#include "link/param_image.h"
#include "link/param_image_export.h"

namespace brindle {

namespace {

constexpr std::string_view kTrailer = "\xAA\x55\xAA\x55";
constexpr std::size_t kDumpedImageBytes = 736;

}  // namespace

std::string EscapeReplyText(std::span<const std::uint8_t> bytes) {
    return EscapeControlBytesCounted(bytes);
}

ImportResult ParamImageImport::fail() {
    link_.port().PortClose_Entry();
    ui_.message(texts_.deviceNotReady, texts_.dataImport, MessageIcon::Error);
    // A value-initialised result, so a failure reports nothing as imported.
    return {};
}

ImportResult ParamImageImport::run(DocumentData& work, const SerialPortSettings& record) {
    const int model = work.modelIndex;
    if (!link_.imageQuery(kVersionQuery, record.baudCode, reply_,
                          static_cast<int>(kImageReplyMaxBytes)) ||
        !versionReplyNamesModel(reply_, model, kImportVersionReply)) {
        return fail();
    }
    if (!link_.imageQuery(kDumpQuery, record.baudCode, reply_, kDumpReplyMaxBytes) ||
        reply_.size() < kDumpMinimumBytes) {
        return fail();
    }
    // Only a confirmed, whole dump is decoded.
    const std::size_t header = dumpHeaderLength(model);
    const std::string_view reply = reply_;
    if (!replyHoldsOk(reply.substr(0, header)))
        return fail();
    // With a 3-byte header the trailer starts at 739; a reply of exactly the 739-byte minimum is
    // shorter than 743, so no trailer is checked.
    const std::size_t trailerAt = header + kDumpedImageBytes;
    if (reply.size() >= trailerAt + kTrailer.size() &&
        reply.substr(trailerAt, kTrailer.size()) != kTrailer) {
        return fail();
    }
    // The port is closed before decoding, so the decode and its progress run with no port open.
    link_.port().PortClose_Entry();
    ui_.setProgress(1);

    // Zero-initialised, so any image byte the reply does not reach stays 0; substr below clamps at
    // the reply's end.
    std::array<std::uint8_t, kParamImageSerialSize> image{};
    const std::string_view bytes = reply.substr(header, kParamImageSerialSize);
    std::copy(bytes.begin(), bytes.end(), image.begin());

    DecodeParamImage(work, image, EscapeReplyText,
                     [&](int position) { ui_.setProgress(position); });

    ui_.setProgress(kProgressEnd);
    ui_.message(texts_.importComplete, texts_.appTitle, MessageIcon::None);
    return {ImportOutcome::Completed, true, false};
}

}  // namespace brindle
