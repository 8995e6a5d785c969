// Readers and writers of the configuration items 0-4 and 6-9.
#include "items.h"

#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "async.h"
#include "menu.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/pointer_probe.h"
#include "rellith/imager.h"
#include "session.h"
#include "symbology_tags.h"

namespace talvane {

// A rate's index here is the value sent and read as 232BAD: index 9 is 115200.
const uint32_t kBaudRates[13] = {300,   600,   1200,   2400,   4800,   9600,  19200,
                                 38400, 57600, 115200, 230400, 460800, 921600};

// A row's index here is the value of 232WRD. Each row holds data bits, a parity letter and stop
// bits.
const WordFormat kWordFormats[15] = {
    {7, 'N', 1}, {7, 'N', 2}, {8, 'N', 1}, {7, 'E', 1}, {7, 'E', 2},
    {8, 'E', 1}, {7, 'O', 1}, {7, 'O', 2}, {8, 'O', 1}, {7, 'S', 1},
    {7, 'S', 2}, {8, 'S', 1}, {7, 'M', 1}, {7, 'M', 2}, {8, 'M', 1},
};

// Only a readable pointer passes. Any other probe result, including a write-only state, gives
// KVX_ERR_INVALID_PARAMETER.
uint32_t checkPointer(const void* record) {
    return platform::probePointer(record) == platform::kPointerReadable ? KVX_SUCCESS
                                                                        : KVX_ERR_INVALID_PARAMETER;
}

// The connection is checked before the pointer, so a disconnected call reports
// KVX_ERR_NOT_CONNECTED even when the record is bad.
uint32_t checkConnectedPointer(const void* record) {
    if (!session().connected)
        return KVX_ERR_NOT_CONNECTED;
    return checkPointer(record);
}

// For "SDK Revision: $ProjectRevision: 1.35 $", the first '$' is followed by "ProjectRevision:".
// The text starts after that colon and one space and ends before " $", which gives "1.35". Text
// without a '$' is returned up to its first NUL. A '$' with no later colon gives an empty string.
std::string RevisionText(std::string_view text) {
    const auto dollar = text.find('$');
    if (dollar == std::string_view::npos)
        return std::string(text.substr(0, text.find('\0')));
    const auto colon = text.find(':', dollar);
    if (colon == std::string_view::npos)
        return {};
    std::size_t start = colon + 1;
    if (start < text.size() && text[start] == ' ')
        ++start;
    // The end is the next '$' or the end of the text. A trailing space is dropped only when a
    // closing '$' was found.
    std::size_t end = std::min(text.find('$', start), text.size());
    if (end < text.size() && end > start && text[end - 1] == ' ')
        --end;
    return std::string(text.substr(start, end - start));
}

namespace {

// Gives a writable view of the int32 field at a byte offset of the record. The offsets come from
// offsetof in the field tables.
int32_t& intAt(void* record, std::size_t offset) {
    return *reinterpret_cast<int32_t*>(static_cast<char*>(record) + offset);
}
// The read goes through memcpy, so any record address can be read.
int32_t intAt(const void* record, std::size_t offset) {
    int32_t v;
    std::memcpy(&v, static_cast<const char*>(record) + offset, sizeof v);
    return v;
}

// A tag and where its field sits.
struct Field {
    // The tag sent to and named by the engine.
    const char* tag;
    // The record's mask bit that selects this field. Several fields may share one bit, as the four
    // window sides do.
    uint32_t bit;
    // Where the int32 value sits in the record's full layout.
    std::size_t offset;
};

// The mask bits of the fields the engine took; a bit that stands for
// several fields only where it took them all.
template <class Fields>
uint32_t takenBits(const Fields& fields, const SettingsAnswer& answer) {
    uint32_t taken = 0, missed = 0;
    for (const Field& f : fields)
        (answer.took(f.tag) ? taken : missed) |= f.bit;
    return taken & ~missed;
}

// What a write leaves known in a cached record's mask: what was known, less
// each field written whose answer did not say that the engine took or
// refused it (an answer cut short, garbled, naming another value, none at
// all; beside a refusal that names no setting, one it does not name): the
// engine may hold the old value or the new, and the SDK asks again. Plus
// what the engine took.
template <class Fields>
uint32_t maskAfterWrite(uint32_t known, const Fields& written, const SettingsAnswer& answer) {
    uint32_t unsure = 0;
    for (const Field& f : written)
        if (!answer.took(f.tag) && !answer.refusedTag(f.tag))
            unsure |= f.bit;
    // Example: the known mask 0x7 and a write of bit 0x2 that no answer mentions drop to 0x5. If
    // the engine took the field, the bit comes back through takenBits.
    return (known & ~unsure) | takenBits(written, answer);
}

// A copy of the settings (a cached record, the current settings) after a
// write of the fields `written` (of the record's `fields`): it becomes the
// caller's record, but each field the engine did not take keeps the value
// it had.
template <class Record, class Fields>
void takeAnswered(Record& copy, const Record& record, const Fields& fields,
                  const std::vector<Field>& written, const SettingsAnswer& answer) {
    // The old values are saved first, because copying the caller's record over the copy would lose
    // them.
    const Record before = copy;
    copy = record;
    for (const Field& f : fields)
        if (!answer.took(f.tag))
            intAt(&copy, f.offset) = intAt(&before, f.offset);
    copy.mask = maskAfterWrite(before.mask, written, answer);
}

// The checks every masked item makes first: a mask of 0 gives 15, a size
// other than the item's full or older layout 260.
uint32_t checkRecord(const void* record, uint32_t fullSize, uint32_t olderSize) {
    // head[0] is the size field and head[1] the mask. The mask is checked first, so a mask of 0
    // gives 15 even when the size is also wrong.
    uint32_t head[2];
    std::memcpy(head, record, sizeof head);
    if (head[1] == 0)
        return KVX_ERR_INVALID_PARAMETER;
    if (head[0] != fullSize && head[0] != olderSize)
        return KVX_ERR_STRUCT_SIZE;
    return KVX_SUCCESS;
}

bool isCf2d() {
    // Case-insensitive compare: "cf2d" also matches.
    return strcasecmp(session().identity.deviceName, "CF2D") == 0;
}

}  // namespace

// ---------------------------------------------------------------- queries

QueryReply askEngine(std::string_view body, bool framedHere, uint32_t capacity) {
    // With framedHere the body is wrapped by FrameMenuCommand and sent raw. Otherwise exchange
    // frames it. A failed exchange returns an empty reply with no entries.
    uint32_t length = 0;
    const bool exchanged = framedHere ? exchangeRaw(FrameMenuCommand(body), capacity, length)
                                      : exchange(body, capacity, length);
    if (!exchanged)
        return {};
    return readQueryReply(body, length);
}

// Builds the reply from the first length bytes of the session buffer. Only whole entries with a
// status, for tags the body asked, are kept. The first of identical repeats is kept once.
QueryReply readQueryReply(std::string_view body, uint32_t length) {
    Session& s = session();
    QueryReply q;
    q.exchanged = true;
    q.length = length;
    const AskedTags asked(body);
    std::vector<ReplyEntry> entries = ReplyEntries({s.buffer.data(), length});
    // A tag the reply names twice, saying two things, is not answered.
    auto sameAnswer = [](const ReplyEntry& a, const ReplyEntry& b) {
        return a.text == b.text && a.refused() == b.refused();
    };
    for (const ReplyEntry& e : entries) {
        // q.find skips an entry for a tag already kept, so each tag appears at most once.
        if (!e.whole || e.status == 0 || !asked.covers(e.tag) || q.find(e.tag))
            continue;
        // If the reply names a tag twice with different text, or once refused and once not,
        // neither entry is kept. The tag then reads as unanswered, and callers that need it report
        // no response.
        const bool twofold = std::any_of(entries.begin(), entries.end(), [&](const ReplyEntry& o) {
            return o.whole && o.tag == e.tag && !sameAnswer(o, e);
        });
        if (!twofold)
            q.entries.push_back(e);
    }
    return q;
}

// ParseMenuEntries stores the kept values in the session caches. The readers copy from those
// caches after calling this.
void QueryReply::keep() const {
    ParseMenuEntries(entries);
}

const ReplyEntry* QueryReply::find(std::string_view tag) const {
    for (const ReplyEntry& e : entries)
        if (e.tag == tag)
            return &e;
    return nullptr;
}

bool QueryReply::answers(std::string_view tag) const {
    return find(tag) != nullptr;
}

bool QueryReply::refuses(std::string_view tag) const {
    const ReplyEntry* e = find(tag);
    return e && e->refused();
}

bool QueryReply::hasValue(std::string_view tag) const {
    const ReplyEntry* e = find(tag);
    return e && !e->refused();
}

// Only a '^' query, which reads the defaults, snapshots the six parts of the session that reply
// parsing can change.
KeepCurrentSettings::KeepCurrentSettings(char query) : active_(query == '^') {
    if (!active_)
        return;
    const Session& s = session();
    cache_ = s.cache;
    serial_ = s.serialCache;
    capabilities_ = s.capabilities;
    acquisition_ = s.imgAcqu;
    transfer_ = s.currentTransfer;
    trigger_ = s.activeTrigger;
}

// The snapshot is restored when the reader returns, so values parsed from a defaults reply never
// stay in the session.
KeepCurrentSettings::~KeepCurrentSettings() {
    if (!active_)
        return;
    Session& s = session();
    s.cache = cache_;
    s.serialCache = serial_;
    s.capabilities = capabilities_;
    s.imgAcqu = acquisition_;
    s.currentTransfer = transfer_;
    s.activeTrigger = trigger_;
}

namespace {

// Whether the reply answers every field asked, with a value or a refusal.
bool answersAll(const QueryReply& q, const std::vector<Field>& fields) {
    // A failed exchange never counts as answered. An exchanged reply with no fields asked counts
    // as answered.
    return q.exchanged && std::all_of(fields.begin(), fields.end(),
                                      [&](const Field& f) { return q.answers(f.tag); });
}

// Each field the engine answered without a value (it refused the query or
// does not know the tag) reads -1 in these records.
void markRefused(const QueryReply& q, const std::vector<Field>& fields,
                 std::initializer_list<void*> records) {
    // Each refused field is set to -1 in every record listed, typically the caller's record and
    // the cache, or only the cache.
    for (const Field& f : fields)
        if (q.refuses(f.tag))
            for (void* r : records)
                intAt(r, f.offset) = -1;
}

// Asks the engine for the fields (body): false unless it answered every
// one; each answered without a value then reads -1 in `records`.
bool askFields(const std::string& body, const std::vector<Field>& fields,
               std::initializer_list<void*> records) {
    // Nothing is kept unless every field was answered, so a partial reply leaves the caches as
    // they were.
    const QueryReply q = askEngine(body);
    if (!answersAll(q, fields))
        return false;
    q.keep();
    markRefused(q, fields, records);
    return true;
}

}  // namespace

// --------------------------------------------------------- beeper, trigger

namespace {

// Mask 0xF selects all four beeper fields. readSmallItem then asks for the "BEP" group and MNUBEP.
constexpr Field kBeeperFields[] = {
    {"BEPDEC", 0x1, offsetof(BeeperConfig, beepOnDecode)},
    {"BEPBIP", 0x2, offsetof(BeeperConfig, shortBeep)},
    {"MNUBEP", 0x4, offsetof(BeeperConfig, beepOnMenuCommand)},
    {"BEPLVL", 0x8, offsetof(BeeperConfig, beeperVolume)},
};
constexpr Field kTriggerFields[] = {
    {"TRGMOD", 0x1, offsetof(TriggerConfig, triggerMode)},
    {"TRGSTO", 0x2, offsetof(TriggerConfig, triggerTimeout)},
};

// A read succeeds when the engine answered every field asked; a field it
// answered without a value reads -1. Fields not asked read 0.
template <class Record, std::size_t N>
uint32_t readSmallItem(Record* record, Record& cached, const Field (&fields)[N], char query,
                       bool group) {
    // The full and older sizes are equal here, so only the exact record size passes.
    if (const uint32_t check = checkRecord(record, sizeof(Record), sizeof(Record)))
        return check;
    std::vector<Field> asked;
    for (const Field& f : fields)
        if (record->mask & f.bit)
            asked.push_back(f);
    std::string body;
    // With all four bits set, the BEP group query and MNUBEP replace the four single tags. asked
    // still lists all four, so each must come back.
    if (group && (record->mask & 0xF) == 0xF) {
        AppendTagQuery(body, "BEP", query);
        AppendTagQuery(body, "MNUBEP", query);
    } else {
        for (const Field& f : asked)
            AppendTagQuery(body, f.tag, query);
    }
    // A mask with none of the item's bits asks nothing and returns KVX_ERR_NO_RESPONSE.
    if (body.empty())
        return KVX_ERR_NO_RESPONSE;
    if (!askFields(body, asked, {&cached}))
        return KVX_ERR_NO_RESPONSE;
    // The caller's size and mask are put on the cache before it is copied back, so the record
    // keeps its own.
    cached.size = record->size;
    cached.mask = record->mask;
    *record = cached;
    return KVX_SUCCESS;
}

// Writes the selected fields; each of `copies` then takes what the engine
// took.
template <class Record, std::size_t N>
uint32_t writeSmallItem(const Record* record, std::initializer_list<Record*> copies,
                        const Field (&fields)[N]) {
    // Values are written in table order, one tag per selected bit.
    if (const uint32_t check = checkRecord(record, sizeof(Record), sizeof(Record)))
        return check;
    std::string body;
    std::vector<Field> written;
    for (const Field& f : fields)
        if (record->mask & f.bit) {
            AppendTagValue(body, f.tag, intAt(record, f.offset));
            written.push_back(f);
        }
    if (body.empty())
        return KVX_ERR_NO_RESPONSE;
    const SettingsReply reply = sendSettings(body);
    for (Record* copy : copies) {
        // If the send failed, the copies keep their values, but their masks forget each field
        // written.
        if (reply.sent)
            takeAnswered(*copy, *record, fields, written, reply.answer);
        else
            copy->mask = maskAfterWrite(copy->mask, written, reply.answer);
    }
    // When sent, the answer's own code is returned, which may report a refusal while the other
    // fields were taken.
    return reply.sent ? reply.answer.code : uint32_t{KVX_ERR_NO_RESPONSE};
}

}  // namespace

uint32_t ReadBeeperConfig(BeeperConfig* record, char query) {
    const KeepCurrentSettings keep(query);
    ResetConfigItems(KVX_ITEM_BEEPER);
    // On a CF2D engine the beeper is neither asked nor checked, and the call reports success
    // without touching the record.
    if (isCf2d())
        return KVX_SUCCESS;
    return readSmallItem(record, session().cache.beeper, kBeeperFields, query, true);
}

uint32_t WriteBeeperConfig(const BeeperConfig* record) {
    // On a CF2D engine nothing is sent, and success is returned.
    if (isCf2d())
        return KVX_SUCCESS;
    return writeSmallItem(record, {&session().cache.beeper}, kBeeperFields);
}

uint32_t ReadTriggerConfig(TriggerConfig* record, char query) {
    const KeepCurrentSettings keep(query);
    ResetConfigItems(KVX_ITEM_TRIGGER);
    return readSmallItem(record, session().cache.trigger, kTriggerFields, query, false);
}

uint32_t WriteTriggerConfig(const TriggerConfig* record) {
    Session& s = session();
    // The trigger cache and the active trigger both take what the engine took.
    return writeSmallItem(record, {&s.cache.trigger, &s.activeTrigger}, kTriggerFields);
}

// Presses (on nonzero) or releases the trigger. An installed hardware trigger callback is used and
// gives 1. Otherwise the driver's write result is returned. Without a driver it returns 0 at once.
int SetSoftwareTrigger(int on) {
    Session& s = session();
    if (!s.driver)
        return 0;
    // Waits in 1 ms steps for the shared hardware-line flag. The flag is cleared again on both
    // paths below.
    while (hardwareLineBusy().test_and_set())
        s.driver->clock().sleep(std::chrono::milliseconds(1));
    int result;
    if (s.hardwareTrigger) {
        s.hardwareTrigger(on ? 1 : 0);
        result = 1;
    } else {
        // SYN, then 'T' to press or 'U' to release, then CR and '.'.
        const char bytes[] = {kSyn, on ? 'T' : 'U', kCr, '.'};
        result = s.driver->WriteBulkData(bytes, sizeof bytes, 0, 1);
    }
    hardwareLineBusy().clear();
    return result;
}

// ------------------------------------------------------------ sequence mode

uint32_t FormatSequenceBlocks(const SequenceModeConfig& record, std::string& text) {
    // Writes up to 12 blocks as text. Each block is two hex digits of the symbology's code
    // identifier, four decimal digits of length, up to 31 match bytes in hex, then "FF". A final
    // "FF" ends the list. A first block marked with kSymbologyCount stands for no blocks and gives
    // "FFFF".
    static constexpr char kHex[] = "0123456789abcdef";
    text.clear();
    const uint32_t count = std::min<uint32_t>(record.blockCount, 12);
    if (count > 0 && record.blocks[0].symbologyIndex != kSymbologyCount) {
        for (uint32_t b = 0; b < count; ++b) {
            const SequenceBlock& block = record.blocks[b];
            // The index may equal kSymbologyCount for a later block. The length must be 0 to 9999,
            // so "%04d" always gives four digits.
            if (block.symbologyIndex < 0 || block.symbologyIndex > kSymbologyCount ||
                block.length < 0 || block.length > 9999)
                return KVX_ERR_INVALID_PARAMETER;
            const auto id = static_cast<unsigned char>(kCodeIdentifiers[block.symbologyIndex]);
            text += kHex[id >> 4];
            text += kHex[id & 0xF];
            char digits[8];
            std::snprintf(digits, sizeof digits, "%04d", block.length);
            text += digits;
            // Match bytes stop at the first NUL or after 31 bytes.
            for (int i = 0; i < 31 && block.matchBytes[i] != '\0'; ++i) {
                const auto byte = static_cast<unsigned char>(block.matchBytes[i]);
                text += kHex[byte >> 4];
                text += kHex[byte & 0xF];
            }
            text += "FF";
        }
        text += "FF";
    } else {
        text = "FFFF";
    }
    // Text longer than 256 characters is rejected and left empty, so the caller never sends or
    // copies a partial list.
    if (text.size() > 256) {
        text.clear();
        return KVX_ERR_INVALID_PARAMETER;
    }
    return KVX_SUCCESS;
}

// Reads the text back into blocks. On any error blockCount becomes 0 and block 0 holds the
// no-blocks marker, as set first here.
uint32_t ParseSequenceBlocks(std::string_view text, SequenceModeConfig& record) {
    record.blockCount = 0;
    record.blocks[0] = SequenceBlock{kSymbologyCount, 9999, {}};
    // Only the text before a NUL, and at most 544 characters, is read.
    text = text.substr(0, std::min<std::size_t>(text.find('\0'), 544));
    // Block and list ends are "FF" in either case.
    auto isEnd = [&](std::size_t at) {
        return at + 2 <= text.size() && (text[at] == 'F' || text[at] == 'f') &&
               (text[at + 1] == 'F' || text[at + 1] == 'f');
    };
    std::size_t pos = 0;
    uint32_t count = 0;
    while (pos < text.size() && count < 12) {
        if (isEnd(pos))
            break;
        // The two hex digits are looked up among the first 47 code identifiers. The block's
        // symbology index is the position found. Zero or an unknown value fails.
        const int32_t id = ParseFixedNumber(text.substr(pos), 2, true);
        const char* found =
            id > 0 ? static_cast<const char*>(std::memchr(kCodeIdentifiers, id, 47)) : nullptr;
        const int32_t length =
            found ? ParseFixedNumber(text.substr(std::min(pos + 2, text.size())), 4, false) : -1;
        if (!found || length < 0) {
            record.blockCount = 0;
            return KVX_ERR_INVALID_PARAMETER;
        }
        // Skips the 2 identifier digits and 4 length digits.
        pos += 6;
        SequenceBlock block{static_cast<int32_t>(found - kCodeIdentifiers), length, {}};
        int bytes = 0;
        // Up to 31 match bytes, two hex digits each, until an end mark or the end of the text.
        while (bytes < 31 && pos < text.size() && !isEnd(pos)) {
            const int32_t v = ParseFixedNumber(text.substr(pos), 2, true);
            if (v < 0) {
                record.blockCount = 0;
                return KVX_ERR_INVALID_PARAMETER;
            }
            block.matchBytes[bytes++] = static_cast<char>(v);
            pos += 2;
        }
        // A block's "FF" is consumed here. The list's closing "FF" then stops the outer loop.
        if (isEnd(pos))
            pos += 2;
        record.blocks[count++] = block;
    }
    record.blockCount = count;
    return KVX_SUCCESS;
}

// Serves two layouts: the full record carries the blocks themselves, and the text form carries
// them as one text field. Bit 0x1 selects the enable and bit 0x2 the blocks.
uint32_t ReadSequenceModeConfig(void* record, char query) {
    const KeepCurrentSettings keep(query);
    auto* full = static_cast<SequenceModeConfig*>(record);
    if (const uint32_t check =
            checkRecord(record, sizeof(SequenceModeConfig), sizeof(SequenceModeTextConfig)))
        return check;
    const bool textForm = full->size == sizeof(SequenceModeTextConfig);
    std::string body;
    if (full->mask & 0x1)
        AppendTagQuery(body, "SEQ_EN", query);
    if (full->mask & 0x2)
        AppendTagQuery(body, "SEQBLK", query);
    // Unlike the other items, a mask with neither bit set succeeds without asking the engine.
    if (body.empty())
        return KVX_SUCCESS;
    // The blocks are a text: the engine must answer them with one.
    const QueryReply q = askEngine(body);
    // SEQ_EN may be answered with a refusal, but SEQBLK needs a value.
    if (!q.exchanged || ((full->mask & 0x1) && !q.answers("SEQ_EN")) ||
        ((full->mask & 0x2) && !q.hasValue("SEQBLK")))
        return KVX_ERR_NO_RESPONSE;
    q.keep();
    const SequenceModeConfig& cached = session().cache.sequenceMode;
    if (full->mask & 0x1)
        full->sequenceEnable = q.refuses("SEQ_EN") ? -1 : cached.sequenceEnable;
    if (!(full->mask & 0x2))
        return KVX_SUCCESS;
    if (!textForm) {
        full->blockCount = cached.blockCount;
        std::memcpy(full->blocks, cached.blocks, sizeof full->blocks);
        return KVX_SUCCESS;
    }
    auto* form = static_cast<SequenceModeTextConfig*>(record);
    std::string text;
    const uint32_t result = FormatSequenceBlocks(cached, text);
    // One byte of the field is kept for the NUL. The field is zero-filled first, so the text is
    // always terminated.
    const std::size_t room = sizeof form->blockText - 1;
    std::memset(form->blockText, 0, sizeof form->blockText);
    std::memcpy(form->blockText, text.data(), std::min(text.size(), room));
    // A cut text still fills the field with its first part. A formatting error returns its own
    // code with an empty, zeroed field.
    if (result == KVX_SUCCESS && text.size() > room)
        return KVX_ERR_BUFFER_TOO_SMALL;  // cut at the field's end
    return result;
}

// Text-form blocks are sent as the caller wrote them, up to the field's length. Full-form blocks
// are formatted and checked first.
uint32_t WriteSequenceModeConfig(const void* record) {
    const auto* full = static_cast<const SequenceModeConfig*>(record);
    if (const uint32_t check =
            checkRecord(record, sizeof(SequenceModeConfig), sizeof(SequenceModeTextConfig)))
        return check;
    const bool textForm = full->size == sizeof(SequenceModeTextConfig);
    const auto* form = static_cast<const SequenceModeTextConfig*>(record);
    std::string text;
    if (full->mask & 0x2) {
        if (textForm) {
            text.assign(form->blockText, strnlen(form->blockText, sizeof form->blockText));
        } else if (const uint32_t result = FormatSequenceBlocks(*full, text)) {
            return result;
        }
    }
    std::string body;
    if (full->mask & 0x1)
        AppendTagValue(body, "SEQ_EN", full->sequenceEnable);
    if (full->mask & 0x2)
        AppendTagText(body, "SEQBLK", text);
    if (body.empty())
        return KVX_SUCCESS;
    // The offsets are unused because values are copied explicitly below, not through intAt.
    static constexpr Field kSequenceFields[] = {{"SEQ_EN", 0x1, 0}, {"SEQBLK", 0x2, 0}};
    std::vector<Field> written;
    for (const Field& f : kSequenceFields)
        if (full->mask & f.bit)
            written.push_back(f);
    const SettingsReply reply = sendSettings(body);
    SequenceModeConfig& cached = session().cache.sequenceMode;
    // The cache's mask is updated before the send result is checked, so a failed send also forgets
    // what was written.
    cached.mask = maskAfterWrite(cached.mask, written, reply.answer);
    if (!reply.sent)
        return KVX_ERR_NO_RESPONSE;
    const SettingsAnswer& answer = reply.answer;
    if ((full->mask & 0x1) && answer.took("SEQ_EN"))
        cached.sequenceEnable = full->sequenceEnable;
    uint32_t result = KVX_SUCCESS;
    if ((full->mask & 0x2) && answer.took("SEQBLK")) {
        if (textForm) {
            // Text that the engine took is parsed into the cache. A parse error is returned only
            // when the engine's answer itself reported no error.
            result = ParseSequenceBlocks(text, cached);
        } else {
            cached.blockCount = full->blockCount;
            std::memcpy(cached.blocks, full->blocks, sizeof cached.blocks);
        }
    }
    return answer.code ? answer.code : result;
}

// ---------------------------------------------------------- decoder, power

namespace {

bool illuminationAllowed() {
    const Identity& id = session().identity;
    return id.extendedIdentity && id.illuminationSelection;
}

// Bit 0x1 (MSG_MX) is only read. WriteDecoderConfig skips it.
constexpr Field kDecoderQueries[] = {
    {"MSG_MX", 0x1, offsetof(DecoderConfig, maxMessageSize)},
    {"SHOTGN", 0x2, offsetof(DecoderConfig, decodeMultiple)},
    {"SCNAIM", 0x4, offsetof(DecoderConfig, aimersDuringDecode)},
    {"PRTWGT", 0x8, offsetof(DecoderConfig, printWeight)},
    {"DECMOD", 0x10, offsetof(DecoderConfig, decodeMethod)},
};
// The four window sides share bit 0x40. takenBits keeps that bit only when the engine took all
// four.
constexpr Field kDecoderWindow[] = {
    {"DECLFT", 0x40, offsetof(DecoderConfig, centerWindowLeft)},
    {"DECTOP", 0x40, offsetof(DecoderConfig, centerWindowTop)},
    {"DECRGT", 0x40, offsetof(DecoderConfig, centerWindowRight)},
    {"DECBOT", 0x40, offsetof(DecoderConfig, centerWindowBottom)},
};
constexpr Field kDecoderCenter = {"DECWIN", 0x20, offsetof(DecoderConfig, centerDecode)};
constexpr Field kDecoderIllumination = {"ENGILL", 0x80, offsetof(DecoderConfig, illuminationLeds)};
constexpr Field kDecoderDelays[] = {
    {"DLYADD", 0x100, offsetof(DecoderConfig, upcAddendaDelay)},
    {"DLYCCT", 0x400, offsetof(DecoderConfig, concatenateCodeDelay)},
    {"DLYCOM", 0x200, offsetof(DecoderConfig, compositeCodeDelay)},
};

// The fields of the 64-byte layout that only some engines carry: the
// illumination (else the record reads 1, and a mask of just that bit is
// done) and the delays (else the cache reads -1).
std::vector<Field> decoderEngineFields(DecoderConfig* record, uint32_t& result) {
    Session& s = session();
    std::vector<Field> fields;
    if (record->mask & 0x80) {
        if (illuminationAllowed()) {
            fields.push_back(kDecoderIllumination);
        } else {
            record->illuminationLeds = 1;
            if (record->mask == 0x80)
                result = KVX_SUCCESS;
        }
    }
    for (const Field& f : kDecoderDelays) {
        if (!(record->mask & f.bit))
            continue;
        if (s.firmware[kFeatureDelays])
            fields.push_back(f);
        else
            intAt(&s.cache.decoder, f.offset) = -1;
    }
    return fields;
}

}  // namespace

uint32_t ReadDecoderConfig(DecoderConfig* record, char query) {
    const KeepCurrentSettings keep(query);
    ResetConfigItems(KVX_ITEM_DECODER);
    Session& s = session();
    // 48 bytes is the older layout. It has none of the fields handled by decoderEngineFields.
    if (const uint32_t check = checkRecord(record, sizeof(DecoderConfig), 48))
        return check;
    const bool full = record->size == sizeof(DecoderConfig);
    const uint32_t mask = record->mask;
    std::string body;
    std::vector<Field> asked;
    for (const Field& f : kDecoderQueries)
        if (mask & f.bit) {
            AppendTagQuery(body, f.tag, query);
            asked.push_back(f);
        }
    // Bit 0x40 asks for the DEC group. The engine must answer DECWIN and all four sides, but
    // centerDecode is copied back only if bit 0x20 is also set, since copy checks each field's own
    // bit.
    if (mask & 0x40) {
        // The group: the centre switch and the window.
        AppendTagQuery(body, "DEC", query);
        asked.push_back(kDecoderCenter);
        asked.insert(asked.end(), std::begin(kDecoderWindow), std::end(kDecoderWindow));
    } else if (mask & 0x20) {
        AppendTagQuery(body, kDecoderCenter.tag, query);
        asked.push_back(kDecoderCenter);
    }
    uint32_t result = KVX_ERR_NO_RESPONSE;
    if (full)
        for (const Field& f : decoderEngineFields(record, result)) {
            AppendTagQuery(body, f.tag, query);
            asked.push_back(f);
        }
    // With nothing to ask, result holds KVX_ERR_NO_RESPONSE, or KVX_SUCCESS in the
    // illumination-only case.
    if (body.empty())
        return result;
    if (!askFields(body, asked, {&s.cache.decoder}))
        return KVX_ERR_NO_RESPONSE;
    s.cache.decoder.size = record->size;
    s.cache.decoder.mask = mask;
    auto copy = [&](const Field& f) {
        if (mask & f.bit)
            intAt(record, f.offset) = intAt(&s.cache.decoder, f.offset);
    };
    for (const Field& f : kDecoderQueries)
        copy(f);
    copy(kDecoderCenter);
    for (const Field& f : kDecoderWindow)
        copy(f);
    if (full) {
        if (mask & 0x80)
            record->illuminationLeds = illuminationAllowed() ? s.cache.decoder.illuminationLeds : 1;
        for (const Field& f : kDecoderDelays)
            copy(f);
    }
    return KVX_SUCCESS;
}

// The record is not const because decoderEngineFields may set the caller's illuminationLeds to 1.
uint32_t WriteDecoderConfig(DecoderConfig* record) {
    Session& s = session();
    if (const uint32_t check = checkRecord(record, sizeof(DecoderConfig), 48))
        return check;
    const bool full = record->size == sizeof(DecoderConfig);
    const uint32_t mask = record->mask;
    std::vector<Field> written;
    for (const Field& f : kDecoderQueries)
        if (f.bit != 0x1 && (mask & f.bit))
            written.push_back(f);
    if (mask & 0x40)
        written.insert(written.end(), std::begin(kDecoderWindow), std::end(kDecoderWindow));
    if (mask & 0x20)
        written.push_back(kDecoderCenter);
    uint32_t result = KVX_ERR_NO_RESPONSE;
    if (full)
        for (const Field& f : decoderEngineFields(record, result))
            written.push_back(f);
    std::string body;
    for (const Field& f : written)
        AppendTagValue(body, f.tag, intAt(record, f.offset));
    if (body.empty())
        return result;
    const SettingsReply reply = sendSettings(body);
    s.cache.decoder.mask = maskAfterWrite(s.cache.decoder.mask, written, reply.answer);
    if (!reply.sent)
        return result;
    // The cache knows what it knew and what the engine took.
    s.cache.decoder.size = record->size;
    // Only fields the engine took reach the cache. The cache's other values stay as they were.
    for (const Field& f : written)
        if (reply.answer.took(f.tag))
            intAt(&s.cache.decoder, f.offset) = intAt(record, f.offset);
    return reply.answer.code;
}

namespace {

// Power fields with their offsets in the 60-byte layout; the 56-byte layout
// has no autoAimerTimeout and every later field sits 4 bytes earlier.
constexpr Field kPowerFields[] = {
    {"TRGMOD", 0x1, offsetof(PowerConfig, triggerMode)},
    {"TRGSTO", 0x2, offsetof(PowerConfig, triggerTimeout)},
    {"TRGLPT", 0x4, offsetof(PowerConfig, triggerLowPowerTimeout)},
    {"PWRLDC", 0x8, offsetof(PowerConfig, ledIntensityPercent)},
    {"PWRSPD", 0x10, offsetof(PowerConfig, systemSpeed)},
    {"SCNAIM", 0x20, offsetof(PowerConfig, aimerMode)},
    {"SCNADR", 0x40, offsetof(PowerConfig, aimerDuration)},
    {"SCNDLY", 0x80, offsetof(PowerConfig, aimerDelay)},
    {"SCNAAM", 0x1000, offsetof(PowerConfig, autoAimerTimeout)},
    {"SDRTIM", 0x100, offsetof(PowerConfig, scanDriverTimeout)},
    {"232LPT", 0x200, offsetof(PowerConfig, rs232LowPowerTimeout)},
};
// The first field missing from the 56-byte layout. Offsets from here on shift by 4 there.
constexpr std::size_t kAutoAimer = offsetof(PowerConfig, autoAimerTimeout);

// Example: a field at offset 48 in the full layout sits at 44 in the 56-byte one. Offsets before
// autoAimerTimeout are the same in both.
std::size_t powerOffset(std::size_t offset, bool full) {
    return full || offset < kAutoAimer ? offset : offset - 4;
}

}  // namespace

uint32_t ReadPowerConfig(PowerConfig* record, char query) {
    const KeepCurrentSettings keep(query);
    ResetConfigItems(KVX_ITEM_POWER);
    Session& s = session();
    if (const uint32_t check = checkRecord(record, sizeof(PowerConfig), 56))
        return check;
    const bool full = record->size == sizeof(PowerConfig);
    const uint32_t mask = record->mask;
    std::vector<Field> asked;
    for (const Field& f : kPowerFields) {
        if (!(mask & f.bit))
            continue;
        // The auto-aimer time-out is skipped for the short layout. Without the firmware feature it
        // is not asked either, and its cache reads -1, which the full layout's copy below passes
        // on.
        if (f.bit == 0x1000) {
            if (!full)
                continue;
            if (!s.firmware[kFeatureDelays]) {
                s.cache.power.autoAimerTimeout = -1;
                continue;
            }
        }
        asked.push_back(f);
    }
    // Writes a value straight into both the cache (full offset) and the caller's record (layout
    // offset), for fields that do not come from the engine.
    auto put = [&](std::size_t offset, uint32_t value) {
        std::memcpy(reinterpret_cast<char*>(&s.cache.power) + offset, &value, sizeof value);
        std::memcpy(reinterpret_cast<char*>(record) + powerOffset(offset, full), &value,
                    sizeof value);
    };
    if (mask & 0x400) {
        platform::Event* event = s.driver ? s.driver->GetPowerEvent() : nullptr;
        // The power event reads as its file descriptor, or 0 without a valid event. It is filled
        // before the engine is asked, so it stays even if the query fails.
        put(offsetof(PowerConfig, powerEvent),
            event && event->valid() ? static_cast<uint32_t>(event->fd()) : 0);
    }
    if (mask & 0x800)
        put(offsetof(PowerConfig, powerWindow), s.powerWindowToken);
    std::string body;
    for (const Field& f : asked)
        AppendTagQuery(body, f.tag, query);
    // Only the event and window bits were set: nothing is asked, yet KVX_ERR_NO_RESPONSE is
    // returned after those two values were filled.
    if (body.empty())
        return KVX_ERR_NO_RESPONSE;
    if (!askFields(body, asked, {&s.cache.power}))
        return KVX_ERR_NO_RESPONSE;
    for (const Field& f : kPowerFields)
        if ((mask & f.bit) && (full || f.bit != 0x1000))
            intAt(record, powerOffset(f.offset, full)) = intAt(&s.cache.power, f.offset);
    return KVX_SUCCESS;
}

uint32_t WritePowerConfig(const PowerConfig* record) {
    Session& s = session();
    if (const uint32_t check = checkRecord(record, sizeof(PowerConfig), 56))
        return check;
    const bool full = record->size == sizeof(PowerConfig);
    const uint32_t mask = record->mask;
    std::vector<Field> written;
    for (const Field& f : kPowerFields) {
        if (!(mask & f.bit) || f.bit == 0x1000)
            continue;
        written.push_back(f);
    }
    // The auto-aimer time-out is written only for the full layout and only with the firmware
    // feature. It is added after the other fields.
    if (full && (mask & 0x1000)) {
        if (s.firmware[kFeatureDelays])
            written.push_back(kPowerFields[8]);
        else
            s.cache.power.autoAimerTimeout = -1;
    }
    // The power window is not an engine setting. The token is stored, and the driver's power
    // messages go to its sink at once, before anything is sent.
    if (mask & 0x800) {
        uint32_t token;
        std::memcpy(&token,
                    reinterpret_cast<const char*>(record) +
                        powerOffset(offsetof(PowerConfig, powerWindow), full),
                    sizeof token);
        s.powerWindowToken = token;
        if (s.driver)
            s.driver->SetPowerHwnd(messageSinkForToken(token));
    }
    std::string body;
    for (const Field& f : written)
        AppendTagValue(body, f.tag, intAt(record, powerOffset(f.offset, full)));
    if (body.empty())
        return (mask & 0x800) ? KVX_SUCCESS : KVX_ERR_NO_RESPONSE;
    const SettingsReply reply = sendSettings(body);
    s.cache.power.mask = maskAfterWrite(s.cache.power.mask, written, reply.answer);
    if (!reply.sent)
        return KVX_ERR_NO_RESPONSE;
    const SettingsAnswer& answer = reply.answer;
    for (const Field& f : written)
        if (answer.took(f.tag))
            intAt(&s.cache.power, f.offset) = intAt(record, powerOffset(f.offset, full));
    // The low-power line follows the trigger mode and the idle time-out the
    // engine holds: where it refused one, the value it kept.
    const bool modeTaken = (mask & 0x1) && answer.took("TRGMOD");
    const bool idleTaken = (mask & 0x200) && answer.took("232LPT");
    if (modeTaken || idleTaken) {
        const int32_t mode = answer.took("TRGMOD")
                                 ? intAt(record, offsetof(PowerConfig, triggerMode))
                                 : s.cache.power.triggerMode;
        const int32_t idle =
            answer.took("232LPT")
                ? intAt(record, powerOffset(offsetof(PowerConfig, rs232LowPowerTimeout), full))
                : s.cache.power.rs232LowPowerTimeout;
        // Low power is enabled when the trigger mode is 2 or the idle time-out is nonzero. The
        // driver is called only when at least one of the two was written and taken.
        s.driver->EnableLowPower(mode == 2 || idle != 0 ? 1 : 0);
    }
    return answer.code;
}

// ------------------------------------------------------------------ version

uint32_t ReadVersionInfo(VersionInfo* record) {
    ResetConfigItems(KVX_ITEM_VERSION);
    Session& s = session();
    if (const uint32_t check = checkRecord(record, sizeof(VersionInfo), 536))
        return check;
    const bool full = record->size == sizeof(VersionInfo);
    const uint32_t mask = record->mask;
    VersionInfo& cached = s.cache.version;
    if (mask & 0x1) {
        char driverVersion[128] = {};
        if (s.driver)
            s.driver->GetImagerClassVersion(driverVersion, sizeof driverVersion);
        // Gives "SDK Rev: 1.35" and a "Com Rev: " line with the driver's revision text. snprintf
        // cuts the result to the field.
        const std::string text =
            "SDK Rev: " + RevisionText("SDK Revision: $ProjectRevision: 1.35 $") +
            "\r\nCom Rev: " + RevisionText(driverVersion);
        std::snprintf(cached.sdkRevision, sizeof cached.sdkRevision, "%s", text.c_str());
    }
    std::string body;
    if (mask & 0x2)
        AppendTagQuery(body, "REV_SW", '?');
    if (mask & 0x4)
        AppendTagQuery(body, "REV_WA", '?');
    if (mask & 0x8)
        AppendTag(body, "REV_BT");
    // Asked for either size; a 536-byte record ends before their fields.
    if (mask & 0x40)
        AppendTag(body, "REV_DR");
    if (mask & 0x80)
        AppendTag(body, "REV_SD");
    if (mask & 0x10) {
        std::memcpy(cached.deviceName, s.identity.deviceName, sizeof cached.deviceName);
        std::memcpy(record->deviceName, s.identity.deviceName, sizeof record->deviceName);
    }
    // The engine serial exists only in the full layout. Engines without the extended identity get
    // the text "Unavailable" instead of a query.
    if (full && (mask & 0x20)) {
        if (s.identity.extendedIdentity)
            AppendTag(body, "ENGFSL");
        else
            std::snprintf(cached.engineSerial, sizeof cached.engineSerial, "Unavailable");
    }
    if (!body.empty()) {
        // Each revision asked must be answered; one the engine refuses
        // stays empty.
        const QueryReply q = askEngine(body);
        // Every tag in the body must be answered, with a value or a refusal. A refused revision
        // keeps whatever the cache held.
        const std::vector<std::string> asked = bodyTags(body);
        if (!q.exchanged || !std::all_of(asked.begin(), asked.end(),
                                         [&](const std::string& t) { return q.answers(t); }))
            return KVX_ERR_NO_RESPONSE;
        q.keep();
    }
    cached.size = record->size;
    cached.mask = mask;
    // record->size is either the full size or 536, so the copy never goes past the caller's
    // layout.
    std::memcpy(record, &cached, record->size);
    return KVX_SUCCESS;
}

// Returns 1 once the engine gave its product name and 0 otherwise. It starts from a fixed default
// name and token with no extended identity, which stand unless the replies replace them.
int IdentifyDevice() {
    Session& s = session();
    Identity& id = s.identity;
    std::snprintf(id.deviceName, sizeof id.deviceName, "40x0");
    std::snprintf(id.deviceToken, sizeof id.deviceToken, "0x22");
    id.extendedIdentity = false;
    // The identification query carries its own frame.
    const std::string query = std::string{kSyn, 'Y', kCr} + "P_NAME?.";
    uint32_t length = 0;
    // The raw name query allows a 16-byte reply, and anything of 7 bytes or less counts as no
    // engine.
    if (!exchangeRaw(query, 16, length) || length <= 7)
        return 0;
    const QueryReply name = readQueryReply("P_NAME?", length);
    if (!name.hasValue("P_NAME"))
        return 0;
    name.keep();
    std::string body;
    AppendTag(body, "HDWTOK");
    AppendTagQuery(body, "TERMID", '?');
    AppendTag(body, "ENGFSL");
    // A failed or short second exchange still counts as identified, by name alone.
    if (!exchange(body, static_cast<uint32_t>(body.size()) + 256, length) || length < body.size())
        return 1;
    const std::string_view reply(s.buffer.data(), length);
    // The acknowledgment may be the last or the second-to-last byte.
    const bool acknowledged =
        (length >= 1 && reply[length - 1] == kAck) || (length >= 2 && reply[length - 2] == kAck);
    if (!acknowledged) {
        // An engine that does not acknowledge gets one of two fixed names, chosen by serialImager.
        std::snprintf(id.deviceName, sizeof id.deviceName, "%s",
                      id.serialImager ? "Peltrix" : "Peltrix USB");
        return 1;
    }
    const QueryReply q = readQueryReply(body, length);
    const bool parsed = q.hasValue("HDWTOK") || q.hasValue("TERMID") || q.hasValue("ENGFSL");
    if (parsed) {
        q.keep();
        // The illumination can be chosen where the engine gives ENGILL a
        // range ("low-high").
        std::string range;
        AppendTagRangeQuery(range, "ENGILL");
        if (exchange(range, 32, length)) {
            const QueryReply r = readQueryReply(range, length);
            if (const ReplyEntry* e = r.find("ENGILL"); e && !e->refused())
                id.illuminationSelection = e->value().size() >= 3;
        }
    }
    return parsed ? 1 : 0;
}

int ApplyFirmwareRevision(std::string_view revision) {
    int numbers[4] = {};
    int found = 0;
    uint32_t position = 0;
    revision = revision.substr(0, std::min<std::size_t>(revision.find('\0'), 128));
    while (true) {
        const int32_t n = ParseNextNumber(revision, position);
        if (n < 0)
            break;
        // Numbers past the fourth overwrite the fourth slot, so the last one found is compared
        // there.
        numbers[std::min(found, 3)] = n;
        ++found;
    }
    if (found < 2)
        return 0;
    static constexpr int kRows[kFeatureCount][4] = {{1, 60, 0, 0},  {1, 64, 1, 0},  {1, 64, 2, 17},
                                                    {1, 64, 2, 15}, {1, 110, 1, 1}, {1, 150, 1, 1}};
    for (int row = 0; row < kFeatureCount; ++row) {
        bool atLeast = true;
        for (int i = 0; i < 4; ++i)
            if (numbers[i] != kRows[row][i]) {
                atLeast = numbers[i] > kRows[row][i];
                break;
            }
        session().firmware[row] = atLeast;
    }
    return 1;
}

// Reads only the firmware revision (mask 0x2) through ReadVersionInfo and applies it. A failed
// read returns 0 and leaves the feature flags unchanged.
int CheckFirmwareFeatures() {
    VersionInfo version{};
    version.size = sizeof version;
    version.mask = 0x2;
    if (ReadVersionInfo(&version) != KVX_SUCCESS)
        return 0;
    return ApplyFirmwareRevision(version.firmwareRevision);
}

// ----------------------------------------------------- image acquisition

namespace {

// Bit 0x800 (IMGVGA) exists only in the full layout.
constexpr Field kAcquisitionQueries[] = {
    {"SNPWHT", 0x1, offsetof(ImageAcquisitionConfig, whiteValue)},
    {"SNPDEL", 0x2, offsetof(ImageAcquisitionConfig, whiteWindow)},
    {"SNPTRY", 0x4, offsetof(ImageAcquisitionConfig, maxExposures)},
    {"SNPAIM", 0x10, offsetof(ImageAcquisitionConfig, aimerCycle)},
    {"SNPLED", 0x8, offsetof(ImageAcquisitionConfig, illuminationCycle)},
    {"SNPGAN", 0x20, offsetof(ImageAcquisitionConfig, fixedGain)},
    {"SNPEXP", 0x40, offsetof(ImageAcquisitionConfig, fixedExposure)},
    {"SNPFRM", 0x80, offsetof(ImageAcquisitionConfig, frameRate)},
    {"SNPSTY", 0x100, offsetof(ImageAcquisitionConfig, captureMode)},
    {"IMGVGA", 0x800, offsetof(ImageAcquisitionConfig, forceVga)},
};
// The write order differs from the read order, and SNPAIM (0x10) is never written.
constexpr Field kAcquisitionWrites[] = {
    kAcquisitionQueries[0], kAcquisitionQueries[1], kAcquisitionQueries[2],
    kAcquisitionQueries[4], kAcquisitionQueries[7], kAcquisitionQueries[6],
    kAcquisitionQueries[5], kAcquisitionQueries[8], kAcquisitionQueries[9],
};
// The 52-byte layout has no forceVga: reserved and captureOption sit 4
// bytes earlier.
std::size_t acquisitionOffset(std::size_t offset, bool full) {
    // reserved and captureOption come after forceVga, so they are the only fields that move in the
    // 52-byte layout.
    return full || offset < offsetof(ImageAcquisitionConfig, forceVga) ? offset : offset - 4;
}

}  // namespace

// Accepts the full size or 52 bytes, with no mask check. A mask with no engine bits succeeds
// without asking.
uint32_t ReadImageAcquisitionConfig(ImageAcquisitionConfig* record, char query) {
    const KeepCurrentSettings keep(query);
    ResetConfigItems(KVX_ITEM_IMAGE_ACQUISITION);
    Session& s = session();
    const bool full = record->size == sizeof(ImageAcquisitionConfig);
    if (!full && record->size != 52)
        return KVX_ERR_STRUCT_SIZE;
    const uint32_t mask = record->mask;
    std::string body;
    std::vector<Field> asked;
    for (const Field& f : kAcquisitionQueries)
        if ((mask & f.bit) && (full || f.bit != 0x800)) {
            AppendTagQuery(body, f.tag, query);
            asked.push_back(f);
        }
    if (!body.empty()) {
        // The engine must answer every setting asked; one it answers
        // without a value reads -1, and the current settings keep theirs.
        const QueryReply q = askEngine(body);
        if (!answersAll(q, asked))
            return KVX_ERR_IMAGER_DID_NOT_RESPOND;
        q.keep();
        // Values come from the current settings that keep just filled. Every field asked comes
        // before forceVga or is forceVga itself, so its full-layout offset is right for both
        // sizes.
        for (const Field& f : asked)
            intAt(record, f.offset) = intAt(&s.imgAcqu, f.offset);
        markRefused(q, asked, {record, &s.cache.imageAcquisition});
    }
    if (mask & 0x200)
        intAt(record, acquisitionOffset(offsetof(ImageAcquisitionConfig, reserved), full)) =
            s.imgAcqu.reserved;
    if (mask & 0x400)
        intAt(record, acquisitionOffset(offsetof(ImageAcquisitionConfig, captureOption), full)) =
            query == '^' ? 0 : s.imgAcqu.captureOption;
    return KVX_SUCCESS;
}

uint32_t WriteImageAcquisitionConfig(ImageAcquisitionConfig* record) {
    Session& s = session();
    const bool full = record->size == sizeof(ImageAcquisitionConfig);
    if (!full && record->size != 52)
        return KVX_ERR_STRUCT_SIZE;
    const uint32_t mask = record->mask;
    // The current settings take the caller's mask before anything is sent, even if the send then
    // fails.
    s.imgAcqu.mask = mask;
    std::string body;
    for (const Field& f : kAcquisitionWrites)
        if ((mask & f.bit) && (full || f.bit != 0x800))
            AppendTagValue(body, f.tag, intAt(record, f.offset));
    // The capture option stays in the SDK and is never sent to the engine.
    if (mask & 0x400)
        s.imgAcqu.captureOption =
            intAt(record, acquisitionOffset(offsetof(ImageAcquisitionConfig, captureOption), full));
    if (body.empty())
        return KVX_SUCCESS;
    std::vector<Field> written;
    for (const Field& f : kAcquisitionWrites)
        if ((mask & f.bit) && (full || f.bit != 0x800))
            written.push_back(f);
    const SettingsReply reply = sendSettings(body);
    s.cache.imageAcquisition.mask =
        maskAfterWrite(s.cache.imageAcquisition.mask, written, reply.answer);
    if (!reply.sent)
        return KVX_ERR_IMAGER_DID_NOT_RESPOND;
    // What the engine took is in force: the current settings and the
    // cached record take it; what it did not take keeps its value there,
    // and the caller's record keeps its own.
    const SettingsAnswer& answer = reply.answer;
    for (const Field& f : written)
        if (answer.took(f.tag)) {
            intAt(&s.imgAcqu, f.offset) = intAt(record, f.offset);
            intAt(&s.cache.imageAcquisition, f.offset) = intAt(record, f.offset);
        }
    return answer.code;
}

// -------------------------------------------------------- image transfer

namespace {

using T = ImageTransferConfig;
// The four window sides share bit 0x4. IMGBPP (0x1) is only read.
constexpr Field kTransferFields[] = {
    {"IMGBPP", 0x1, offsetof(T, bitsPerPixel)},
    {"IMGSUB", 0x2, offsetof(T, subsample)},
    {"IMGWNL", 0x4, offsetof(T, windowLeft)},
    {"IMGWNT", 0x4, offsetof(T, windowTop)},
    {"IMGWNR", 0x4, offsetof(T, windowRight)},
    {"IMGWNB", 0x4, offsetof(T, windowBottom)},
    {"IMGHIS", 0x10, offsetof(T, histogramStretch)},
    {"IMGFMT", 0x8, offsetof(T, compression)},
    {"IMGJQF", 0x20, offsetof(T, jpegQuality)},
    {"IMGEDG", 0x100, offsetof(T, edgeEnhancement)},
    {"IMGGAM", 0x200, offsetof(T, gammaCorrection)},
    {"IMGUSH", 0x400, offsetof(T, ultraTextFilter)},
    {"IMGINF", 0x800, offsetof(T, infinityFilter)},
    {"IMGROT", 0x1000, offsetof(T, flipImage)},
    {"IMGFSP", 0x2000, offsetof(T, speckleFilter)},
};

// Whether the engine's firmware carries a transfer field.
bool transferFieldAllowed(uint32_t bit) {
    // Flip (0x1000) and the speckle filter (0x2000) need firmware features. All other fields are
    // always allowed.
    const Session& s = session();
    if (bit == 0x1000)
        return s.firmware[kFeatureFlip];
    if (bit == 0x2000)
        return s.firmware[kFeatureDelays];
    return true;
}

// The record as the full layout: itself, or a converted copy of an older one.
struct TransferView {
    // Points at the record itself or at local.
    ImageTransferConfig* full = nullptr;
    ImageTransferConfig local{};
    // The caller's older record, to which a read converts its results back. It is null for the
    // full layout.
    void* older = nullptr;
};

// Reads the size field, which comes first. Full-size records are used directly, and the two older
// sizes are converted into the view's local copy. Any other size returns false.
bool viewTransfer(const void* record, TransferView& view) {
    const uint32_t size = *static_cast<const uint32_t*>(record);
    if (size == KVX_SIZEOF_IMAGE_TRANSFER_CONFIG) {
        view.full = static_cast<ImageTransferConfig*>(const_cast<void*>(record));
        return true;
    }
    if (size != KVX_SIZEOF_IMAGE_TRANSFER_CONFIG_V72 &&
        size != KVX_SIZEOF_IMAGE_TRANSFER_CONFIG_V52)
        return false;
    view.older = const_cast<void*>(record);
    ConvertImageTransferLayout(view.local, view.older, 1);
    view.full = &view.local;
    return true;
}

}  // namespace

// direction 1 widens an older record into full, and any other value narrows full back into older.
// The older record's own size field says which layout it has.
void ConvertImageTransferLayout(ImageTransferConfig& full, void* older, int direction) {
    auto* v72 = static_cast<ImageTransferConfigV72*>(older);
    auto* v52 = static_cast<ImageTransferConfigV52*>(older);
    const bool is72 = v72->size == KVX_SIZEOF_IMAGE_TRANSFER_CONFIG_V72;
    // The fields up to jpegQuality share their places in every layout.
    constexpr std::size_t common = offsetof(ImageTransferConfigV52, jpegQuality) + sizeof(int32_t);
    // The filter fields from edgeEnhancement up to progressWindow, which only the 72-byte layout
    // has.
    constexpr std::size_t five = offsetof(ImageTransferConfigV72, progressWindow) -
                                 offsetof(ImageTransferConfigV72, edgeEnhancement);
    if (direction == 1) {
        // The full record starts at zero, so filters missing from the older layout read 0.
        full = ImageTransferConfig{};
        std::memcpy(&full, older, common);
        full.size = KVX_SIZEOF_IMAGE_TRANSFER_CONFIG;
        if (is72) {
            std::memcpy(&full.edgeEnhancement, &v72->edgeEnhancement, five);
            full.progressWindow = v72->progressWindow;
            full.percentPointer = v72->percentPointer;
        } else {
            full.progressWindow = v52->progressWindow;
            full.percentPointer = v52->percentPointer;
        }
        return;
    }
    // The older layouts' mask loses bits 0x100 through 0x1000.
    const uint32_t mask = full.mask & ~0x1F00u;
    std::memcpy(older, &full, common);
    v52->size = is72 ? KVX_SIZEOF_IMAGE_TRANSFER_CONFIG_V72 : KVX_SIZEOF_IMAGE_TRANSFER_CONFIG_V52;
    v52->mask = mask;
    if (is72) {
        std::memcpy(&v72->edgeEnhancement, &full.edgeEnhancement, five);
        v72->progressWindow = full.progressWindow;
        v72->percentPointer = full.percentPointer;
    } else {
        v52->progressWindow = full.progressWindow;
        v52->percentPointer = full.percentPointer;
    }
}

uint32_t ReadImageTransferConfig(void* record, char query) {
    Session& s = session();
    TransferView view;
    uint32_t mask = 0;
    // The work runs in a lambda so that the settings guard restores the session when the lambda
    // ends. The mask is stored after that, so a '^' read does not undo it.
    const uint32_t result = [&] {
        const KeepCurrentSettings keep(query);
        ResetConfigItems(KVX_ITEM_IMAGE_TRANSFER);
        if (!viewTransfer(record, view))
            return uint32_t{KVX_ERR_STRUCT_SIZE};
        ImageTransferConfig& r = *view.full;
        mask = r.mask;
        std::string body;
        std::vector<Field> asked;
        for (const Field& f : kTransferFields) {
            if (!(r.mask & f.bit))
                continue;
            if (transferFieldAllowed(f.bit)) {
                AppendTagQuery(body, f.tag, query);
                asked.push_back(f);
            } else {
                // A field the firmware lacks reads -1 in the caller's record and 0 in the current
                // settings, without being asked.
                intAt(&s.currentTransfer, f.offset) = 0;
                intAt(&r, f.offset) = -1;
            }
        }
        if (!body.empty()) {
            uint32_t length = 0;
            // A reply no longer than the body plus one byte counts as no answer. An engine that
            // sent ENQ gives KVX_ERR_UNSUPPORTED instead.
            if (!exchange(body, kCommandBufferSize, length) || length <= body.size() + 1)
                return s.driver && s.driver->GetLastError() == rellith::kErrorEngineEnq
                           ? uint32_t{KVX_ERR_UNSUPPORTED}
                           : uint32_t{KVX_ERR_NO_RESPONSE};
            // Every setting asked must be answered; one the engine answers
            // without a value reads -1, and the current settings keep theirs.
            const QueryReply q = readQueryReply(body, length);
            if (!answersAll(q, asked))
                return uint32_t{KVX_ERR_NO_RESPONSE};
            q.keep();
            for (const Field& f : asked)
                intAt(&r, f.offset) = intAt(&s.currentTransfer, f.offset);
            markRefused(q, asked, {&r, &s.cache.imageTransfer});
        }
        if (view.older)
            ConvertImageTransferLayout(r, view.older, 0);
        return uint32_t{KVX_SUCCESS};
    }();
    // Capture applies the mask last used here (also after a read of the
    // defaults, whose values do not stay).
    if (result != KVX_ERR_STRUCT_SIZE)
        s.currentTransfer.mask = mask;
    return result;
}

namespace {

// What the engine holds after taking a transfer field, as a read gives it
// back: the wire encodings of compression, flip and speckle filter.
int32_t heldTransferValue(uint32_t bit, int32_t value) {
    if (bit == 0x8)
        return value == 0 || value == 1 ? value : 2;
    if (bit == 0x1000 || bit == 0x2000)
        return value > 0 ? 1 : 0;
    return value;
}

}  // namespace

uint32_t WriteImageTransferConfig(const void* record) {
    Session& s = session();
    TransferView view;
    if (!viewTransfer(record, view))
        return KVX_ERR_STRUCT_SIZE;
    const ImageTransferConfig& r = *view.full;
    s.currentTransfer.mask = r.mask;
    std::string body;
    std::vector<Field> written;
    for (const Field& f : kTransferFields) {
        // Bits per pixel are never written, and a field the firmware lacks is skipped without a
        // word.
        if (f.bit == 0x1 || !(r.mask & f.bit) || !transferFieldAllowed(f.bit))
            continue;
        int32_t value = intAt(&r, f.offset);
        if (f.bit == 0x8)
            value = value == 0 ? 5 : value == 1 ? 9 : 6;
        else if (f.bit == 0x1000)
            value = value > 0 ? 2 : 0;
        AppendTagValue(body, f.tag, value);
        written.push_back(f);
    }
    if (body.empty())
        return KVX_SUCCESS;
    const SettingsReply reply = sendSettings(body);
    s.cache.imageTransfer.mask = maskAfterWrite(s.cache.imageTransfer.mask, written, reply.answer);
    if (!reply.sent)
        return menuFailureCode();
    // A window is known once the engine took all four of its sides.
    for (const Field& f : written)
        if (reply.answer.took(f.tag)) {
            // The cache and the current settings store the value as a later read would give it,
            // not as the caller wrote it: compression 7 is held as 2.
            const int32_t held = heldTransferValue(f.bit, intAt(&r, f.offset));
            intAt(&s.currentTransfer, f.offset) = held;
            intAt(&s.cache.imageTransfer, f.offset) = held;
        }
    return reply.answer.code;
}

// ---------------------------------------------------------------- serial

uint32_t ReadSerialPortConfig(SerialPortConfig* record, char query) {
    const KeepCurrentSettings keep(query);
    Session& s = session();
    // Only the exact size passes. The 232 group is asked framed here, with the input flushed
    // before and after.
    if (record->size != sizeof(SerialPortConfig))
        return KVX_ERR_STRUCT_SIZE;
    std::string body;
    AppendTagQuery(body, "232", query);
    s.driver->FlushInputBuffer();
    uint32_t result = KVX_ERR_NO_RESPONSE;
    // Both settings must come with a value: a rate index (one outside the
    // table reads -1) and a word-format row.
    const QueryReply q = askEngine(body, true);
    const ReplyEntry* rate = q.find("232BAD");
    const ReplyEntry* word = q.find("232WRD");
    const int32_t row = word ? ParseDecimalValue(word->text) : -1;
    if (rate && word && !rate->refused() && !word->refused() &&
        ParseDecimalValue(rate->text) >= 0 && row >= 0 && row < 15) {
        q.keep();
        record->baudRate = s.serialCache.baudRate;
        record->dataBits = s.serialCache.dataBits;
        record->parity = s.serialCache.parity;
        record->stopBits = s.serialCache.stopBits;
        result = KVX_SUCCESS;
    }
    s.driver->FlushInputBuffer();
    return result;
}

// Reads the line settings a body asks for: "232BAD9" asks for 115200. A value over two digits or
// outside its table sets the stray flag and clears the value. A later entry for the same tag
// replaces an earlier one.
LineRequest LineRequestOf(std::string_view body) {
    LineRequest request;
    forEachBodyEntry(body, [&](const std::string& tag, std::string_view entry) {
        if (tag != "232BAD" && tag != "232WRD" && tag != "232CTS")
            return;
        // The tag takes six characters, and the rest of the entry is the value.
        const std::string_view digits = entry.substr(6);
        if (digits == "?" || digits == "^" || digits == "*")
            return;  // a query moves nothing
        const bool number =
            !digits.empty() && digits.size() <= 2 &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        const std::size_t value = number ? std::stoul(std::string(digits)) : 99;
        if (tag == "232BAD") {
            request.strayRate = value >= std::size(kBaudRates);
            request.baudRate.reset();
            if (!request.strayRate)
                request.baudRate = kBaudRates[value];
        } else if (tag == "232WRD") {
            request.strayWord = value >= std::size(kWordFormats);
            request.word.reset();
            if (!request.strayWord)
                request.word = kWordFormats[value];
        } else {
            // The handshake accepts only 0 and 1.
            request.strayFlow = value > 1;
            request.hardwareFlow.reset();
            if (!request.strayFlow)
                request.hardwareFlow = value == 1;
        }
    });
    return request;
}

// Lists only the settings with a known value. Stray ones are left out.
std::vector<std::string> LineRequest::tags() const {
    std::vector<std::string> tags;
    if (baudRate)
        tags.emplace_back("232BAD");
    if (word)
        tags.emplace_back("232WRD");
    if (hardwareFlow)
        tags.emplace_back("232CTS");
    return tags;
}

namespace {

void putWord(_tagRS232_PORT_CONFIG& port, const WordFormat& word) {
    port.dataBits = word.dataBits == 7 ? 7 : 8;
    port.parity = DriverParityCode(static_cast<unsigned char>(word.parity));
    // Stop bits go to the driver as 0 for one and 2 otherwise.
    port.stopBits = word.stopBits == 1 ? 0 : 2;
}

// Only the parts given are cached. A nullopt leaves that part of the cache as it was.
void cacheLine(const std::optional<uint32_t>& rate, const std::optional<WordFormat>& word) {
    Session& s = session();
    if (rate)
        s.serialCache.baudRate = *rate;
    if (word) {
        s.serialCache.dataBits = word->dataBits;
        s.serialCache.parity = static_cast<unsigned char>(word->parity);
        s.serialCache.stopBits = word->stopBits;
    }
}

// Sets the port's line; where the port could not take it and the driver
// closed it, the connection has ended: the SDK says so from now on.
bool setHostLine(_tagRS232_PORT_CONFIG& port) {
    Session& s = session();
    if (s.driver->SetCommPortConfig(&port))
        return true;
    // A failure that left the port open keeps the connection.
    if (!s.driver->IsPortOpen())
        s.connected = false;
    return false;
}

// Whether the engine answers the probe (SYN "C" CR) on the host's line.
bool engineAnswersProbe() {
    Session& s = session();
    static constexpr char kProbe[] = {kSyn, 'C', kCr};
    unsigned char answer[8] = {};
    uint32_t length = 0;
    s.driver->FlushInputBuffer();
    // Up to 4 bytes are read. The probe counts as answered only if the first two are ACK then NAK.
    const bool answered =
        s.driver->WriteReadBulkData(kProbe, sizeof kProbe, answer, 4, &length, 1) && length >= 2 &&
        answer[0] == kAck && answer[1] == kNak;
    s.driver->FlushInputBuffer();
    return answered;
}

// The engine's handshake as it answers "232CTS?"; nullopt without a
// usable answer.
std::optional<bool> askEngineHandshake() {
    // A missing, refused or non-0/1 answer gives nullopt. Only a usable answer is kept.
    const QueryReply q = askEngine("232CTS?", true);
    const ReplyEntry* e = q.find("232CTS");
    if (!e || e->refused())
        return std::nullopt;
    const int32_t v = ParseDecimalValue(e->text);
    if (v != 0 && v != 1)
        return std::nullopt;
    q.keep();
    return v == 1;
}

}  // namespace

// Says whether the host's port can carry the line asked, before the engine is asked. Stray values
// are refused first: rate, then word format, then handshake. The port is only tried, never
// changed.
uint32_t HostCanCarry(const LineRequest& request) {
    Session& s = session();
    if (request.strayRate)
        return KVX_ERR_BAUD_TOO_FAST;
    if (request.strayWord)
        return KVX_ERR_WORD_FORMAT;
    if (request.strayFlow)
        return KVX_ERR_UNSUPPORTED;
    auto* driver = dynamic_cast<CComImager*>(s.driver);
    if (!driver || request.empty())
        return KVX_SUCCESS;  // a driver without a port of its own takes any line
    // The port is tried with the line and put back: not under a poll of the
    // read thread's.
    std::optional<PortClaim> claim;
    if (AsyncReadThreadRunning())
        claim.emplace();
    _tagRS232_PORT_CONFIG port{};
    if (!driver->GetCommPortConfig(&port))
        return KVX_ERR_NO_RESPONSE;
    // The handshake tried last is the one asked, or else the one the session uses.
    const int flow = (request.hardwareFlow ? *request.hardwareFlow : s.hardwareFlow) ? 1 : 0;
    // Each part of the line is tried in turn, so that a refusal names it; a
    // port that failed is no refusal of the line.
    const auto tryLine = [&](int withFlow, uint32_t refused) -> uint32_t {
        // A negative result means the port itself failed, which gives KVX_ERR_NO_RESPONSE. Zero
        // names the part that was refused.
        const int carries = driver->PortCanCarry(&port, withFlow);
        if (carries > 0)
            return KVX_SUCCESS;
        return carries < 0 ? uint32_t{KVX_ERR_NO_RESPONSE} : refused;
    };
    // The tries build on each other: the word format is tried together with the new rate, and the
    // last try checks the whole line with its handshake.
    if (request.baudRate) {
        port.baudRate = *request.baudRate;
        if (const uint32_t code = tryLine(s.hardwareFlow ? 1 : 0, KVX_ERR_BAUD_TOO_FAST))
            return code;
    }
    if (request.word) {
        putWord(port, *request.word);
        if (const uint32_t code = tryLine(s.hardwareFlow ? 1 : 0, KVX_ERR_WORD_FORMAT))
            return code;
    }
    return tryLine(flow, KVX_ERR_UNSUPPORTED);
}

// Moves the host's port to the line the engine's answer says it took. If the engine then does not
// answer, it is searched for on the likely lines. moved reports whether the port's rate or word
// format changed, and ok turns false when a port setting failed.
LineFollowed FollowEngineLine(const LineRequest& request, const SettingsAnswer& answer) {
    Session& s = session();
    LineFollowed result;
    const bool lineAsked = request.baudRate || request.word;
    if (!lineAsked && !request.hardwareFlow)
        return result;
    // A driver with a port of its own can look for the engine on it.
    const bool ownPort = dynamic_cast<CComImager*>(s.driver) != nullptr;
    const bool baud = request.baudRate && answer.took("232BAD");
    const bool word = request.word && answer.took("232WRD");
    const bool flow = request.hardwareFlow && answer.took("232CTS");
    // A driver without its own port and an answer that took nothing leave everything as it is.
    if (!ownPort && !baud && !word && !flow)
        return result;
    // The read thread is held off the port while it changes: the driver
    // closes a port that cannot take the new line, which must not happen
    // under a poll of the thread's.
    std::optional<PortClaim> claim;
    if (AsyncReadThreadRunning())
        claim.emplace();
    // The port's line, read where what the answer tells does not make it.
    _tagRS232_PORT_CONFIG port{};
    // The port is read unless a driver without its own port took both rate and word format, since
    // then the answer gives the whole line.
    if ((ownPort || !(baud && word)) && !s.driver->GetCommPortConfig(&port)) {
        result.ok = false;
        return result;
    }
    const _tagRS232_PORT_CONFIG before = port;
    const SerialPortConfig cachedBefore = s.serialCache;
    // What the engine's answer says it took.
    if (flow) {
        s.hardwareFlow = *request.hardwareFlow;
        s.driver->UseHardwareFlowControl(s.hardwareFlow ? 1 : 0);
    }
    if (baud || word || flow) {
        if (baud)
            port.baudRate = *request.baudRate;
        if (word)
            putWord(port, *request.word);
        // Every line set here has RTS control 1.
        port.rtsControl = 1;
        if (!setHostLine(port)) {
            result.ok = false;
            return result;
        }
        cacheLine(baud ? request.baudRate : std::nullopt, word ? request.word : std::nullopt);
    }
    // Where the engine is: on the line its answer tells, else on any it may
    // be on after an answer that does not tell (or says what it did not
    // do): the line asked, the one before, and each mix of the asked and
    // the old rate and word format (an engine may take one and not the
    // other).
    if (ownPort && lineAsked && !engineAnswersProbe()) {
        const _tagRS232_PORT_CONFIG told = port;
        const SerialPortConfig cachedTold = s.serialCache;
        struct Candidate {
            _tagRS232_PORT_CONFIG line;
            bool askedRate, askedWord;
        };
        std::vector<Candidate> candidates;
        for (const auto& [askedRate, askedWord] :
             {std::pair{true, true}, std::pair{false, false}, std::pair{true, false},
              std::pair{false, true}}) {
            Candidate c{before, askedRate && request.baudRate,
                        askedWord && request.word.has_value()};
            if (c.askedRate)
                c.line.baudRate = *request.baudRate;
            if (c.askedWord)
                putWord(c.line, *request.word);
            const auto same = [&](const _tagRS232_PORT_CONFIG& other) {
                return c.line.baudRate == other.baudRate && c.line.dataBits == other.dataBits &&
                       c.line.parity == other.parity && c.line.stopBits == other.stopBits;
            };
            if (!same(told) && std::none_of(candidates.begin(), candidates.end(),
                                            [&](const Candidate& o) { return same(o.line); }))
                candidates.push_back(c);
        }
        bool found = false;
        for (const Candidate& candidate : candidates) {
            port = candidate.line;
            if (!setHostLine(port)) {
                result.ok = false;
                return result;
            }
            if (engineAnswersProbe()) {
                found = true;
                // The cache goes back to the line before, plus only the parts of the request this
                // candidate used.
                s.serialCache = cachedBefore;
                cacheLine(candidate.askedRate ? request.baudRate : std::nullopt,
                          candidate.askedWord ? request.word : std::nullopt);
                break;
            }
        }
        if (!found) {
            // Nowhere to be found: the line the answer told.
            port = told;
            s.serialCache = cachedTold;
            if (!setHostLine(port))
                result.ok = false;
        }
    }
    // The handshake the engine runs, as it says when asked.
    if (ownPort && request.hardwareFlow && result.ok) {
        if (const std::optional<bool> engineFlow = askEngineHandshake();
            engineFlow && *engineFlow != s.hardwareFlow) {
            s.hardwareFlow = *engineFlow;
            s.driver->UseHardwareFlowControl(s.hardwareFlow ? 1 : 0);
            if ((baud && word) || s.driver->GetCommPortConfig(&port))
                result.ok = setHostLine(port);
        }
    }
    // Only rate, data bits, parity and stop bits count as a move. A handshake change alone does
    // not.
    result.moved = port.baudRate != before.baudRate || port.dataBits != before.dataBits ||
                   port.parity != before.parity || port.stopBits != before.stopBits;
    return result;
}

// Asks the engine for RTS/CTS and returns whether it now runs it. The session starts from no
// handshake, and a port that cannot carry one returns false without sending.
bool RequestHardwareFlow() {
    Session& s = session();
    s.hardwareFlow = false;
    LineRequest request;
    request.hardwareFlow = true;
    if (HostCanCarry(request) != KVX_SUCCESS)
        return false;  // this port has no RTS/CTS: the engine is not asked
    std::string body;
    AppendTagValue(body, "232CTS", 1);
    const SettingsAnswer answer = sendSettings(body, kCommandBufferSize, true).answer;
    // What the engine runs, as it says when asked; else what its answer
    // told.
    return askEngineHandshake().value_or(answer.took("232CTS"));
}

// A rate missing from the table gives KVX_ERR_INVALID_PARAMETER, and a word format matching no row
// gives KVX_ERR_WORD_FORMAT, both before anything is sent. moved, when given, is false unless the
// port's line changed.
uint32_t WriteSerialPortConfig(const SerialPortConfig* record, bool* moved) {
    Session& s = session();
    if (moved)
        *moved = false;
    if (record->size != sizeof(SerialPortConfig))
        return KVX_ERR_STRUCT_SIZE;
    const auto rate = std::find(std::begin(kBaudRates), std::end(kBaudRates), record->baudRate);
    if (rate == std::end(kBaudRates))
        return KVX_ERR_INVALID_PARAMETER;
    const auto row =
        std::find_if(std::begin(kWordFormats), std::end(kWordFormats), [&](const WordFormat& w) {
            return w.dataBits == record->dataBits &&
                   static_cast<unsigned char>(w.parity) == record->parity &&
                   w.stopBits == record->stopBits;
        });
    if (row == std::end(kWordFormats))
        return KVX_ERR_WORD_FORMAT;
    std::string body;
    AppendTagValue(body, "232BAD", static_cast<int32_t>(rate - std::begin(kBaudRates)));
    // While the session runs a handshake, it is asked again with the new line, so the engine keeps
    // it.
    if (s.hardwareFlow)
        AppendTagValue(body, "232CTS", 1);
    AppendTagValue(body, "232WRD", static_cast<int32_t>(row - std::begin(kWordFormats)));
    // A line this port cannot carry is not asked of the engine: both stay
    // where they are.
    const LineRequest request = LineRequestOf(body);
    if (const uint32_t code = HostCanCarry(request))
        return code;
    s.driver->FlushInputBuffer();
    const SettingsReply reply = sendSettings(body, kCommandBufferSize, true);
    // The host follows what the engine took, the handshake the SDK adds
    // included, and looks for the engine where its answer does not tell;
    // the result speaks only of the caller's rate and word format.
    const LineFollowed followed = FollowEngineLine(request, reply.answer);
    if (moved)
        *moved = followed.moved;
    uint32_t result = KVX_ERR_NO_RESPONSE;
    if (followed.ok) {
        // Only the rate and word-format answers decide the result. A refusal of the added
        // handshake does not.
        result = reply.answer.codeFor({"232BAD", "232WRD"});
        if (result == KVX_SUCCESS)
            s.serialCache.autoBaud = record->autoBaud;
    }
    s.driver->FlushInputBuffer();
    return result;
}

// Turns a parity letter into the driver's code. 'N' and any letter not listed give 0.
uint32_t DriverParityCode(uint32_t letter) {
    switch (letter) {
        case 'O':
            return 1;
        case 'E':
            return 2;
        case 'S':
            return 3;
        case 'M':
            return 4;
        default:
            return 0;
    }
}

// Takes up to three digits at the end of the name, after an optional ':', modulo 256. "COM12:"
// gives 12, "COM1234" gives 234, and "COM300" gives 44. A null name or one not ending in a digit
// gives 0.
uint32_t PortNumberFromName(const char* name) {
    std::string_view n = name ? std::string_view(name) : std::string_view();
    if (n.ends_with(':'))
        n.remove_suffix(1);
    if (n.empty() || n.back() < '0' || n.back() > '9')
        return 0;
    std::size_t start = n.size() - 1;
    for (int i = 0; i < 2 && start > 0 && n[start - 1] >= '0' && n[start - 1] <= '9'; ++i)
        --start;
    uint32_t value = 0;
    for (std::size_t i = start; i < n.size(); ++i)
        value = value * 10 + static_cast<uint32_t>(n[i] - '0');
    return value % 256;
}

}  // namespace talvane
