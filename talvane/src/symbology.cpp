// The symbology item: read, write, defaults, enable and range.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "items.h"
#include "menu.h"
#include "rellith/imager.h"
#include "session.h"
#include "symbology_tags.h"
#include "talvane.h"

namespace talvane {
namespace {

// The record size a symbology's reader and writer expect.
bool sizeFits(int32_t symbology, int32_t size) {
    // For the whole item exactly three record sizes pass, and walks() then uses the size to decide
    // which symbologies the record covers: 1420 leaves out indices 36 to 44, and among these sizes
    // only 1600 can carry indices 45 and 46.
    if (symbology == kAllSymbologies)
        return size == 1600 || size == 1576 || size == 1420;
    // A single symbology must pass exactly its own sub-record size, taken from its table row's
    // kind; the unsigned cast turns a negative size into a large value that never matches.
    return static_cast<uint32_t>(size) == subRecordSize(symbologyTable()[symbology].kind);
}

// Algorithm 1: the symbology (n becomes 100), the size and the working
// mask; 0 when they pass.
uint32_t checkItem(int32_t& symbology, const void* record, uint32_t& mask) {
    // The session's symbology count is another way to name the whole item. Because the parameter
    // is a reference, the caller's variable becomes kAllSymbologies too, and the callers branch on
    // that later.
    if (symbology == session().symbologyCount)
        symbology = kAllSymbologies;
    // This rejects negatives, anything above kAllSymbologies, and every value between
    // kSymbologyCount and kAllSymbologies.
    if (symbology < 0 || symbology > kAllSymbologies ||
        (symbology >= kSymbologyCount && symbology != kAllSymbologies))
        return KVX_ERR_INVALID_PARAMETER;
    int32_t size;
    // Every record starts with its 32-bit size; memcpy reads it whatever the record's alignment.
    std::memcpy(&size, record, sizeof size);
    if (!sizeFits(symbology, size))
        return KVX_ERR_STRUCT_SIZE;
    // The whole item asks for every setting here, and in a write each row's own mask at offset 4
    // inside the record then chooses what is sent. A single symbology's mask sits at offset 4, and
    // a zero mask asks for nothing, so it is rejected.
    if (symbology == kAllSymbologies) {
        mask = 0xFFFFFFFFu;
    } else {
        std::memcpy(&mask, static_cast<const char*>(record) + 4, sizeof mask);
        if (mask == 0)
            return KVX_ERR_INVALID_PARAMETER;
    }
    return KVX_SUCCESS;
}

// Whether the walk takes index i for a record of the given size.
bool walks(int i, int32_t symbology, int32_t recordSize) {
    const Session& s = session();
    // Only the requested index is taken, or every index for the whole item, and only when the
    // session marks that symbology as supported.
    if (!(symbology == kAllSymbologies || symbology == i) || !s.symbologySupport[i])
        return false;
    // A record of 1420 bytes never covers indices 36 to 44.
    if (i >= 36 && i <= 44 && recordSize == 1420)
        return false;
    // Indices 45 and 46 need the extended identity and a record size of 1600 or 12.
    if ((i == 45 || i == 46) &&
        !((recordSize == 1600 || recordSize == 12) && s.identity.extendedIdentity))
        return false;
    return true;
}

// A row's offset places its sub-record inside the session's cached SymbologyConfig. Every cache
// read and update in this file goes through this pointer.
char* cachedSub(const SymbologyTags& row) {
    return reinterpret_cast<char*>(&session().cache.symbology) + row.offset;
}

// Turns the flags word into the value that a write tag sends. CheckThree gives 0 when bit 1 is
// clear, 2 when bits 1 and 2 are both set, and 1 when only bit 1 is set. AusInt gives 1 for bit 17
// (even if bit 18 is set), 2 for bit 18 alone, and 0 otherwise; PosLim does the same with bits 27
// and 28.
uint32_t flagValue(const FlagTag& f, uint32_t flags) {
    auto has = [&](int bit) { return (flags >> bit) & 1u; };
    switch (f.kind) {
        case FlagKind::Bit:
        case FlagKind::DataBar:
            return has(f.bit);
        case FlagKind::CheckThree:
            return !has(1) ? 0 : has(2) ? 2 : 1;
        case FlagKind::MsiCheck:
            return has(2);
        case FlagKind::AusInt:
            return has(17) ? 1 : has(18) ? 2 : 0;
        case FlagKind::PosLim:
            return has(27) ? 1 : has(28) ? 2 : 0;
    }
    return 0;
}

// The bits of a sub-record's flags that a write tag carries.
uint32_t flagBits(const FlagTag& f) {
    // These must cover every bit that flagValue reads for the kind, so that keepRefused can put
    // back exactly the bits of a refused tag. MsiCheck claims bits 1 and 2 (0x6) although
    // flagValue reads only bit 2.
    switch (f.kind) {
        case FlagKind::Bit:
        case FlagKind::DataBar:
            return 1u << f.bit;
        case FlagKind::CheckThree:
        case FlagKind::MsiCheck:
            return 0x6;
        case FlagKind::AusInt:
            return 3u << 17;
        case FlagKind::PosLim:
            return 3u << 27;
    }
    return 0;
}

// The mask bits of a cached sub-record that a write leaves unknown: those
// of the settings sent (`sent`: the body's tags) whose answer did not say
// that the engine took or refused them (an answer cut short, garbled,
// naming another value, none at all): the engine may hold the old value or
// the new, and the SDK asks again.
uint32_t unsureBits(const SymbologyTags& row, const std::vector<std::string>& sent,
                    const SettingsAnswer& answer) {
    // A tag is unsure only when it was in the body and the answer neither took it nor refused it.
    auto unsure = [&](std::string_view tag) {
        return std::find(sent.begin(), sent.end(), tag) != sent.end() && !answer.took(tag) &&
               !answer.refusedTag(tag);
    };
    uint32_t bits = 0;
    // Each OCR setting has its own mask bit from kOcrTags. Other rows use 0x1 for all of their
    // flags, 0x4 for the maximum length and 0x2 for the minimum.
    if (row.kind == SubRecord::Ocr) {
        for (const OcrTag& o : kOcrTags)
            if (unsure(o.tag))
                bits |= o.maskBit;
        return bits;
    }
    // All flags share bit 0x1, so a single unsure flag tag makes the whole flag group unknown.
    if (std::any_of(row.writeFlags.begin(), row.writeFlags.end(),
                    [&](const FlagTag& f) { return unsure(f.tag); }))
        bits |= 0x1;
    if (row.kind == SubRecord::Lengths) {
        if (unsure(row.maxTag))
            bits |= 0x4;
        if (unsure(row.minTag))
            bits |= 0x2;
    }
    return bits;
}

// Clearing a bit makes a later read ask the engine for that setting again; 0xFFFFFFFF marks the
// whole sub-record unknown.
void forgetBits(char* cached, uint32_t bits) {
    uint32_t mask;
    std::memcpy(&mask, cached + 4, sizeof mask);
    mask &= ~bits;
    std::memcpy(cached + 4, &mask, sizeof mask);
}

// After a write has been copied into a cached sub-record: each setting the
// engine did not take gets back the value it had before, and the mask says
// what was known before and what the engine took.
void keepRefused(const SymbologyTags& row, char* cached, const char* before,
                 const SettingsAnswer& answer) {
    auto restore = [&](std::size_t offset, std::size_t width) {
        std::memcpy(cached + offset, before + offset, width);
    };
    uint32_t mask;
    // The new mask starts from what was known before the write, not from the mask the caller just
    // copied in. It gains a bit only for a setting the engine took.
    std::memcpy(&mask, before + 4, sizeof mask);
    if (row.kind == SubRecord::Ocr) {
        for (const OcrTag& o : kOcrTags) {
            // An OCR setting that was not taken gets its old bytes back; width 0 marks a 32-bit
            // integer field.
            if (!answer.took(o.tag))
                restore(o.offset, o.width ? o.width : sizeof(int32_t));
            else
                mask |= o.maskBit;
        }
        std::memcpy(cached + 4, &mask, sizeof mask);
        return;
    }
    if (std::all_of(row.writeFlags.begin(), row.writeFlags.end(),
                    [&](const FlagTag& f) { return answer.took(f.tag); }))
        mask |= 0x1;
    if (row.kind == SubRecord::Lengths) {
        if (answer.took(row.maxTag))
            mask |= 0x4;
        if (answer.took(row.minTag))
            mask |= 0x2;
    }
    std::memcpy(cached + 4, &mask, sizeof mask);
    // Rows that the write did not reach had none of their tags taken, so every field, the flags
    // and the mask come back from the snapshot. For a written row, kept gathers the bits of
    // refused flag tags. If only C39ASC (bit 5) was refused, bit 5 comes from before and every
    // other bit stays as written.
    uint32_t kept = 0;
    for (const FlagTag& f : row.writeFlags)
        if (!answer.took(f.tag))
            kept |= flagBits(f);
    uint32_t flags, old;
    std::memcpy(&flags, cached + offsetof(SymbologyFlagsRecord, flags), sizeof flags);
    std::memcpy(&old, before + offsetof(SymbologyFlagsRecord, flags), sizeof old);
    flags = (flags & ~kept) | (old & kept);
    std::memcpy(cached + offsetof(SymbologyFlagsRecord, flags), &flags, sizeof flags);
    if (row.kind == SubRecord::Lengths) {
        if (!answer.took(row.maxTag))
            restore(offsetof(SymbologyRecord, maxLength), sizeof(int32_t));
        if (!answer.took(row.minTag))
            restore(offsetof(SymbologyRecord, minLength), sizeof(int32_t));
    }
}

// Sends a body of the defaults or enable functions: the engine's answer
// (0, or 262 / 16 for the first entry it did not take), or the driver's
// error as 262, 16 or 4.
uint32_t sendCollected(const std::string& body) {
    // The cache is made unknown after sending whether or not the engine took the settings.
    const SettingsReply reply = sendSettings(body);
    // What the cache held of the sub-records these settings touch (every
    // one for "ALLENA") is not what the engine holds now.
    const std::vector<std::string> sent = bodyTags(body);
    // "ALLENA" touches every row, so every cached mask is cleared.
    const bool all = std::find(sent.begin(), sent.end(), "ALLENA") != sent.end();
    auto touches = [&](const SymbologyTags& row) {
        auto in = [&](const std::string& tag) {
            return std::find(sent.begin(), sent.end(), tag) != sent.end();
        };
        return all || std::any_of(row.enableTags.begin(), row.enableTags.end(), in) ||
               std::any_of(row.defaultsTags.begin(), row.defaultsTags.end(), in) ||
               std::any_of(row.writeFlags.begin(), row.writeFlags.end(),
                           [&](const FlagTag& f) { return in(f.tag); });
    };
    for (const SymbologyTags& row : symbologyTable())
        if (touches(row))
            forgetBits(cachedSub(row), 0xFFFFFFFFu);
    // When the body went out and a reply came, the engine's own code is returned; otherwise
    // menuFailureCode maps the driver's failure.
    if (reply.sent && reply.length != 0)
        return reply.answer.code;
    return menuFailureCode();
}

}  // namespace

uint32_t ReadSymbologyItem(int32_t symbology, void* record, char query) {
    const KeepCurrentSettings keep(query);
    Session& s = session();
    uint32_t mask = 0;
    // checkItem may turn symbology into kAllSymbologies. It fills mask with every bit for the
    // whole item, or with the record's own mask for one symbology.
    if (const uint32_t check = checkItem(symbology, record, mask))
        return check;
    int32_t recordSize;
    std::memcpy(&recordSize, record, sizeof recordSize);
    if (symbology == kAllSymbologies)
        ResetConfigItems(KVX_ITEM_SYMBOLOGY);
    std::string body;
    // UPC-E0 and UPC-E1 both list "UPE" among their read tags; this flag keeps the body from
    // asking it twice.
    bool upcEAsked = false;
    // Each sub-record asked and the tags whose answers fill it.
    std::vector<std::pair<const SymbologyTags*, std::vector<std::string>>> asked;
    const auto& table = symbologyTable();
    for (int i = 0; i < s.symbologyCount && i < kSymbologyCount; ++i) {
        if (!walks(i, symbology, recordSize))
            continue;
        const SymbologyTags& row = table[i];
        std::vector<std::string> fills;
        if (row.kind == SubRecord::Ocr) {
            // Five of the six OCR settings are asked; kOcrTags[1] (OCRDIR) is not, although writes
            // may send it.
            for (const OcrTag* o :
                 {&kOcrTags[0], &kOcrTags[2], &kOcrTags[3], &kOcrTags[4], &kOcrTags[5]})
                if (mask & o->maskBit) {
                    AppendTagQuery(body, o->tag, query);
                    fills.emplace_back(o->tag);
                }
            asked.emplace_back(&row, std::move(fills));
            continue;
        }
        // The read tags ask for the flag group, but fills records the write tags, because filled()
        // later checks that the reply gave a value for each setting the sub-record holds.
        if (mask & 0x1) {
            for (const std::string& tag : row.readFlags) {
                if (tag == "UPE") {
                    if (upcEAsked)
                        continue;
                    upcEAsked = true;
                }
                AppendTagQuery(body, tag, query);
            }
            for (const FlagTag& f : row.writeFlags)
                fills.push_back(f.tag);
        }
        if (row.kind == SubRecord::Lengths) {
            if (mask & 0x4) {
                AppendTagQuery(body, row.maxTag, query);
                fills.push_back(row.maxTag);
            }
            if (mask & 0x2) {
                AppendTagQuery(body, row.minTag, query);
                fills.push_back(row.minTag);
            }
        }
        // The cached size field is set for every non-OCR row asked, before any reply arrives.
        const auto size = static_cast<int32_t>(subRecordSize(row.kind));
        std::memcpy(cachedSub(row), &size, sizeof size);
        asked.emplace_back(&row, std::move(fills));
    }
    // An empty body means no supported symbology was walked, or the mask named no setting that any
    // walked row has.
    if (body.empty())
        return KVX_ERR_UNSUPPORTED;
    uint32_t length = 0;
    if (!exchange(body, kCommandBufferSize, length))
        return KVX_ERR_NO_RESPONSE;
    // The reply's second-to-last byte being NAK or ENQ counts as the engine refusing the whole
    // query.
    if (length >= 2 && (s.buffer[length - 2] == kNak || s.buffer[length - 2] == kEnq))
        return KVX_ERR_UNSUPPORTED;
    const QueryReply q = readQueryReply(body, length);
    if (q.entries.empty())
        return KVX_ERR_UNSUPPORTED;
    auto filled = [&](const std::vector<std::string>& tags) {
        return std::all_of(tags.begin(), tags.end(),
                           [&](const std::string& t) { return q.hasValue(t); });
    };
    char* out = static_cast<char*>(record);
    if (symbology == kAllSymbologies) {
        // The whole reply (closed by its "."), and a sub-record holds what
        // was read only where the engine answered all it asked: elsewhere
        // its mask is 0, nothing read.
        if (s.buffer[length - 1] != '.')
            return KVX_ERR_NO_RESPONSE;
        q.keep();
        // OCR rows keep whatever mask their cache already holds.
        for (const auto& [row, tags] : asked)
            if (row->kind != SubRecord::Ocr) {
                const uint32_t subMask = filled(tags) ? mask : 0u;
                std::memcpy(cachedSub(*row) + 4, &subMask, sizeof subMask);
            }
        // Everything after the size field (recordSize − 4 bytes) comes straight from the cache.
        // The caller's record therefore has SymbologyConfig's layout, and its size field stays as
        // the caller passed it.
        std::memcpy(out + 4, reinterpret_cast<const char*>(&s.cache.symbology) + 4,
                    static_cast<std::size_t>(recordSize) - 4);
        return KVX_SUCCESS;
    }
    // One symbology: every setting asked, each with its value.
    for (const auto& [row, tags] : asked) {
        // For one symbology, any refusal means unsupported and any missing value means no
        // response. Both return before q.keep(), so nothing from a partial reply is kept.
        if (std::any_of(tags.begin(), tags.end(),
                        [&](const std::string& t) { return q.refuses(t); }))
            return KVX_ERR_UNSUPPORTED;
        if (!filled(tags))
            return KVX_ERR_NO_RESPONSE;
    }
    q.keep();
    for (const auto& [row, tags] : asked)
        if (row->kind != SubRecord::Ocr)
            std::memcpy(cachedSub(*row) + 4, &mask, sizeof mask);
    // Only bytes from offset 8 onward are copied out, which leaves the caller's size and mask
    // untouched.
    const SymbologyTags& row = table[symbology];
    const char* cached = cachedSub(row);
    if (row.kind == SubRecord::Ocr)
        std::memcpy(out + 8, cached + 8, sizeof(OcrRecord) - 8);
    else
        std::memcpy(out + 8, cached + 8, subRecordSize(row.kind) - 8);
    return KVX_SUCCESS;
}

uint32_t WriteSymbologyItem(int32_t symbology, const void* record) {
    Session& s = session();
    uint32_t mask = 0;
    if (const uint32_t check = checkItem(symbology, record, mask))
        return check;
    int32_t recordSize;
    std::memcpy(&recordSize, record, sizeof recordSize);
    const auto& table = symbologyTable();
    const char* in = static_cast<const char*>(record);
    std::string body;
    for (int i = 0; i < s.symbologyCount && i < kSymbologyCount; ++i) {
        if (!walks(i, symbology, recordSize))
            continue;
        const SymbologyTags& row = table[i];
        // For the whole item each row's sub-record lies at its table offset inside the caller's
        // record; for one symbology the record is that sub-record. Either way the sub-record's own
        // mask chooses what is sent.
        const char* sub = symbology == kAllSymbologies ? in + row.offset : in;
        uint32_t subMask;
        std::memcpy(&subMask, sub + 4, sizeof subMask);
        if (row.kind == SubRecord::Ocr) {
            for (const OcrTag& o : kOcrTags) {
                if (!(subMask & o.maskBit))
                    continue;
                if (o.width == 0) {
                    int32_t v;
                    std::memcpy(&v, sub + o.offset, sizeof v);
                    AppendTagValue(body, o.tag, v);
                    continue;
                }
                // A text fills its field at most up to its terminating NUL
                // (a read leaves it so); it goes out whole, between the
                // quotes that delimit it.
                const std::size_t length = strnlen(sub + o.offset, o.width);
                // strnlen returns the full width only when the field holds no NUL.
                if (length == o.width)
                    return KVX_ERR_INVALID_PARAMETER;  // no terminating NUL
                AppendTagQuotedText(body, o.tag, std::string_view(sub + o.offset, length));
            }
            continue;
        }
        uint32_t flags;
        // The flags word is read at its SymbologyFlagsRecord offset for every non-OCR row, Lengths
        // rows included.
        std::memcpy(&flags, sub + offsetof(SymbologyFlagsRecord, flags), sizeof flags);
        if (subMask & 0x1)
            for (const FlagTag& f : row.writeFlags)
                AppendTagValue(body, f.tag, static_cast<int32_t>(flagValue(f, flags)));
        if (row.kind == SubRecord::Lengths) {
            int32_t v;
            if (subMask & 0x4) {
                std::memcpy(&v, sub + offsetof(SymbologyRecord, maxLength), sizeof v);
                AppendTagValue(body, row.maxTag, v);
            }
            if (subMask & 0x2) {
                std::memcpy(&v, sub + offsetof(SymbologyRecord, minLength), sizeof v);
                AppendTagValue(body, row.minTag, v);
            }
        }
    }
    if (body.empty())
        return KVX_ERR_UNSUPPORTED;
    // A whole-item write whose reply is slow to come counts as sent when
    // it still comes within a second more.
    uint32_t length = 0;
    const bool sent = exchange(body, kCommandBufferSize, length);
    // Only the whole item gets the extra wait, and only when the driver's last error is the
    // no-reply code; the wait is 1000, the "second more" above.
    if (!sent && !(symbology == kAllSymbologies &&
                   s.driver->GetLastError() == rellith::kErrorCommandNoReply &&
                   readLateReply(kCommandBufferSize, length, 1000)))
        return KVX_ERR_NO_RESPONSE;
    const SettingsAnswer answer = examineSettingsReply(body, {s.buffer.data(), length});
    const std::vector<std::string> tags = bodyTags(body);
    // With no answer, the caller's values never reach the cache. Only the sent tags whose outcome
    // is unsure lose their mask bits.
    if (!answer.answered) {
        // Nothing of it is the engine's to keep; what was sent is unknown.
        for (const SymbologyTags& row : table)
            forgetBits(cachedSub(row), unsureBits(row, tags, answer));
        return answer.code;
    }
    // The snapshot is taken before the caller's values are copied in; keepRefused needs it to put
    // back refused settings.
    const SymbologyConfig before = s.cache.symbology;
    if (symbology == kAllSymbologies) {
        std::memcpy(reinterpret_cast<char*>(&s.cache.symbology) + 4, in + 4,
                    static_cast<std::size_t>(recordSize) - 4);
    } else {
        const SymbologyTags& row = table[symbology];
        std::memcpy(cachedSub(row), in, subRecordSize(row.kind));
    }
    // keepRefused first builds each row's mask from what the engine took. unsureBits then removes
    // sent tags that the answer neither took nor refused.
    for (const SymbologyTags& row : table) {
        keepRefused(row, cachedSub(row), reinterpret_cast<const char*>(&before) + row.offset,
                    answer);
        forgetBits(cachedSub(row), unsureBits(row, tags, answer));
    }
    return answer.code;
}

namespace {

// The defaults step of one symbology; appends to the body or exchanges on
// its own. 0, 16 or the step's error. A write of its own that the engine
// did not take whole leaves its code in `refusal`, unless one is there.
uint32_t defaultsStep(const SymbologyTags& row, std::string& body, uint32_t& refusal) {
    // Only the first menu-command or unsupported result of an own write is kept, so a later
    // refusal cannot overwrite it.
    auto written = [&refusal](uint32_t result) {
        if (refusal == KVX_SUCCESS &&
            (result == KVX_ERR_MENU_COMMAND || result == KVX_ERR_UNSUPPORTED))
            refusal = result;
        return result;
    };
    const Session& s = session();
    switch (row.defaults) {
        // Appended tags are sent later by the caller. Returning unsupported lets the walk go on,
        // because the caller stops only on other errors.
        case DefaultsAction::Tags:
            for (const std::string& tag : row.defaultsTags)
                AppendTag(body, tag);
            return KVX_ERR_UNSUPPORTED;
        // Reads every setting with current 0 (the '^' query) and writes the result back for the
        // same index. Setting size and mask through the flags member relies on all three record
        // types starting with size and mask.
        case DefaultsAction::Copy: {
            union {
                SymbologyRecord lengths;
                SymbologyFlagsRecord flags;
                OcrRecord ocr;
            } record{};
            record.flags.size = static_cast<int32_t>(subRecordSize(row.kind));
            record.flags.mask = 0xFFFFFFFFu;
            const uint32_t result = kvxReadSymbologyConfig(0, row.index, &record);
            return result ? result : written(kvxWriteSymbologyConfig(row.index, &record));
        }
        // UPC-E1 takes the values read for index 21 (UPC-E0) with current 1 (the '?' query),
        // clears bit 12 and writes the result as index 22. Both rows use the same cached
        // sub-record.
        case DefaultsAction::UpcE1: {
            SymbologyFlagsRecord record{sizeof record, 0xFFFFFFFFu, 0};
            const uint32_t result = kvxReadSymbologyConfig(1, 21, &record);
            if (result)
                return result;
            record.flags &= ~(1u << 12);
            return written(kvxWriteSymbologyConfig(22, &record));
        }
        // The enable tag is appended with bit 0 of the flags read with current 0, so only the
        // enable setting goes into the shared body.
        case DefaultsAction::EnableDefault: {
            if ((row.index == 45 || row.index == 46) && !s.identity.extendedIdentity)
                return KVX_ERR_UNSUPPORTED;
            SymbologyFlagsRecord record{sizeof record, 0xFFFFFFFFu, 0};
            const uint32_t result = kvxReadSymbologyConfig(0, row.index, &record);
            if (result == KVX_SUCCESS)
                AppendTagValue(body, row.enableTags.front(),
                               static_cast<int32_t>(record.flags & 1));
            return result;
        }
    }
    return KVX_ERR_UNSUPPORTED;
}

}  // namespace
}  // namespace talvane

using namespace talvane;

// The calls that use the connection; exports.cpp makes them the exported
// functions.
namespace talvane::calls {

TALVANE_API uint32_t kvxReadSymbologyConfig(int32_t current, int32_t symbology, void* record) {
    if (const uint32_t check = checkConnectedPointer(record))
        return check;
    // A nonzero current asks with '?', and zero asks with '^'.
    return ReadSymbologyItem(symbology, record, current ? '?' : '^');
}

TALVANE_API uint32_t kvxWriteSymbologyConfig(int32_t symbology, void* record) {
    if (const uint32_t check = checkConnectedPointer(record))
        return check;
    return WriteSymbologyItem(symbology, record);
}

TALVANE_API uint32_t kvxSetSymbologyDefaults(int32_t symbology) {
    Session& s = session();
    if (!s.connected)
        return KVX_ERR_NOT_CONNECTED;
    if (symbology == s.symbologyCount)
        symbology = kAllSymbologies;
    if (symbology < 0 || (symbology > s.symbologyCount && symbology != kAllSymbologies))
        return KVX_ERR_INVALID_PARAMETER;
    // Starting from unsupported means that walking no symbology, with an empty body, returns
    // unsupported.
    uint32_t result = KVX_ERR_UNSUPPORTED;
    uint32_t refusal = KVX_SUCCESS;
    std::string body;
    for (int i = 0; i < s.symbologyCount && i < kSymbologyCount; ++i) {
        if (!(i == symbology || (symbology == kAllSymbologies && s.symbologySupport[i])))
            continue;
        result = defaultsStep(symbologyTable()[i], body, refusal);
        // The walk stops at the first real error, but any tags already appended are still sent
        // below.
        if (result != KVX_SUCCESS && result != KVX_ERR_UNSUPPORTED)
            break;
    }
    if (!body.empty()) {
        const uint32_t sent = sendCollected(body);
        // A step's error wins over the outcome of sending the body.
        if (result == KVX_SUCCESS || result == KVX_ERR_UNSUPPORTED)
            result = sent;
    }
    // Done only when every write the walk made was taken whole.
    return result == KVX_SUCCESS ? refusal : result;
}

TALVANE_API uint32_t kvxEnableDisableSymbology(int32_t symbology, int32_t enable) {
    Session& s = session();
    if (!s.connected)
        return KVX_ERR_NOT_CONNECTED;
    if (symbology < 0 || (symbology > s.symbologyCount && symbology != kAllSymbologies))
        return KVX_ERR_INVALID_PARAMETER;
    if (symbology == s.symbologyCount)
        symbology = kAllSymbologies;
    std::string body;
    // Enabling all is the single "ALLENA" tag. Disabling all sends 0 with each supported row's
    // enable tags.
    if (enable && symbology == kAllSymbologies) {
        AppendTag(body, "ALLENA");
    } else {
        for (int i = 0; i < s.symbologyCount && i < kSymbologyCount; ++i) {
            if (!(i == symbology || (symbology == kAllSymbologies && s.symbologySupport[i])))
                continue;
            // Indices 45 and 46 are skipped silently without the extended identity.
            if ((i == 45 || i == 46) && !s.identity.extendedIdentity)
                continue;
            for (const std::string& tag : symbologyTable()[i].enableTags)
                AppendTagValue(body, tag, enable);
        }
    }
    if (body.empty())
        return KVX_ERR_UNSUPPORTED;
    return sendCollected(body);
}

TALVANE_API uint32_t kvxReadSymbologyRangeMaxMin(int32_t symbology, int32_t* min, int32_t* max) {
    Session& s = session();
    // For the whole item, min and max are arrays indexed by symbology, and the pointer check
    // reaches element 46.
    const bool all = symbology == kSymbologyCount || symbology == kAllSymbologies;
    if (!s.connected)
        return KVX_ERR_NOT_CONNECTED;
    if (checkPointer(min) || checkPointer(max) ||
        (all && (checkPointer(min + 46) || checkPointer(max + 46))))
        return KVX_ERR_INVALID_PARAMETER;
    // A single symbology whose range is not found keeps these -1 values.
    min[0] = -1;
    max[0] = -1;
    bool asked[kSymbologyCount] = {};
    std::string body;
    for (int i = 0; i < kSymbologyCount; ++i) {
        const std::string& tag = symbologyTable()[i].rangeTag;
        // Only rows with a range tag are asked; the table gives one only to Lengths rows.
        if ((i == symbology || all) && !tag.empty()) {
            AppendTagRangeQuery(body, tag);
            asked[i] = true;
        }
    }
    if (body.empty())
        return KVX_ERR_NO_RANGE;
    // The buffer is one byte longer than the 2048 passed to the driver, and that extra byte stays
    // zero.
    std::string reply(2048 + 1, '\0');
    uint32_t length = 0;
    if (!s.driver->WriteReadBulkData(body.data(), static_cast<uint32_t>(body.size()), reply.data(),
                                     2048, &length, 0))
        return KVX_ERR_NO_RANGE;
    // Each asked tag's range from the entry that names it: the tag,
    // "low-high" and ACK. A refused, unreadable or missing entry gives -1.
    const std::vector<ReplyEntry> entries =
        ReplyEntries(std::string_view(reply.data(), std::min<uint32_t>(length, 2048)));
    uint32_t result = KVX_ERR_NO_RANGE;
    for (int i = 0; i < kSymbologyCount; ++i) {
        int32_t low = -1, high = -1;
        if (asked[i]) {
            const std::string& tag = symbologyTable()[i].rangeTag;
            const auto e = std::find_if(entries.begin(), entries.end(),
                                        [&](const ReplyEntry& r) { return r.tag == tag; });
            if (e != entries.end() && e->whole && e->status == kAck) {
                // Parsing starts at offset 6, just past the six-character tag. The high value is
                // parsed only when the low value is non-negative.
                uint32_t at = 6;
                low = ParseNextNumber(e->text, at);
                high = low >= 0 ? ParseNextNumber(e->text, at) : -1;
            }
        }
        int32_t* minOut = all ? &min[i] : min;
        int32_t* maxOut = all ? &max[i] : max;
        // Success needs just one parsed range. For the whole item, every symbology that was not
        // answered gets -1 in both outputs.
        if (low >= 0 && high >= 0) {
            *minOut = low;
            *maxOut = high;
            result = KVX_SUCCESS;
        } else if (all) {
            *minOut = -1;
            *maxOut = -1;
        }
    }
    return result;
}

}  // namespace talvane::calls
