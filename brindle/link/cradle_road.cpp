/*
 * Moves a scanner's model block through a cradle over the serial link: a pass-through sequence for
 * the Lumivo and Zentro models, and a shorter path for the Moltena. Export opens the port with the
 * record, switches pass-through on, sends the SSI settings, closes and reopens the port, switches
 * pass-through off, announces the block and writes it with a check byte. A confirmed block also
 * sets newLine_, the line settings read back out of that block. Import switches pass-through on,
 * reopens, reads the SSI settings, switches pass-through off and dumps the block into the work
 * document. Both share reply_, which each command clears first, and each failure closes the port
 * and shows a message.
 */
#include "link/cradle_road.h"

#include <algorithm>
#include <array>

#include "app/model_defaults.h"
#include "app/model_set.h"
#include "link/param_image_export.h"
#include "link/ssi_serial.h"
#include "pages/block_binding.h"

namespace brindle {

namespace {

// For example, Zentro pauses 1500 ms before the block-write command, waits 500 ms for its reply
// and 1000 ms after the dump command, reads up to 234 bytes, then waits 200 ms. The block size
// comes from the block type.
constexpr std::array<CradleModel, 2> kCradleModels = {{
    // model, block, pause, ">#RP2" wait, ">!DP2" wait, reply, after read
    {kLumivoModel, std::tuple_size_v<LumivoModelBlock>, 0, 800, 800, 246, 100},
    {kZentroModel, std::tuple_size_v<ZentroModelBlock>, 1500, 500, 1000, 234, 200},
}};

// Export waits.
constexpr std::int64_t kPassThroughWaitMs = 800;
constexpr std::int64_t kBeforeReopenMs = 1000;
constexpr std::int64_t kAfterReopenMs = 800;
constexpr std::int64_t kPassThroughOffWaitMs = 2800;
constexpr std::int64_t kBlockWaitMs = 800;

// Import waits.
constexpr std::int64_t kImportPassThroughWaitMs = 2000;
constexpr std::int64_t kImportAfterReopenMs = 800;
// Added on slow lines: after pass-through off when the baud code is below 6, and before the block
// dump when it is 6 or below.
constexpr std::int64_t kSlowLineExtraMs = 500;
constexpr std::int64_t kImportPassThroughOffWaitMs = 4800;
constexpr std::int64_t kBeforeBlockDumpMs = 500;

// The Moltena's confirmation of its block.
constexpr std::string_view kBlockAccepted = "OK1";

// Views the same bytes without copying, so the view is valid only while the span's storage is.
std::string_view bytesText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

// Linear search of the table. Any other model gets nullptr, the Moltena included; its own paths
// handle it.
const CradleModel* cradleModel(int model) {
    for (const CradleModel& m : kCradleModels) {
        if (m.model == model)
            return &m;
    }
    return nullptr;
}

std::uint8_t cradleCheckByte(std::span<const std::uint8_t> block) {
    unsigned sum = 0;
    for (const std::uint8_t b : block)
        sum += b;
    // Two's complement of the byte sum, so block plus check sum to 0 mod 256. A sum of 0x1F3 gives
    // 0x100 - 0xF3 = 0x0D. A low byte of 0 gives 0x100, which the cast turns into 0.
    return static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
}

// The defaults are built once, on the first call, and stand in while the document holds no block
// of its own. Other models get an empty span.
std::span<const std::uint8_t> documentModelBlock(const DocumentData& document) {
    static const LumivoModelBlock kLumivoDefault = defaultLumivoModelBlock();
    static const ZentroModelBlock kZentroDefault = defaultZentroModelBlock();
    static const MoltenaImageBlock kMoltenaDefault = defaultMoltenaImageBlock();
    switch (document.modelIndex) {
        case kLumivoModel:
            return document.lumivoModelBlock ? *document.lumivoModelBlock : kLumivoDefault;
        case kZentroModel:
            return document.zentroModelBlock ? *document.zentroModelBlock : kZentroDefault;
        case kMoltenaModel:
            return document.moltenaImageBlock ? *document.moltenaImageBlock : kMoltenaDefault;
        default:
            return {};
    }
}

std::optional<ScannerLineSettings> lineOfModelBlock(int model,
                                                    std::span<const std::uint8_t> block) {
    // Where the flow control, the baud index and the frame code lie.
    std::size_t flowAt = 0;
    // Flow control sits at 218 on the Lumivo and at 29 otherwise, with the baud index 2 bytes on
    // and the frame code 3 on. At 29 that means 31 and 32, so the block needs at least 33 bytes.
    if (model == kLumivoModel)
        flowAt = 218;
    else if (model == kZentroModel || model == kMoltenaModel)
        flowAt = 29;
    else
        return std::nullopt;
    const std::size_t baudAt = flowAt + 2;
    const std::size_t frameAt = flowAt + 3;
    if (block.size() <= frameAt)
        return std::nullopt;
    const pages::FrameParts frame = pages::frameParts(block[frameAt]);
    // A frame code with negative parity from frameParts gives no line at all.
    if (frame.parity < 0)
        return std::nullopt;
    return scannerLineOfCodes(block[flowAt], block[baudAt], frame.parity, frame.dataBits,
                              frame.stopBits);
}

bool cradleCommand(SerialLink& link, std::string_view command, std::int64_t waitMs,
                   std::string& reply, int maxBytes) {
    // Clearing the reply and discarding input keep stale bytes out of this reply. Only a failed
    // write returns false; an empty or unconfirmed reply still returns true, so callers check the
    // content.
    reply.clear();
    link.discardInput();
    if (!link.writeSent(command))
        return false;
    link.clock().sleepMs(waitMs);
    link.readInto(reply, maxBytes);
    return true;
}

// ---- export ----

ExportOutcome CradleExport::fail() {
    // Where the port itself refused the record's line, that is said.
    const std::string why = portFailureText(link_.port(), texts_.deviceNotReady);
    // The port is closed before the message is shown.
    link_.port().PortClose_Entry();
    ui_.message(why, texts_.dataImport, MessageIcon::Error);
    return ExportOutcome::Failed;
}

bool CradleExport::commandOk(std::string_view command, std::int64_t waitMs) {
    return cradleCommand(link_, command, waitMs, reply_) && replyHoldsOk(reply_);
}

ExportOutcome CradleExport::run(const DocumentData& document) {
    // Cleared first, so a failed export leaves no line behind.
    newLine_.reset();
    // The Moltena is handled before the table lookup because it has no row in the table.
    if (document.modelIndex == kMoltenaModel)
        return runMoltena(document);
    const CradleModel* model = cradleModel(document.modelIndex);
    if (model == nullptr)
        return fail();
    const SerialPortSettings& record = document.serialPortSettings;
    if (!openPortWithRecord(link_.port(), record))
        return fail();
    if (!commandOk(kPassThroughOn, kPassThroughWaitMs)) {
        // The off command is attempted before failing; its result is ignored.
        link_.writeSent(kPassThroughOff);
        return fail();
    }

    const SsiValueBlock ssi =
        document.ssiValueBlock.value_or(defaultSsiValueBlock(document.modelIndex));
    const int sent = ExportSsiSettingsSerial(link_, ssi);
    // The port is closed after the SSI exchange, whatever its result.
    link_.port().PortClose_Entry();
    // A refused SSI package gets its own message and does not go through fail().
    if (sent == kSsiNotAcknowledged) {
        ui_.message(texts_.packageError, texts_.dataImport, MessageIcon::Error);
        return ExportOutcome::Failed;
    }
    if (sent != kSsiDone)
        return fail();

    // Waits 1000 ms before reopening and 800 ms after; pass-through off then gets 2800 ms for its
    // reply.
    link_.clock().sleepMs(kBeforeReopenMs);
    if (!openPortWithRecord(link_.port(), record))
        return fail();
    link_.clock().sleepMs(kAfterReopenMs);
    if (!commandOk(kPassThroughOff, kPassThroughOffWaitMs))
        return fail();

    // Lumivo pauses 0 ms here, Zentro 1500 ms.
    link_.clock().sleepMs(model->pauseBeforeBlockCommandMs);
    if (!commandOk(kModelBlockWrite, model->blockCommandWaitMs))
        return fail();

    // The block as a copy of the document's, then its check byte alone.
    const std::span<const std::uint8_t> block = documentModelBlock(document);
    const std::uint8_t check = cradleCheckByte(block);
    // Input is discarded before the block goes out, and the check byte follows in a write of its
    // own.
    link_.discardInput();
    if (!link_.writeSent(bytesText(block)) || !link_.writeSent(bytesText({&check, 1})))
        return fail();
    link_.clock().sleepMs(kBlockWaitMs);
    reply_.clear();
    link_.readInto(reply_, kCradleReplyBytes);
    if (!replyHoldsOk(reply_))
        return fail();
    // The cradle has taken the block, and its line with it.
    newLine_ = lineOfModelBlock(document.modelIndex, block);

    link_.port().PortClose_Entry();
    ui_.setProgress(100);
    ui_.message(texts_.exportComplete, texts_.appTitle, MessageIcon::None);
    return ExportOutcome::Completed;
}

ExportOutcome CradleExport::runMoltena(const DocumentData& document) {
    if (!openPortWithRecord(link_.port(), document.serialPortSettings))
        return fail();
    // The Moltena gets no SSI exchange and no check byte: after pass-through on, the raw block
    // itself is the command.
    if (!cradleCommand(link_, kPassThroughOn, kMoltenaReplyWaitMs, reply_) ||
        !replyHoldsOk(reply_)) {
        link_.writeSent(kPassThroughOff);
        return fail();
    }
    const std::span<const std::uint8_t> block = documentModelBlock(document);
    const std::string_view bytes(reinterpret_cast<const char*>(block.data()), block.size());
    if (!cradleCommand(link_, bytes, kMoltenaReplyWaitMs, reply_) || reply_.empty())
        return fail();
    // A reply without "OK1" gets the error-message text rather than the port text.
    if (reply_.find(kBlockAccepted) == std::string::npos) {
        link_.port().PortClose_Entry();
        ui_.message(texts_.errorMessage, texts_.dataImport, MessageIcon::Error);
        return ExportOutcome::Failed;
    }
    newLine_ = lineOfModelBlock(kMoltenaModel, block);
    ui_.setProgress(100);
    link_.port().PortClose_Entry();
    ui_.message(texts_.exportComplete, texts_.appTitle, MessageIcon::None);
    return ExportOutcome::Completed;
}

// ---- import ----

ImportResult CradleImport::fail() {
    // Where the port itself refused the record's line, that is said.
    const std::string why = portFailureText(link_.port(), texts_.deviceNotReady);
    link_.port().PortClose_Entry();
    ui_.message(why, texts_.dataImport, MessageIcon::Error);
    return {};
}

ImportResult CradleImport::run(DocumentData& work, const SerialPortSettings& record) {
    if (work.modelIndex == kMoltenaModel)
        return runMoltena(work, record);
    const CradleModel* model = cradleModel(work.modelIndex);
    if (model == nullptr)
        return fail();
    const std::int32_t baudCode = record.baudCode;
    // This first command goes out on the port as the caller left it. Only afterwards is the port
    // reopened with the record.
    if (!cradleCommand(link_, kImportPassThroughOn, kImportPassThroughWaitMs, reply_,
                       kReplyMaxBytes) ||
        !replyHoldsOk(reply_))
        return fail();
    link_.port().PortClose_Entry();
    ui_.setProgress(0);
    if (!openPortWithRecord(link_.port(), record))
        return fail();
    link_.clock().sleepMs(kImportAfterReopenMs);

    // ssi is stored into the work document only at the end, after the block, so a failed import
    // leaves work.ssiValueBlock as it was.
    SsiValueBlock ssi = work.ssiValueBlock.value_or(defaultSsiValueBlock(work.modelIndex));
    if (ImportSsiSettingsSerial(link_, ssi, baudCode) != kSsiDone) {
        link_.writeSent(kPassThroughOff);
        ui_.setProgress(50);
        return fail();
    }
    ui_.setProgress(20);
    // Written by hand rather than through cradleCommand so the slow-line wait fits in. Below baud
    // code 6 the wait is 500 + 4800 = 5300 ms.
    reply_.clear();
    link_.discardInput();
    if (!link_.writeSent(kPassThroughOff))
        return fail();
    ui_.setProgress(30);
    if (baudCode < 6)
        link_.clock().sleepMs(kSlowLineExtraMs);
    link_.clock().sleepMs(kImportPassThroughOffWaitMs);
    link_.readInto(reply_, kReplyMaxBytes);
    if (reply_.empty())
        return fail();
    ui_.setProgress(50);
    if (!replyHoldsOk(reply_))
        return fail();

    link_.clock().sleepMs(kBeforeBlockDumpMs);
    reply_.clear();
    link_.discardInput();
    if (!link_.writeSent(kModelBlockDump))
        return fail();
    // At baud code 6 or below, 500 ms is added to the model's dump wait: for the Lumivo, 500 + 800
    // = 1300 ms.
    if (baudCode <= 6)
        link_.clock().sleepMs(kSlowLineExtraMs);
    link_.clock().sleepMs(model->dumpBlockWaitMs);
    link_.readInto(reply_, model->dumpBlockMaxBytes);
    // Only a reply that holds the whole block is copied.
    if (reply_.size() < kBlockReplyHeader + model->blockSize)
        return fail();
    link_.clock().sleepMs(model->afterBlockReadMs);

    // The block bytes follow the reply header, and the size check guarantees that all blockSize of
    // them are present.
    const auto block = std::string_view(reply_).substr(kBlockReplyHeader, model->blockSize);
    // emplace replaces any block the document held, and each char becomes one byte.
    const auto copyInto = [&](auto& target) {
        std::transform(block.begin(), block.end(), target.begin(),
                       [](char c) { return static_cast<std::uint8_t>(c); });
    };
    // cradleModel returns only the Lumivo or Zentro row, so the else branch means Zentro.
    if (work.modelIndex == kLumivoModel)
        copyInto(work.lumivoModelBlock.emplace());
    else
        copyInto(work.zentroModelBlock.emplace());
    work.ssiValueBlock = ssi;

    link_.port().PortClose_Entry();
    ui_.message(texts_.importComplete, texts_.appTitle, MessageIcon::None);
    return {ImportOutcome::Completed, true, false};
}

ImportResult CradleImport::runMoltena(DocumentData& work, const SerialPortSettings& record) {
    // The Moltena must be identified by its version reply, at the record's baud code, before
    // anything is dumped.
    if (!link_.imageQuery(kVersionQuery, record.baudCode, reply_, kImageReplyMaxBytes) ||
        !versionReplyNamesModel(reply_, kMoltenaModel, kImportVersionReply)) {
        return fail();
    }
    constexpr int kWholeReply =
        static_cast<int>(kBlockReplyHeader + std::tuple_size_v<MoltenaImageBlock>);
    // The read is capped at header plus block size, so a complete reply is exactly that long.
    if (!cradleCommand(link_, kDumpQuery, kMoltenaDumpWaitMs, reply_, kWholeReply) ||
        reply_.empty())
        return fail();
    // The port is closed before the reply is judged: its header must hold OK and the reply must be
    // complete.
    link_.port().PortClose_Entry();
    // Only a confirmed reply holding the whole block is copied.
    if (!replyHoldsOk(std::string_view(reply_).substr(0, kBlockReplyHeader)) ||
        reply_.size() < static_cast<std::size_t>(kWholeReply)) {
        return fail();
    }
    MoltenaImageBlock& block = work.moltenaImageBlock.emplace();
    std::transform(reply_.begin() + kBlockReplyHeader, reply_.begin() + kWholeReply, block.begin(),
                   [](char c) { return static_cast<std::uint8_t>(c); });
    ui_.message(texts_.importComplete, texts_.appTitle, MessageIcon::None);
    return {ImportOutcome::Completed, true, false};
}

}  // namespace brindle
