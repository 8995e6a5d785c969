/*
 * Moves a document's settings to and from a scanner over HID feature reports, using one of three
 * schemes chosen by model. Models 17 and 19 open block mode with "!DP1", exchange SSI parameter
 * packets, then move their model block in two halves (#RP2/#RP3 out, !DP2/!DP3 in). The image
 * models send a parameter image in numbered #RP chunks, each answered OK except the last. They are
 * read back with numbered !DP dumps that PlaceHidDump lays into the image. Steps write, sleep a
 * fixed time and mostly read a whole reply; the first failure ends the transfer with -1.
 */
#include "link/hid_transfer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/model_defaults.h"
#include "link/command_codes.h"
#include "link/escape_text.h"
#include "link/export_road.h"
#include "link/serial_link.h"
#include "link/ssi_packets.h"

namespace brindle {

namespace {

using namespace std::chrono_literals;

// The value of a blank byte; PlaceHidDump passes it through with no BCD conversion.
constexpr std::uint8_t kErased = 0xFF;
constexpr std::string_view kUnableToConnect = "Unable to connect to device!";

// Dump chunk 3: the image bytes 240-287 and the rules.
constexpr std::size_t kChunk3Texts = 48;
constexpr std::size_t kRuleBytes = 30;
constexpr std::size_t kMoltenaChunks = 5;

bool isLumivoOrZentro(int model) {
    return model == 17 || model == 19;
}
bool sendsImage(int model) {
    return model == 15 || model == 18 || (model >= 20 && model <= 25);
}
// Unlike sendsImage, this leaves out 23 and 24; those models are imported through
// HidImportImageSettings instead.
bool importsDump(int model) {
    return model == 15 || model == 18 || (model >= 20 && model <= 22) || model == 25;
}

// Appends one digit and a carriage return, so numbered("!DP", 3) gives "!DP3" plus CR. n must be
// 0-9.
std::string numbered(std::string_view prefix, int n) {
    std::string s(prefix);
    s.push_back(static_cast<char>('0' + n));
    s.push_back('\r');
    return s;
}

// Returns the document's stored block when there is one, else the model default from `fallback`.
template <class Block>
Block blockOr(const std::optional<Block>& block, Block (*fallback)()) {
    return block ? *block : fallback();
}

// The non-const overload returns the record word itself, so callers can assign to it.
std::int32_t& fieldWord(DocumentData& doc, RecordId record, std::string_view name) {
    return wordAt(doc.records(), commandField(record, name));
}
std::int32_t fieldWord(const DocumentData& doc, RecordId record, std::string_view name) {
    return wordAt(doc.records(), commandField(record, name));
}

// The image bytes of a row that the changed-settings export rewrites.
struct ChangedGroup {
    char key;
    std::string_view flag;
    std::vector<std::uint8_t> bytes;  // positions within the row
};

}  // namespace

// Chunk 1 goes whole at byte 0, chunk 2 at 120, and chunk 3's first 48 bytes at 240. Chunk 3's
// next 30 bytes go to kParamRulesStart rather than following on. Chunks 4-6 go from 320 and chunk
// 7 only 40 bytes at 680. When rulesAsSent is false, each rule byte other than 0xFF goes through
// paramFromBcd.
void PlaceHidDump(const HidDump& dump, ParamImage& image, bool rulesAsSent) {
    const auto place = [&](int chunk, std::size_t from, std::size_t count, std::size_t to) {
        const auto& data = dump[static_cast<std::size_t>(chunk - 1)];
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(from), count,
                    image.begin() + static_cast<std::ptrdiff_t>(to));
    };
    place(1, 0, kHidChunkSize, 0);
    place(2, 0, kHidChunkSize, 120);
    place(3, 0, kChunk3Texts, 240);
    for (std::size_t i = 0; i < kRuleBytes; ++i) {
        const std::uint8_t b = dump[2][kChunk3Texts + i];
        image[kParamRulesStart + i] =
            rulesAsSent || b == kErased ? b : static_cast<std::uint8_t>(paramFromBcd(b));
    }
    place(4, 0, kHidChunkSize, 320);
    place(5, 0, kHidChunkSize, 440);
    place(6, 0, kHidChunkSize, 560);
    place(7, 0, 40, 680);
}

// Negates the byte sum modulo 256, so the block plus its check byte sums to zero. For example,
// bytes 0x10 and 0x20 sum to 0x30 and give 0xD0, since 0x30 + 0xD0 = 0x100.
std::uint8_t hidBlockCheckByte(std::span<const std::uint8_t> block) {
    std::uint8_t sum = 0;
    for (std::uint8_t b : block)
        sum = static_cast<std::uint8_t>(sum + b);
    return static_cast<std::uint8_t>(-sum);
}

// Only a failed write shows "Unable to connect to device!"; failed reads return false with no
// message.
bool HidSettingsTransfer::write(HidFeatureReport& report) {
    if (port_.writeReport(report))
        return true;
    ui_.message(std::string(kUnableToConnect), caption_, MessageIcon::None);
    return false;
}

bool HidSettingsTransfer::read(HidFeatureReport& report) {
    // Cleared first, so bytes of an earlier reply never survive a failed read.
    report.fill(0);
    return port_.readWholeReport(report);
}

// Sends a text command and waits. No reply is read here, so callers that expect one read it
// themselves.
bool HidSettingsTransfer::command(std::string_view text, platform::Clock::Duration wait) {
    HidFeatureReport report = hidCommandReport(text);
    if (!write(report))
        return false;
    clock_.sleep(wait);
    return true;
}

// Each chunk n is asked for with "!DPn" and given 200 ms, then copied from kHidDumpDataStart of
// the reply. A failure leaves the later chunks unfilled.
bool HidSettingsTransfer::readDump(HidDump& dump) {
    for (int n = 1; n <= kHidImageChunks; ++n) {
        if (!command(numbered("!DP", n), 200ms))
            return false;
        HidFeatureReport reply{};
        if (!read(reply))
            return false;
        std::copy_n(reply.begin() + kHidDumpDataStart, kHidChunkSize,
                    dump[static_cast<std::size_t>(n - 1)].begin());
    }
    return true;
}

// A failed read returns false silently; a reply without OK shows the device-not-ready text as an
// error.
bool HidSettingsTransfer::answeredOk() {
    HidFeatureReport reply{};
    if (!read(reply))
        return false;
    if (replyHoldsOk(hidReportText(reply)))
        return true;
    ui_.message(exportTexts().deviceNotReady, caption_, MessageIcon::Error);
    return false;
}

bool HidSettingsTransfer::writeImage(const ParamImage& image) {
    for (int n = 1; n <= kHidImageChunks; ++n) {
        HidFeatureReport report = hidCommandReport(numbered("#RP", n));
        // Chunk n carries image bytes from (n-1)*kHidChunkSize, placed after the "#RPn" command
        // text at kHidChunkDataStart.
        std::copy_n(image.begin() + static_cast<std::ptrdiff_t>((n - 1) * kHidChunkSize),
                    kHidChunkSize, report.begin() + kHidChunkDataStart);
        if (!write(report))
            return false;
        clock_.sleep(200ms);
        // Chunks 1-6 are answered "OK"; the last one is not waited for.
        if (n < kHidImageChunks && !answeredOk())
            return false;
    }
    return true;
}

bool HidSettingsTransfer::openBlockMode() {
    // Block mode gets a 2-second wait. The payload must begin with the five bytes DP1OK; a
    // mismatch fails with no message.
    if (!command("!DP1\r", 2000ms))
        return false;
    HidFeatureReport reply{};
    if (!read(reply))
        return false;
    return std::memcmp(reply.data() + 1, "DP1OK", 5) == 0;
}

int HidSettingsTransfer::HidExportSettings(const DocumentData& doc) {
    const int model = doc.modelIndex;
    if (isLumivoOrZentro(model))
        return exportSsiModel(doc);
    // Models that send no image, such as 16, have nothing sent and get 0, which callers read as
    // success.
    if (!sendsImage(model))
        return 0;
    ParamImage image{};
    // Set before the image is filled; the Moltena copy overwrites it from byte 0.
    image[0] = kErased;
    if (model == 25) {
        const MoltenaImageBlock block = blockOr(doc.moltenaImageBlock, defaultMoltenaImageBlock);
        std::copy(block.begin(), block.end(), image.begin());
    } else {
        BuildParamImage(doc, image);
    }
    return writeImage(image) ? 0 : -1;
}

int HidSettingsTransfer::exportSsiModel(const DocumentData& doc) {
    const int model = doc.modelIndex;
    if (!openBlockMode())
        return -1;
    const SsiValueBlock block =
        doc.ssiValueBlock ? *doc.ssiValueBlock : defaultSsiValueBlock(model);
    const std::span<const std::uint8_t> values(block);
    const std::span<const std::uint8_t> a(SsiParamsA);
    const std::span<const std::uint16_t> wide(SsiParamsWideHid);
    // Block values 0-49 and 50-69 pair with list A's first 50 ids and the rest. B's values start
    // at kSsiBlockB, and the wide ids take 20 and then 25 values from kSsiBlockWide.
    const SsiPacket packets[] = {
        BuildSsiParamSend(a.first(50), values.subspan(0, 50)),
        BuildSsiParamSend(a.subspan(50), values.subspan(50, 20)),
        BuildSsiParamSend(SsiParamsB, values.subspan(kSsiBlockB, SsiParamsB.size())),
        BuildSsiParamSendWide(wide.first(20), values.subspan(kSsiBlockWide, 20)),
        BuildSsiParamSendWide(wide.subspan(20), values.subspan(kSsiBlockWide + 20, 25)),
    };
    for (const SsiPacket& packet : packets) {
        HidFeatureReport report{};
        std::copy(packet.begin(), packet.end(), report.begin() + 1);
        if (!write(report))
            return -1;
        clock_.sleep(100ms);
        HidFeatureReport reply{};
        if (!read(reply))
            return -1;
        // As over RS-232: a packet the scanner did not acknowledge ends the
        // export before anything more is sent.
        if (!IsSsiAcknowledgement(std::span(reply).subspan(1))) {
            ui_.message(exportTexts().packageError, caption_, MessageIcon::Error);
            return -1;
        }
        clock_.sleep(100ms);
    }
    // Zentro alone leaves block mode with "!DP0" before its model block is sent.
    if (model == 19 && !command("!DP0\r", 100ms))
        return -1;
    std::vector<std::uint8_t> modelBlock;
    if (model == 17) {
        const auto b = blockOr(doc.lumivoModelBlock, defaultLumivoModelBlock);
        modelBlock.assign(b.begin(), b.end());
    } else {
        const auto b = blockOr(doc.zentroModelBlock, defaultZentroModelBlock);
        modelBlock.assign(b.begin(), b.end());
    }
    HidFeatureReport first = hidCommandReport("#RP2\r");
    // The first kHidBlockFirstHalf bytes follow the "#RP2" text. Lumivo is then given 50 ms and
    // Zentro a full second before the reply is read.
    std::copy_n(modelBlock.begin(), kHidBlockFirstHalf, first.begin() + kHidBlockHalfStart);
    if (!write(first))
        return -1;
    clock_.sleep(model == 17 ? 50ms : 1000ms);
    // Each half is answered "OK", as the cradle answers ">#RP2" and the
    // block over RS-232.
    if (!answeredOk())
        return -1;
    HidFeatureReport second = hidCommandReport("#RP3\r");
    const auto rest = modelBlock.begin() + kHidBlockFirstHalf;
    // The check byte is written just after the copied second half and is computed over the whole
    // block, both halves included.
    const auto end = std::copy(rest, modelBlock.end(), second.begin() + kHidBlockHalfStart);
    *end = hidBlockCheckByte(modelBlock);
    if (!write(second))
        return -1;
    clock_.sleep(500ms);
    return answeredOk() ? 0 : -1;
}

// Reads the dump and lays it into `image`, returning 0, or -1 when any chunk fails.
int HidSettingsTransfer::HidReadParamImage(ParamImage& image) {
    HidDump dump{};
    if (!readDump(dump))
        return -1;
    PlaceHidDump(dump, image);
    clock_.sleep(100ms);
    return 0;
}

int HidSettingsTransfer::HidExportChangedSettings(const DocumentData& doc) {
    HidDump dump{};
    if (!readDump(dump))
        return -1;
    clock_.sleep(100ms);
    // The scanner's own bytes, its rule bytes as it holds them.
    ParamImage image{};
    // Starting from the scanner's own image means every byte the steps below leave alone is
    // written back unchanged.
    PlaceHidDump(dump, image, true);

    const int model = doc.modelIndex;
    // Copies the scanner's row and encodes the document over it, so positions that EncodeParamRow
    // does not set keep the scanner's values.
    const auto rowBytes = [&](char key) {
        const ParamRow& paramRow = *findParamRow(key);
        std::array<std::uint8_t, kParamRowSize> row{};
        std::copy_n(image.begin() + paramRow.start, kParamRowSize, row.begin());
        EncodeParamRow(doc, paramRow, row.data());
        return row;
    };
    // Copies only the listed positions of the encoded row into the image. rewriteRange does the
    // same for an inclusive range, so ('2', 0, 8) copies nine bytes.
    const auto rewrite = [&](char key, std::initializer_list<std::uint8_t> positions) {
        const auto row = rowBytes(key);
        const std::size_t start = findParamRow(key)->start;
        for (std::uint8_t i : positions)
            image[start + i] = row[i];
    };
    // A row's group is rewritten only when its flag field in the document is nonzero.
    const auto flag = [&](char key) {
        const CommandRow* row = findRow(key);
        return fieldWord(doc, row->record, row->flag) != 0;
    };
    const auto range = [](std::uint8_t from, std::uint8_t to) {
        std::vector<std::uint8_t> v;
        for (std::uint8_t i = from; i <= to; ++i)
            v.push_back(i);
        return v;
    };
    const auto rewriteRange = [&](char key, std::uint8_t from, std::uint8_t to) {
        const auto row = rowBytes(key);
        const std::size_t start = findParamRow(key)->start;
        for (std::uint8_t i : range(from, to))
            image[start + i] = row[i];
    };

    if (flag('1')) {
        rewriteRange('1', 0, 2);
        // Row 1's byte 8 is rewritten under row 1's flag on models 23 and 24, but under row 7's
        // flag on 15, 20 and 21.
        if (model == 23 || model == 24)
            rewrite('1', {8});
    }
    if (flag('2'))
        rewriteRange('2', 0, 8);
    if (flag('3'))
        rewriteRange('3', 0, 7);
    if (flag('4')) {
        rewriteRange('4', 0, 2);
        rewrite('4', {5, 6});
    }
    if (flag('5'))
        rewriteRange('5', 0, 10);
    if (flag('6')) {
        rewriteRange('6', 0, 15);
        // The data group positions go as BCD on every model.
        const ParamRow& row6 = *findParamRow('6');
        for (std::size_t i = 2; i <= 5; ++i) {
            image[row6.start + i] = paramToBcd(fieldWord(doc, row6.record, row6.bytes[i].field));
        }
    }
    if (flag('7')) {
        rewriteRange('7', 0, 14);
        const ParamRow& row7 = *findParamRow('7');
        // Row 7's byte 12 takes the field's low byte as is, so 0x1A3 gives 0xA3, replacing the
        // encoder's value.
        image[row7.start + 12] =
            static_cast<std::uint8_t>(fieldWord(doc, row7.record, row7.bytes[12].field) & 0xFF);
        if (model == 15 || model == 20 || model == 21)
            rewrite('1', {8});
    }
    std::array<std::uint8_t, kParamRulesStart - kParamTextsStart> texts{};
    std::copy_n(image.begin() + kParamTextsStart, texts.size(), texts.begin());
    // The texts are encoded over the scanner's own text bytes, so slots the encoder skips keep
    // their values.
    EncodeParamTexts(doc, texts.data());
    if (doc.stringSettings.stringGroupFlag != 0) {
        // The texts up to stringSlot16 (image bytes 112-285).
        std::copy_n(texts.begin(), 286 - kParamTextsStart, image.begin() + kParamTextsStart);
    }
    // With data rules disabled, the scanner's rule bytes stay exactly as it sent them.
    if (doc.dataRules.dataRulesEnable != 0)
        EncodeParamRules(doc, image.data() + kParamRulesStart);

    // The symbology rows: bytes 0-13 as the image builder writes them, but
    // these, which keep the scanner's values.
    const auto keptAsRead = [](char key, std::size_t i) {
        switch (key) {
            case 'B':
                return i == 12;
            case 'G':
                return i == 11;
            case 'H':
                return i == 1;
            case 'I':
                return i >= 10;
            case 'T':
                return i == 3 || i == 4;
            default:
                return false;
        }
    };
    // Only rows keyed 'A' and above, except 'Q' and 'X', whose selected flag is set, are
    // rewritten. Within them, only positions 0-13 that paramRowWrites marks are copied.
    for (const ParamRow& paramRow : paramRows()) {
        if (paramRow.key < 'A' || paramRow.key == 'Q' || paramRow.key == 'X')
            continue;
        if (fieldWord(doc, paramRow.record, kSelectedFlag) == 0)
            continue;
        const auto row = rowBytes(paramRow.key);
        const auto writes = paramRowWrites(paramRow);
        for (std::size_t i = 0; i < 14; ++i) {
            if (writes[i] && !keptAsRead(paramRow.key, i))
                image[paramRow.start + i] = row[i];
        }
        // Byte 286, the text slot just past those copied above, goes back only with a selected
        // Code128 row, whatever the string group flag says.
        if (paramRow.record == RecordId::Code128)
            image[286] = texts[286 - kParamTextsStart];
    }
    // Bytes 318 and 319 are sent as zero on every export.
    image[318] = image[319] = 0;
    return writeImage(image) ? 0 : -1;
}

int HidSettingsTransfer::HidImportSettings(DocumentData& doc) {
    const int model = doc.modelIndex;
    // The import works on a copy, so any failure returns -1 with `doc` untouched.
    DocumentData work = doc;
    if (isLumivoOrZentro(model)) {
        if (importSsiModel(work) != 0)
            return -1;
    } else if (importsDump(model)) {
        HidDump dump{};
        if (!readDump(dump))
            return -1;
        if (model == 25) {
            MoltenaImageBlock block{};
            for (std::size_t n = 0; n < kMoltenaChunks; ++n) {
                const std::size_t from = n * kHidChunkSize;
                // Each chunk is clipped to what is left of the block, so a final partial chunk
                // copies only the remaining bytes.
                std::copy_n(dump[n].begin(), std::min(kHidChunkSize, block.size() - from),
                            block.begin() + static_cast<std::ptrdiff_t>(from));
            }
            work.moltenaImageBlock = block;
        } else {
            // The rule bytes as the scanner sent them: the image decoders
            // read them as BCD, once.
            ParamImage image{};
            PlaceHidDump(dump, image, true);
            DecodeParamImage(work, std::span(image).first<kParamImageSerialSize>(),
                             EscapeControlBytesCounted);
        }
        clock_.sleep(100ms);
    } else {
        // Models with no import here, such as 16, 23 and 24, just wait and return 0 with the
        // document unchanged.
        clock_.sleep(100ms);
        return 0;
    }
    doc = std::move(work);
    return 0;
}

int HidSettingsTransfer::importSsiModel(DocumentData& doc) {
    const int model = doc.modelIndex;
    if (!openBlockMode())
        return -1;
    SsiValueBlock block = doc.ssiValueBlock ? *doc.ssiValueBlock : defaultSsiValueBlock(model);
    const std::span<std::uint8_t> values(block);
    std::array<std::uint8_t, kSsiBlockSize> scratch{};
    const std::span<const std::uint8_t> a(SsiParamsA);
    const std::span<const std::uint16_t> wide(SsiParamsWideHid);

    // Sends one request packet at byte 1, waits 300 ms, then needs a whole 129-byte reply.
    const auto ask = [&](const SsiPacket& request, HidFeatureReport& reply) {
        HidFeatureReport report{};
        std::copy(request.begin(), request.end(), report.begin() + 1);
        if (!write(report))
            return false;
        clock_.sleep(300ms);
        return read(reply);
    };
    const auto payload = [](const HidFeatureReport& r) {
        return std::span<const std::uint8_t>(r).subspan(1);
    };

    HidFeatureReport first{};
    HidFeatureReport second{};
    if (!ask(BuildSsiParamRequest(a.first(50)), first) ||
        !ask(BuildSsiParamRequest(a.subspan(50)), second))
        return -1;
    // Parsed values land straight in `block`; a parse failure returns -1 before `doc` is touched.
    if (!ParseSsiReplyBuf(scratch, payload(first), a.first(50), values.subspan(0, 50)) ||
        !ParseSsiReplyBuf(scratch, payload(second), a.subspan(50), values.subspan(50, 20)))
        return -1;
    clock_.sleep(300ms);

    HidFeatureReport reply{};
    if (!ask(BuildSsiParamRequest(SsiParamsB), reply) ||
        !ParseSsiReplyBuf(scratch, payload(reply), SsiParamsB,
                          values.subspan(kSsiBlockB, SsiParamsB.size())))
        return -1;

    if (!ask(BuildSsiParamRequestWide(wide.first(20)), reply) ||
        !ParseSsiWideReplyBuf(scratch, payload(reply), wide.first(20),
                              values.subspan(kSsiBlockWide, 20)))
        return -1;
    clock_.sleep(300ms);
    if (!ask(BuildSsiParamRequestWide(wide.subspan(20)), reply) ||
        !ParseSsiWideReplyBuf(scratch, payload(reply), wide.subspan(20),
                              values.subspan(kSsiBlockWide + 20, 25)))
        return -1;
    clock_.sleep(100ms);

    // Zentro leaves block mode before the model block, as in the export. Both models send "!DP0"
    // again once the block is read.
    if (model == 19 && !command("!DP0\r", 100ms))
        return -1;
    // Sized from the model's block type; the first 128 bytes come from "!DP2" and the rest from
    // "!DP3", each starting at reply byte 1.
    std::vector<std::uint8_t> modelBlock(model == 17 ? LumivoModelBlock{}.size()
                                                     : ZentroModelBlock{}.size());
    if (!command("!DP2\r", 2000ms) || !read(reply))
        return -1;
    std::copy_n(reply.begin() + 1, 128, modelBlock.begin());
    clock_.sleep(100ms);
    // The same `reply` buffer is reused, since read clears it before every request.
    if (!command("!DP3\r", 2000ms) || !read(reply))
        return -1;
    std::copy_n(reply.begin() + 1, modelBlock.size() - 128, modelBlock.begin() + 128);
    if (!command("!DP0\r", 100ms))
        return -1;

    // Written only after every read and parse has succeeded.
    doc.ssiValueBlock = block;
    if (model == 17) {
        LumivoModelBlock b{};
        std::copy(modelBlock.begin(), modelBlock.end(), b.begin());
        doc.lumivoModelBlock = b;
    } else {
        ZentroModelBlock b{};
        std::copy(modelBlock.begin(), modelBlock.end(), b.begin());
        doc.zentroModelBlock = b;
    }
    return 0;
}

int HidSettingsTransfer::HidImportImageSettings(DocumentData& doc) {
    // Unlike HidImportSettings, this reads the dump for any model and applies DecodeHidImage's
    // overrides.
    ParamImage image{};
    if (HidReadParamImage(image) != 0)
        return -1;
    DocumentData work = doc;
    DecodeHidImage(work, image);
    doc = std::move(work);
    return 0;
}

void DecodeHidImage(DocumentData& doc, const ParamImage& image) {
    // Only the first kParamImageSerialSize bytes go to the generic decoders; the loop below runs
    // after them, so its values win.
    DecodeParamImage(doc, std::span(image).first<kParamImageSerialSize>(),
                     EscapeControlBytesCounted);
    // Where the USB-HID reading differs from the image decoders'.
    for (const ParamRow& paramRow : paramRows()) {
        for (std::size_t i = 0; i < kParamRowSize; ++i) {
            const ParamByte& b = paramRow.bytes[i];
            const std::uint8_t in = image[paramRow.start + i];
            if (b.coding == ParamCoding::Pair) {
                // Pair bytes take the high nibble, so 0x35 gives 3.
                fieldWord(doc, paramRow.record, b.field) = in >> 4;
                continue;
            }
            if (b.coding != ParamCoding::Raw)
                continue;
            std::int32_t& word = fieldWord(doc, paramRow.record, b.field);
            // Row 6 bytes 2-5 are read as BCD and row 7 byte 12 raw on every model. Other raw
            // bytes are taken as is, unless the model is in the byte's decodeBcd set or the field
            // is ibmMaxSliceLength; then the generic decoder's value stays.
            if (paramRow.key == '6' && i >= 2 && i <= 5)
                word = paramFromBcd(in);
            else if (paramRow.key == '7' && i == 12)
                word = in;
            else if (!b.decodeBcd.contains(doc.modelIndex) && b.field != "ibmMaxSliceLength")
                word = in;
        }
    }
    // Each rule row takes three bytes straight from the image, row i at kParamRulesStart + 3i,
    // with no conversion here.
    for (std::size_t i = 0; i < doc.dataRules.rows.size(); ++i) {
        const std::uint8_t* rule = image.data() + kParamRulesStart + 3 * i;
        doc.dataRules.rows[i] = DataRuleRow{rule[0], rule[1], rule[2]};
    }
}

}  // namespace brindle
