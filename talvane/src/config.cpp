// The configuration exports: items, defaults, the raw stream and the
// imager's capabilities; the cache reset and the symbology support table.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "async.h"
#include "items.h"
#include "menu.h"
#include "platform/clock.h"
#include "rellith/imager.h"
#include "session.h"
#include "symbology_tags.h"
#include "talvane.h"

namespace talvane {

// Returns cached records to their empty state: each chosen record is zeroed and its size field is
// set to its own sizeof. KVX_ITEM_ALL clears every listed AllConfig member, but the serial-port
// cache is cleared only when it is asked for by name, so a full reset keeps it.
void ResetConfigItems(uint32_t item) {
    Session& s = session();
    AllConfig& c = s.cache;
    // The outer size is restored on every call, whatever the item, so a cache copied out whole
    // always carries the AllConfig size.
    c.size = sizeof(AllConfig);
    auto reset = [](auto& record) {
        record = {};
        record.size = sizeof(record);
    };
    const bool all = item == KVX_ITEM_ALL;
    if (all || item == KVX_ITEM_BEEPER)
        reset(c.beeper);
    if (all || item == KVX_ITEM_TRIGGER)
        reset(c.trigger);
    if (all || item == KVX_ITEM_DECODER)
        reset(c.decoder);
    if (all || item == KVX_ITEM_POWER)
        reset(c.power);
    if (all || item == KVX_ITEM_VERSION)
        reset(c.version);
    if (all || item == KVX_ITEM_SYMBOLOGY) {
        reset(c.symbology);
        // Zeroing the symbology record also zeroed its sub-records' size fields; each table row
        // gives a sub-record's byte offset and kind, and that sub-record's size is written back
        // there as an int32.
        for (const SymbologyTags& row : symbologyTable()) {
            const auto size = static_cast<int32_t>(subRecordSize(row.kind));
            std::memcpy(reinterpret_cast<char*>(&c.symbology) + row.offset, &size, sizeof size);
        }
    }
    if (item == KVX_ITEM_SERIAL_PORT)
        reset(s.serialCache);
    if (all || item == KVX_ITEM_IMAGE_ACQUISITION)
        reset(c.imageAcquisition);
    if (all || item == KVX_ITEM_IMAGE_TRANSFER)
        reset(c.imageTransfer);
    if (all || item == KVX_ITEM_SEQUENCE_MODE)
        reset(c.sequenceMode);
}

// Marks each symbology index the engine can decode, from the class that kvxReadImagerCapabilities
// sets (0, 1 or 2). Indices in kMatrix need class 2, those in kStacked need class 1 or more, 45
// and 46 need class 2 plus the extended identity, and all others are supported. With class 1,
// index 8 is true and index 0 is false.
void BuildSymbologySupport() {
    Session& s = session();
    const int cls = s.capabilities.symbologyClass;
    static constexpr int kMatrix[] = {0, 1, 9, 13, 17, 18, 24, 25, 26, 28, 29, 30, 31, 42};
    static constexpr int kStacked[] = {8, 14, 16};
    // Indices at or past symbologyCount are never visited, so they stay false.
    s.symbologySupport.fill(false);
    for (int i = 0; i < s.symbologyCount && i < kSymbologyCount; ++i) {
        bool supported = true;
        if (std::find(std::begin(kMatrix), std::end(kMatrix), i) != std::end(kMatrix))
            supported = cls == 2;
        else if (std::find(std::begin(kStacked), std::end(kStacked), i) != std::end(kStacked))
            supported = cls >= 1;
        else if (i == 45 || i == 46)
            supported = cls == 2 && s.identity.extendedIdentity;
        s.symbologySupport[i] = supported;
    }
}

// Switches the engine between unbuffered (0) and buffered (1) output; any mode other than 1 counts
// as 0. Nothing is sent when the session already holds that mode, while in boot code, or without a
// driver. Callers that must resend mode 0 therefore set bufferedMode to 1 first.
void SetBufferedMode(int mode, bool driverFrames) {
    Session& s = session();
    const int m = mode == 1 ? 1 : 0;
    if (m == s.bufferedMode || s.bootCode || !s.driver)
        return;
    s.driver->FlushInputBuffer();
    std::string body;
    AppendTagValue(body, "BUFMOD", m);
    // Unbuffered mode turns the no-read report and the decode headers on (1 - 0 = 1); buffered
    // mode turns both off.
    AppendTagValue(body, "SHWNRD", 1 - m);
    AppendTagValue(body, "DECHDR", 1 - m);
    AppendTagValue(body, "HIBAUD", 1);
    // The mode is the engine's once its answer shows it took it.
    if (sendSettings(body, 64, !driverFrames).answer.took("BUFMOD")) {
        s.bufferedMode = m;
    } else {
        // A refused or missing answer keeps the old mode; after a 250 ms pause the input is
        // flushed, so bytes that arrive late are discarded before the port is read again.
        s.driver->clock().sleep(std::chrono::milliseconds(250));
        s.driver->FlushInputBuffer();
    }
    // pollTrigger is the event the capture calls reset while they hold the port and set when they
    // hand it back; here it is left set only in unbuffered mode.
    if (s.bufferedMode < 1)
        async().pollTrigger.set();
    else
        async().pollTrigger.reset();
    s.driver->FlushInputBuffer();
}

namespace {

// Reads the whole configuration with one bare query byte: '?' for current values, '^' for
// defaults, as kvxReadConfigItem picks. The cache is cleared first, so an item the reply leaves
// out comes back zeroed with its size set. The caller's record is overwritten only after a whole
// reply has been parsed.
uint32_t readAll(AllConfig* record, char query) {
    Session& s = session();
    if (record->size != sizeof(AllConfig))
        return KVX_ERR_STRUCT_SIZE;
    const KeepCurrentSettings keep(query);
    ResetConfigItems(KVX_ITEM_ALL);
    // The whole reply or none of it: one cut short, whose last entry is not
    // whole, is no answer.
    uint32_t length = 0;
    if (!exchange(std::string(1, query), kCommandBufferSize, length))
        return KVX_ERR_INVALID_PARAMETER;
    const std::vector<ReplyEntry> entries = ReplyEntries({s.buffer.data(), length});
    if (entries.empty() || !entries.back().whole || !ParseMenuReply(s.buffer.data(), length))
        return KVX_ERR_INVALID_PARAMETER;
    // Version data is read separately into the cache with all mask bits set. Its result is not
    // checked, so a failed version read still returns success.
    VersionInfo version{};
    version.size = sizeof version;
    version.mask = 0xFF;
    ReadVersionInfo(&version);
    *record = s.cache;
    return KVX_SUCCESS;
}

// Writes the items in a fixed order and stops at the first nonzero result: items written before it
// stay written on the engine, and later ones are not tried. The version and the serial line are
// not written here.
uint32_t writeAll(AllConfig* record) {
    if (record->size != sizeof(AllConfig))
        return KVX_ERR_STRUCT_SIZE;
    uint32_t result = WriteBeeperConfig(&record->beeper);
    if (!result)
        result = WriteTriggerConfig(&record->trigger);
    if (!result)
        result = WriteDecoderConfig(&record->decoder);
    if (!result)
        result = WritePowerConfig(&record->power);
    if (!result)
        result = WriteSymbologyItem(kAllSymbologies, &record->symbology);
    if (!result)
        result = WriteImageAcquisitionConfig(&record->imageAcquisition);
    if (!result)
        result = WriteImageTransferConfig(&record->imageTransfer);
    if (!result)
        result = WriteSequenceModeConfig(&record->sequenceMode);
    return result;
}

// A command sent alone ("SEQDFT", "DEFALT"); the engine's answer decides.
uint32_t sendCommand(const char* tag) {
    Session& s = session();
    std::string body;
    AppendTag(body, tag);
    const SettingsReply reply = sendSettings(body, 32);
    if (reply.sent)
        return reply.answer.code;
    // When nothing was sent, the code comes from menuFailureCode() and is taken before the read
    // buffer is flushed.
    const uint32_t code = menuFailureCode();
    s.driver->FlushReadBuffer();
    return code;
}

bool sameSerial(const SerialPortConfig& a, const SerialPortConfig& b) {
    // Compares only baud rate, data bits, parity and stop bits; the size field and any other
    // fields are ignored.
    return a.baudRate == b.baudRate && a.dataBits == b.dataBits && a.parity == b.parity &&
           a.stopBits == b.stopBits;
}

// The engine's fields of the items whose defaults are read and written
// back, with their mask bits.
struct FieldBit {
    // Mask bit that enables this field in the record.
    uint32_t bit;
    // Byte offset of the field, which restoreDefaults reads as an int32.
    std::size_t offset;
};
#define FB(type, bit, field)       \
    FieldBit {                     \
        bit, offsetof(type, field) \
    }
// Only declared here: each record type used with restoreDefaults needs its own specialization
// below, or there is no definition to link.
template <class Record>
std::vector<FieldBit> defaultsFields();
template <>
std::vector<FieldBit> defaultsFields<BeeperConfig>() {
    using B = BeeperConfig;
    return {FB(B, 0x1, beepOnDecode), FB(B, 0x2, shortBeep), FB(B, 0x4, beepOnMenuCommand),
            FB(B, 0x8, beeperVolume)};
}
template <>
std::vector<FieldBit> defaultsFields<TriggerConfig>() {
    return {FB(TriggerConfig, 0x1, triggerMode), FB(TriggerConfig, 0x2, triggerTimeout)};
}
template <>
std::vector<FieldBit> defaultsFields<DecoderConfig>() {
    using D = DecoderConfig;
    // The four centre-window corners share bit 0x40, so a -1 in any one of them drops all four.
    // Bit 0x1 is in the read mask 2047 but has no entry, so it is always written.
    return {FB(D, 0x2, decodeMultiple),        FB(D, 0x4, aimersDuringDecode),
            FB(D, 0x8, printWeight),           FB(D, 0x10, decodeMethod),
            FB(D, 0x20, centerDecode),         FB(D, 0x40, centerWindowLeft),
            FB(D, 0x40, centerWindowTop),      FB(D, 0x40, centerWindowRight),
            FB(D, 0x40, centerWindowBottom),   FB(D, 0x80, illuminationLeds),
            FB(D, 0x100, upcAddendaDelay),     FB(D, 0x200, compositeCodeDelay),
            FB(D, 0x400, concatenateCodeDelay)};
}
template <>
std::vector<FieldBit> defaultsFields<PowerConfig>() {
    using P = PowerConfig;
    // Listed by field, not by bit. Bits 0x400 and 0x800 are in the read mask 8191 but have no
    // entry, so they are never dropped from the write.
    return {FB(P, 0x1, triggerMode),
            FB(P, 0x2, triggerTimeout),
            FB(P, 0x4, triggerLowPowerTimeout),
            FB(P, 0x8, ledIntensityPercent),
            FB(P, 0x10, systemSpeed),
            FB(P, 0x20, aimerMode),
            FB(P, 0x40, aimerDuration),
            FB(P, 0x80, aimerDelay),
            FB(P, 0x1000, autoAimerTimeout),
            FB(P, 0x100, scanDriverTimeout),
            FB(P, 0x200, rs232LowPowerTimeout)};
}
template <>
std::vector<FieldBit> defaultsFields<ImageAcquisitionConfig>() {
    using A = ImageAcquisitionConfig;
    return {FB(A, 0x1, whiteValue),        FB(A, 0x2, whiteWindow), FB(A, 0x4, maxExposures),
            FB(A, 0x8, illuminationCycle), FB(A, 0x10, aimerCycle), FB(A, 0x20, fixedGain),
            FB(A, 0x40, fixedExposure),    FB(A, 0x80, frameRate),  FB(A, 0x100, captureMode),
            FB(A, 0x800, forceVga)};
}
template <>
std::vector<FieldBit> defaultsFields<ImageTransferConfig>() {
    using T = ImageTransferConfig;
    // All four window corners share bit 0x4. Bit 0x1 has no entry and is never dropped.
    return {
        FB(T, 0x2, subsample),         FB(T, 0x4, windowLeft),        FB(T, 0x4, windowTop),
        FB(T, 0x4, windowRight),       FB(T, 0x4, windowBottom),      FB(T, 0x10, histogramStretch),
        FB(T, 0x8, compression),       FB(T, 0x20, jpegQuality),      FB(T, 0x100, edgeEnhancement),
        FB(T, 0x200, gammaCorrection), FB(T, 0x400, ultraTextFilter), FB(T, 0x800, infinityFilter),
        FB(T, 0x1000, flipImage),      FB(T, 0x2000, speckleFilter)};
}
#undef FB

// Reads an item's defaults and writes them back: only the values the
// engine gave. A field it answered without a value (-1) is left out of the
// write, and so is the whole group of fields under that mask bit.
template <class Record, class Read, class Write>
uint32_t restoreDefaults(uint32_t mask, Read read, Write write) {
    // The mask chooses which fields are asked for, and the read with '^' fills them with the
    // defaults.
    Record record{};
    record.size = sizeof record;
    record.mask = mask;
    const uint32_t result = read(&record, '^');
    if (result)
        return result;
    // Each listed field is read as an int32 at its offset. Mask bits with no listed field are
    // written whatever value came back.
    for (const auto& [bit, offset] : defaultsFields<Record>()) {
        int32_t value;
        std::memcpy(&value, reinterpret_cast<const char*>(&record) + offset, sizeof value);
        if (value == -1)
            record.mask &= ~bit;
    }
    return write(&record);
}

// Restores one item's defaults. The masks ask for every bit up to the item's highest: 15 covers
// 0x1 to 0x8, 2047 covers 0x1 to 0x400, 8191 covers 0x1 to 0x1000, and 4095 covers 0x1 to 0x800.
// Image transfer uses 16191 (0x3F3F), which leaves out 0x40 and 0x80, the bits getLastImage reads
// as the progress window and the percent pointer.
uint32_t setDefaults(uint32_t item) {
    switch (item) {
        case KVX_ITEM_BEEPER:
            return restoreDefaults<BeeperConfig>(15, ReadBeeperConfig, WriteBeeperConfig);
        case KVX_ITEM_TRIGGER:
            return restoreDefaults<TriggerConfig>(3, ReadTriggerConfig, WriteTriggerConfig);
        case KVX_ITEM_DECODER:
            return restoreDefaults<DecoderConfig>(2047, ReadDecoderConfig, WriteDecoderConfig);
        case KVX_ITEM_POWER:
            return restoreDefaults<PowerConfig>(8191, ReadPowerConfig, WritePowerConfig);
        case KVX_ITEM_IMAGE_ACQUISITION:
            return restoreDefaults<ImageAcquisitionConfig>(4095, ReadImageAcquisitionConfig,
                                                           WriteImageAcquisitionConfig);
        case KVX_ITEM_IMAGE_TRANSFER:
            return restoreDefaults<ImageTransferConfig>(
                16191, [](ImageTransferConfig* r, char q) { return ReadImageTransferConfig(r, q); },
                [](ImageTransferConfig* r) { return WriteImageTransferConfig(r); });
        case KVX_ITEM_VERSION:
            return KVX_ERR_UNSUPPORTED;
        case KVX_ITEM_SYMBOLOGY:
            return kvxSetSymbologyDefaults(kAllSymbologies);
        // Reads the default line, then the current one, and writes the defaults only when the two
        // differ, so an equal line is never rewritten.
        case KVX_ITEM_SERIAL_PORT: {
            SerialPortConfig defaults{sizeof(SerialPortConfig), 0, 0, 0, 0, 0};
            SerialPortConfig current = defaults;
            uint32_t result = ReadSerialPortConfig(&defaults, '^');
            if (!result)
                result = ReadSerialPortConfig(&current, '?');
            if (!result && !sameSerial(defaults, current))
                result = WriteSerialPortConfig(&defaults);
            return result;
        }
        case KVX_ITEM_SEQUENCE_MODE:
            return sendCommand("SEQDFT");
        // Before DEFALT the engine is moved onto the default line if it differs. The result of
        // that move is not kept; only movedToDefaults is.
        case KVX_ITEM_ALL: {
            SerialPortConfig current{sizeof(SerialPortConfig), 0, 0, 0, 0, 0};
            SerialPortConfig defaults = current;
            bool movedToDefaults = false;
            // The saved line goes back wherever the engine took any part of
            // the default one, whatever else the answer said.
            if (ReadSerialPortConfig(&current, '?') == KVX_SUCCESS &&
                ReadSerialPortConfig(&defaults, '^') == KVX_SUCCESS &&
                !sameSerial(current, defaults))
                WriteSerialPortConfig(&defaults, &movedToDefaults);
            uint32_t result = sendCommand("DEFALT");
            // The saved line is written back only when DEFALT succeeded and the earlier move
            // happened. A failed DEFALT returns its own code without the write-back.
            if (result == KVX_SUCCESS && movedToDefaults)
                result = WriteSerialPortConfig(&current);
            return result;
        }
        default:
            return KVX_ERR_INVALID_PARAMETER;
    }
}

// An entry is dropped when it begins with any of these prefixes. BUFMOD, SHWNRD, DECHDR and HIBAUD
// are the same tags that SetBufferedMode sends.
constexpr std::string_view kStreamSkipped[] = {"232",    "DLX_XX", "HIBAUD", "REV_",   "IMGMXY",
                                               "IMGMXX", "IMGBPP", "BUFMOD", "SHWNRD", "DECHDR"};

}  // namespace

// Copies a configuration stream without its connection and host entries;
// the count copied.
uint32_t FilterConfigStream(std::string_view reply, char* destination, uint32_t size) {
    // Each entry runs up to and including its ';'. Example: "ABC1;232X;DEF2" splits into "ABC1;",
    // "232X;" and "DEF2", and 9 bytes are copied: "ABC1;DEF2". Each copy is cut to the space left,
    // so copied never exceeds size, and the last entry copied may be cut short.
    uint32_t copied = 0;
    std::size_t pos = 0;
    while (pos < reply.size()) {
        // With no further ';', find gives npos, the min clamps it to size - 1, and the entry runs
        // to the end of the reply.
        const std::size_t end = std::min(reply.find(';', pos), reply.size() - 1) + 1;
        const std::string_view entry = reply.substr(pos, end - pos);
        pos = end;
        if (std::any_of(std::begin(kStreamSkipped), std::end(kStreamSkipped),
                        [&](std::string_view p) { return entry.starts_with(p); }))
            continue;
        const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(entry.size()), size - copied);
        std::memcpy(destination + copied, entry.data(), n);
        copied += n;
    }
    return copied;
}

}  // namespace talvane

using namespace talvane;

// The calls that use the connection; exports.cpp makes them the exported
// functions.
namespace talvane::calls {

TALVANE_API uint32_t kvxReadConfigItem(uint32_t storage, uint32_t item, void* record) {
    if (const uint32_t check = checkConnectedPointer(record))
        return check;
    // A nonzero storage reads current values ('?'); zero reads the defaults ('^'). The version
    // read takes no query, and symbology is read by symbologyCount.
    const char q = storage ? '?' : '^';
    switch (item) {
        case KVX_ITEM_BEEPER:
            return ReadBeeperConfig(static_cast<BeeperConfig*>(record), q);
        case KVX_ITEM_TRIGGER:
            return ReadTriggerConfig(static_cast<TriggerConfig*>(record), q);
        case KVX_ITEM_DECODER:
            return ReadDecoderConfig(static_cast<DecoderConfig*>(record), q);
        case KVX_ITEM_POWER:
            return ReadPowerConfig(static_cast<PowerConfig*>(record), q);
        case KVX_ITEM_VERSION:
            return ReadVersionInfo(static_cast<VersionInfo*>(record));
        case KVX_ITEM_SYMBOLOGY:
            return ReadSymbologyItem(session().symbologyCount, record, q);
        case KVX_ITEM_SERIAL_PORT:
            return ReadSerialPortConfig(static_cast<SerialPortConfig*>(record), q);
        case KVX_ITEM_IMAGE_ACQUISITION:
            return ReadImageAcquisitionConfig(static_cast<ImageAcquisitionConfig*>(record), q);
        case KVX_ITEM_IMAGE_TRANSFER:
            return ReadImageTransferConfig(record, q);
        case KVX_ITEM_SEQUENCE_MODE:
            return ReadSequenceModeConfig(record, q);
        case KVX_ITEM_ALL:
            return readAll(static_cast<AllConfig*>(record), q);
        default:
            return KVX_ERR_INVALID_PARAMETER;
    }
}

TALVANE_API uint32_t kvxWriteConfigItem(uint32_t item, void* record) {
    if (const uint32_t check = checkConnectedPointer(record))
        return check;
    // Dispatches to the item's writer; the version cannot be written.
    switch (item) {
        case KVX_ITEM_BEEPER:
            return WriteBeeperConfig(static_cast<BeeperConfig*>(record));
        case KVX_ITEM_TRIGGER:
            return WriteTriggerConfig(static_cast<TriggerConfig*>(record));
        case KVX_ITEM_DECODER:
            return WriteDecoderConfig(static_cast<DecoderConfig*>(record));
        case KVX_ITEM_POWER:
            return WritePowerConfig(static_cast<PowerConfig*>(record));
        case KVX_ITEM_VERSION:
            return KVX_ERR_UNSUPPORTED;
        case KVX_ITEM_SYMBOLOGY:
            return WriteSymbologyItem(session().symbologyCount, record);
        case KVX_ITEM_SERIAL_PORT:
            return WriteSerialPortConfig(static_cast<SerialPortConfig*>(record));
        case KVX_ITEM_IMAGE_ACQUISITION:
            return WriteImageAcquisitionConfig(static_cast<ImageAcquisitionConfig*>(record));
        case KVX_ITEM_IMAGE_TRANSFER:
            return WriteImageTransferConfig(record);
        case KVX_ITEM_SEQUENCE_MODE:
            return WriteSequenceModeConfig(record);
        case KVX_ITEM_ALL:
            return writeAll(static_cast<AllConfig*>(record));
        default:
            return KVX_ERR_INVALID_PARAMETER;
    }
}

TALVANE_API uint32_t kvxSetConfigItemToDefaults(uint32_t item) {
    Session& s = session();
    if (!s.connected)
        return KVX_ERR_NOT_CONNECTED;
    const uint32_t result = setDefaults(item);
    // Setting the cached mode to 1 makes SetBufferedMode(0) send the unbuffered settings, because
    // it sends nothing when the session already holds that mode.
    s.bufferedMode = 1;
    SetBufferedMode(0, true);
    return result;
}

TALVANE_API uint32_t kvxReadConfigStream(char* buffer, uint32_t bufferSize, uint32_t* length) {
    Session& s = session();
    if (!s.connected)
        return KVX_ERR_NOT_CONNECTED;
    if (checkPointer(buffer) || checkPointer(length))
        return KVX_ERR_INVALID_PARAMETER;
    uint32_t replyLength = 0;
    if (!exchange("$", kCommandBufferSize, replyLength))
        return KVX_ERR_NO_RESPONSE;
    // The stream ends with the "." that closes the engine's reply; one cut
    // short is no configuration.
    if (replyLength == 0 || s.buffer[replyLength - 1] != '.')
        return KVX_ERR_NO_RESPONSE;
    // The closing '.' is dropped. *length first gets the whole unfiltered size, which the caller
    // sees along with BUFFER_TOO_SMALL; for example, a 120-byte reply gives 119, which a 119-byte
    // buffer refuses. Because the check uses the unfiltered size, the filtered copy always fits.
    --replyLength;
    *length = replyLength;
    if (replyLength >= bufferSize)
        return KVX_ERR_BUFFER_TOO_SMALL;
    *length = FilterConfigStream({s.buffer.data(), replyLength}, buffer, bufferSize);
    return KVX_SUCCESS;
}

TALVANE_API uint32_t kvxWriteConfigStream(const char* data, uint32_t length) {
    Session& s = session();
    if (!s.connected)
        return KVX_ERR_NOT_CONNECTED;
    if (checkPointer(data))
        return KVX_ERR_INVALID_PARAMETER;
    s.driver->FlushReadBuffer();
    s.driver->FlushWriteBuffer();
    // A stream may set the engine's line too: one this port cannot carry is
    // not sent; the host follows what the engine took, before anything more
    // is said to it.
    const LineRequest line = LineRequestOf({data, length});
    if (const uint32_t code = HostCanCarry(line))
        return code;
    // Stays NO_RESPONSE when the stream was not sent.
    uint32_t result = KVX_ERR_NO_RESPONSE;
    const SettingsReply reply = sendSettings({data, length});
    // If the host cannot follow the line the engine took, the call fails before buffered mode is
    // restored, even when the engine's answer was success.
    if (!FollowEngineLine(line, reply.answer).ok) {
        s.driver->FlushReadBuffer();
        return KVX_ERR_NO_RESPONSE;
    }
    if (reply.sent) {
        s.driver->FlushReadBuffer();
        // Same forcing as in kvxSetConfigItemToDefaults, so that mode 0 is actually resent.
        s.bufferedMode = 1;
        SetBufferedMode(0, true);
        result = reply.answer.code;
    }
    s.driver->FlushReadBuffer();
    return result;
}

TALVANE_API uint32_t kvxReadImagerCapabilities(ImagerCapabilities* capabilities) {
    Session& s = session();
    if (const uint32_t check = checkConnectedPointer(capabilities))
        return check;
    // Accepts the full record or the older 20-byte form. The three queries give the image size and
    // whether maximum lengths exist for Data Matrix and PDF417, which decides symbologyClass.
    const bool full = capabilities->size == sizeof(ImagerCapabilities);
    if (!full && capabilities->size != 20)
        return KVX_ERR_STRUCT_SIZE;
    std::string body;
    AppendTagQuery(body, "IMG", '?');
    AppendTagQuery(body, "IDMMAX", '?');
    AppendTagQuery(body, "PDFMAX", '?');
    uint32_t length = 0;
    // A reply no longer than the query plus one byte counts as no answer. An ENQ error from the
    // driver makes the call report unsupported.
    if (!exchange(body, kCommandBufferSize, length) || length <= body.size() + 1)
        return s.driver->GetLastError() == rellith::kErrorEngineEnq ? KVX_ERR_UNSUPPORTED
                                                                    : KVX_ERR_NO_RESPONSE;
    // The image size with its values, and an answer (a value, or none: the
    // class) for each of the two maximum lengths, which end the reply; a
    // reply that is no answer leaves what was known.
    const QueryReply q = readQueryReply(body, length);
    if (!q.hasValue("IMGMXX") || !q.hasValue("IMGMXY") || !q.answers("IDMMAX") ||
        !q.answers("PDFMAX"))
        return KVX_ERR_NO_RESPONSE;
    // The two maximum lengths are unknown unless the answer gives them.
    s.cache.symbology.dataMatrix.maxLength = -1;
    s.cache.symbology.pdf417.maxLength = -1;
    q.keep();
    // IDMMAX with a value gives class 2, whatever PDFMAX says; PDFMAX with a value alone gives
    // class 1; neither gives 0.
    s.capabilities.symbologyClass = q.hasValue("IDMMAX") ? 2 : q.hasValue("PDFMAX") ? 1 : 0;
    const uint32_t size = capabilities->size;
    // Copying starts at offset 4, so the caller's size field stays as it was and the 20-byte form
    // receives only the 16 bytes after it.
    std::memcpy(reinterpret_cast<char*>(capabilities) + 4,
                reinterpret_cast<const char*>(&s.capabilities) + 4, size - 4);
    if (full) {
        body.clear();
        AppendTag(body, "ENGFSL");
        if (exchange(body, 256, length)) {
            // The engine information where the engine gives it; else the
            // code of an engine that has none.
            const QueryReply info = readQueryReply(body, length);
            if (info.hasValue("ENGFSL")) {
                info.keep();
            } else {
                const bool serial = s.identity.serialImager;
                // Example: an extended-identity engine with 1280 columns gets 121, or 120 when it
                // is a serial imager. Without the extended identity the code is 51, or 50 for a
                // serial imager.
                const int code = !s.identity.extendedIdentity    ? 51
                                 : s.capabilities.columns <= 752 ? 101
                                                                 : 121;
                s.capabilities.engineCode = serial ? code - 1 : code;
            }
            // When the ENGFSL exchange fails, the engineCode copied above stays in the caller's
            // record.
            capabilities->engineCode = s.capabilities.engineCode;
        }
    }
    // Support is rebuilt from the class just set, for both record forms.
    BuildSymbologySupport();
    return KVX_SUCCESS;
}

}  // namespace talvane::calls
