/*
 * Sends the document's model block to a Moltena scanner and reads it back, both through the cradle
 * command helpers on the serial link. Export opens the port from the serial record, turns
 * pass-through on, sends the raw block and looks for "OK1" in the answer. Import checks that the
 * version reply names the Moltena model, asks for the dump and copies the block out of the reply
 * after its header. Each failure closes the port and shows an error message before returning the
 * failed result.
 */
#include "link/moltena_road.h"

#include <algorithm>

#include "link/cradle_road.h"
#include "link/param_image_export.h"

namespace brindle {

namespace {

constexpr std::string_view kBlockAccepted = "OK1";
// Taken from the block type, so the expected reply length follows the block's size.
constexpr std::size_t kBlockSize = std::tuple_size_v<MoltenaImageBlock>;

}  // namespace

ExportOutcome MoltenaExport::fail() {
    link_.port().PortClose_Entry();
    ui_.message(texts_.deviceNotReady, texts_.dataImport, MessageIcon::Error);
    return ExportOutcome::Failed;
}

ExportOutcome MoltenaExport::run(const DocumentData& document) {
    if (!openPortWithRecord(link_.port(), document.serialPortSettings))
        return fail();
    // kPassThroughOff is written before the failure closes the port.
    if (!cradleCommand(link_, kPassThroughOn, kReplyWaitMs, reply_) || !replyHoldsOk(reply_)) {
        link_.write(kPassThroughOff);
        return fail();
    }
    const std::span<const std::uint8_t> block = documentModelBlock(document);
    // The block's bytes are viewed as chars in place to go out as one command.
    const std::string_view bytes(reinterpret_cast<const char*>(block.data()), block.size());
    if (!cradleCommand(link_, bytes, kReplyWaitMs, reply_) || reply_.empty())
        return fail();
    // "OK1" may stand anywhere in the reply. Without it the failure shows errorMessage rather than
    // deviceNotReady.
    if (reply_.find(kBlockAccepted) == std::string::npos) {
        link_.port().PortClose_Entry();
        ui_.message(texts_.errorMessage, texts_.dataImport, MessageIcon::Error);
        return ExportOutcome::Failed;
    }
    ui_.setProgress(100);
    link_.port().PortClose_Entry();
    ui_.message(texts_.exportComplete, texts_.appTitle, MessageIcon::None);
    return ExportOutcome::Completed;
}

ImportResult MoltenaImport::fail() {
    link_.port().PortClose_Entry();
    ui_.message(texts_.deviceNotReady, texts_.dataImport, MessageIcon::Error);
    return {};
}

ImportResult MoltenaImport::run(DocumentData& work, const SerialPortSettings& record) {
    if (!link_.imageQuery(kVersionQuery, record.baudCode, reply_, kImageReplyMaxBytes) ||
        !versionReplyNamesModel(reply_, kMoltenaModel, kVersionReplyMaxBytes)) {
        return fail();
    }
    // The reply is the header followed by the whole block, and cradleCommand is asked for that
    // many bytes.
    constexpr int kWholeReply = static_cast<int>(kBlockReplyHeader + kBlockSize);
    if (!cradleCommand(link_, kDumpQuery, kDumpWaitMs, reply_, kWholeReply) || reply_.empty())
        return fail();
    // The port is closed as soon as the dump is read, before the reply is checked.
    link_.port().PortClose_Entry();
    // Only a confirmed reply holding the whole block is copied.
    if (!replyHoldsOk(std::string_view(reply_).substr(0, kBlockReplyHeader)) ||
        reply_.size() < static_cast<std::size_t>(kWholeReply)) {
        return fail();
    }
    // emplace replaces any block the working copy already held.
    MoltenaImageBlock& block = work.moltenaImageBlock.emplace();
    std::transform(reply_.begin() + kBlockReplyHeader, reply_.begin() + kWholeReply, block.begin(),
                   [](char c) { return static_cast<std::uint8_t>(c); });
    ui_.message(texts_.importComplete, texts_.appTitle, MessageIcon::None);
    return {ImportOutcome::Completed, true, false};
}

}  // namespace brindle
