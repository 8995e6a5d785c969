/*
 * Builds menu command bodies, frames them, splits engine replies into entries and stores
 * acknowledged values in the session. A body is a run of entries joined by ';', each a
 * six-character tag followed by a value or a query character. Replies are split at ACK, NAK and
 * ENQ status bytes by NextReplyEntry and ReplyEntries. ParseMenuEntries then looks each tag up in
 * a table, built once on first use, that maps a tag to every store writing it into the session's
 * caches. For a settings write, sendSettings exchanges the body, then examineSettingsReply judges
 * which sent tags the engine took, then FollowDecodeHeaders mirrors a DECHDR change on the imager
 * driver.
 */
#include "menu.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <functional>
#include <tuple>
#include <unordered_map>

#include "items.h"
#include "rellith/debug_print.h"
#include "rellith/imager.h"
#include "session.h"
#include "symbology_tags.h"

namespace talvane {

// ------------------------------------------------------------- builders

namespace {
// A ';' goes in only between entries, so the first entry of an empty body has no leading
// separator.
void separate(std::string& body) {
    if (!body.empty())
        body += ';';
}
// What of a text goes out: up to its NUL, 256 characters at most.
std::string_view sentPart(std::string_view text) {
    // When there is no NUL, find returns npos and the 256 cap applies. For example, "AB\0CD" sends
    // "AB", and 300 characters without a NUL send the first 256.
    return text.substr(0, std::min(text.find('\0'), std::string_view::size_type{256}));
}
}  // namespace

// Returns the body's length after the append. Each builder below starts with separate, so its
// entry always begins a new ';'-joined item.
uint32_t AppendTag(std::string& body, std::string_view tag) {
    separate(body);
    body += tag;
    return static_cast<uint32_t>(body.size());
}

// With body "BEPDEC1", tag "BEPLVL" and query '?', the body becomes "BEPDEC1;BEPLVL?" and 15 is
// returned.
uint32_t AppendTagQuery(std::string& body, std::string_view tag, char query) {
    separate(body);
    body += tag;
    body += query;
    return static_cast<uint32_t>(body.size());
}

// '*' is the range query character, written directly after the tag like any other query.
uint32_t AppendTagRangeQuery(std::string& body, std::string_view tag) {
    return AppendTagQuery(body, tag, '*');
}

// std::to_string keeps the sign, so -5 appends "TAG-5". ParseDecimalValue cannot read such a value
// back, because it takes no sign.
uint32_t AppendTagValue(std::string& body, std::string_view tag, int32_t value) {
    separate(body);
    body += tag;
    body += std::to_string(value);
    return static_cast<uint32_t>(body.size());
}

uint32_t AppendTagText(std::string& body, std::string_view tag, std::string_view text) {
    separate(body);
    body += tag;
    body += sentPart(text);
    return static_cast<uint32_t>(body.size());
}

// The text is cut at its NUL or at 256 characters before quoting, so the two quotes come on top of
// that limit.
uint32_t AppendTagQuotedText(std::string& body, std::string_view tag, std::string_view text) {
    separate(body);
    body += tag;
    body += QuoteText(sentPart(text));
    return static_cast<uint32_t>(body.size());
}

// Adds no ';' and puts the number before the text. It therefore extends the last entry: body "X",
// value 3 and text "AB" give "X3AB".
uint32_t AppendValueModifier(std::string& body, std::string_view text, int32_t value) {
    body += std::to_string(value);
    body += text;
    return static_cast<uint32_t>(body.size());
}

// Embedded double quotes are dropped, not escaped: a"b becomes "ab". This keeps the closing quote
// the only one after the opening one.
std::string QuoteText(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text)
        if (c != '"')
            quoted += c;
    quoted += '"';
    return quoted;
}

// The frame is SYN, 'M', CR, the body, then '!', four bytes more than the body. menuFrameBody
// strips exactly these three leading bytes and one trailing byte.
std::string FrameMenuCommand(std::string_view body) {
    std::string framed{kSyn, 'M', kCr};
    framed += body;
    framed += '!';
    return framed;
}

// -------------------------------------------------------------- numbers

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

namespace {
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
// Only meaningful for a character that passed IsHexDigit or isDigit. 'b' and 'B' both give 11, and
// '7' gives 7.
int hexValue(char c) {
    return isDigit(c) ? c - '0' : (c >= 'a' ? c - 'a' + 10 : c - 'A' + 10);
}
// A run of digits at the position as a value that stops at INT32_MAX.
int32_t digitRun(std::string_view text, uint32_t& position) {
    // The value is clamped to INT32_MAX at every step, so value * 10 + 9 stays well inside
    // int64_t. The run is still consumed to its end: "99999999999" gives 2147483647, with the
    // position after the last digit.
    int64_t value = 0;
    while (position < text.size() && isDigit(text[position])) {
        value = std::min<int64_t>(value * 10 + (text[position] - '0'), INT32_MAX);
        ++position;
    }
    return static_cast<int32_t>(value);
}
}  // namespace

// The value starts right after the six-character tag. "BEPLVL2" gives 2 and "BEPLVL12ab" gives 12.
// "BEPLVL?", "BEPLVL-3" or a bare tag give -1, because no sign is read.
int32_t ParseDecimalValue(std::string_view entry) {
    uint32_t position = 6;
    if (position >= entry.size() || !isDigit(entry[position]))
        return -1;
    return digitRun(entry, position);
}

// Skips any non-digits, then reads one run and leaves the position just past it. "x=12" from
// position 0 gives 12 with the position at 4, and text without digits gives -1.
int32_t ParseNextNumber(std::string_view text, uint32_t& position) {
    while (position < text.size() && !isDigit(text[position]))
        ++position;
    if (position >= text.size())
        return -1;
    return digitRun(text, position);
}

// Exactly the first n characters must be digits of the chosen base; anything after them is
// ignored. With hex, "0A" gives 10, "0G" gives -1, and n of 0 gives 0.
int32_t ParseFixedNumber(std::string_view text, uint32_t n, bool hex) {
    if (text.size() < n)
        return -1;
    int32_t value = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (hex ? !IsHexDigit(c) : !isDigit(c))
            return -1;
        value = value * (hex ? 16 : 10) + hexValue(c);
    }
    return value;
}

// Collects characters up to the next ACK, NAK or ENQ byte, then consumes that status byte and
// whatever single byte follows it. If the previous entry's trailing byte was ',', the group prefix
// is put in front. For example, in "BEPDEC1<ACK>,LVL2<ACK>." the second call with prefix "BEP"
// yields "BEPLVL2".
std::string NextReplyEntry(std::string_view reply, uint32_t& position, std::string_view groupPrefix,
                           bool& endedWithComma, char* status) {
    std::string entry;
    if (endedWithComma && !groupPrefix.empty())
        entry = groupPrefix;
    while (position < reply.size()) {
        const char c = reply[position];
        if (c == kAck || c == kNak || c == kEnq)
            break;
        entry += c;
        ++position;
    }
    endedWithComma = false;
    if (status)
        *status = position < reply.size() ? reply[position] : '\0';
    if (position < reply.size())
        ++position;  // the status byte
    if (position < reply.size()) {
        // Any byte after the status byte is consumed as the separator, but only ',' makes the next
        // entry inherit the group prefix.
        endedWithComma = reply[position] == ',';
        ++position;  // the separator
    }
    return entry;
}

// --------------------------------------------------------------- parser

namespace {

using Store = std::function<void(Session&, std::string_view entry)>;

// Writes four bytes at a byte offset into the record and ORs the bit into its mask field. The
// offset must name an int32_t field of Record. A bit of 0 leaves the mask unchanged.
template <class Record>
void setInt(Record& record, std::size_t offset, uint32_t bit, int32_t value) {
    auto* bytes = reinterpret_cast<unsigned char*>(&record);
    std::memcpy(bytes + offset, &value, sizeof value);
    record.mask |= bit;
}

// Clears a text field and copies the text into it, cut to leave room for
// its terminating zero.
void putText(char* field, std::size_t width, std::string_view text) {
    std::memset(field, 0, width);
    // width must be at least 1. Empty text leaves the field all zeros.
    if (!text.empty())
        std::memcpy(field, text.data(), std::min(text.size(), width - 1));
}

// Same as putText at a byte offset inside a record that has a mask, and the field's bit is marked
// as set.
template <class Record>
void setText(Record& record, std::size_t offset, std::size_t width, uint32_t bit,
             std::string_view text) {
    putText(reinterpret_cast<char*>(&record) + offset, width, text);
    record.mask |= bit;
}

// The text from the seventh character, at most `limit` characters.
std::string_view textOf(std::string_view entry, std::size_t limit) {
    // An entry that is only its tag, or shorter, has no text. A limit past the end is clamped by
    // substr.
    if (entry.size() <= 6)
        return {};
    return entry.substr(6, limit);
}

// The array size fixes the width at 16, so at most 15 characters are kept.
void copyName(char (&field)[16], std::string_view text) {
    putText(field, sizeof field, text);
}

// The text is a run of records: two hex digits naming a field, then a value up to the next ':'.
// For example, "0312:0145X" sets aimerX to 12 and serialNumber to "45X". The record is reset
// first, so any field the reply leaves out ends up zero.
void parseEngineInfo(Session& s, std::string_view text) {
    EngineInfo_t& e = s.engineInfo;
    e = EngineInfo_t{};
    e.size = sizeof(EngineInfo_t);
    s.identity.extendedIdentity = true;
    std::size_t pos = 0;
    while (pos + 2 <= text.size()) {
        // A number that is not two hex digits gives -1 and falls to default. Its value is still
        // consumed, so parsing carries on with the next record.
        const int32_t number = ParseFixedNumber(text.substr(pos, 2), 2, true);
        pos += 2;
        const std::size_t end = std::min(text.find(':', pos), text.size());
        const std::string_view v = text.substr(pos, end - pos);
        // Without a further ':', end is the text's size. pos then passes the end and the loop
        // stops.
        pos = end + 1;
        uint32_t at = 0;
        // The first digit run anywhere in the value, so "-5" gives 5. Without digits it is -1.
        // Text fields ignore it.
        const int32_t n = ParseNextNumber(v, at);
        switch (number) {
            case 0:
                putText(e.engineId, sizeof e.engineId, v);
                break;
            case 1:
                putText(e.serialNumber, sizeof e.serialNumber, v);
                setText(s.cache.version, offsetof(VersionInfo, engineSerial), 16, 0x20, v);
                break;
            case 2:
                putText(e.customSerialNumber, sizeof e.customSerialNumber, v);
                break;
            case 3:
                e.aimerX = n;
                break;
            case 4:
                e.aimerY = n;
                break;
            case 5:
                e.laserPower = n;
                break;
            case 6:
                e.redLedMaxCurrent = n;
                break;
            case 7:
                e.greenLedMaxCurrent = n;
                break;
            case 8:
                e.aimerMaxCurrent = n;
                break;
            case 9:
                putText(e.firmwareChecksum, sizeof e.firmwareChecksum, v);
                break;
            case 10:
                putText(e.engineFirmwareRevision, sizeof e.engineFirmwareRevision, v);
                break;
            case 11:
                e.ledControlMode = n;
                break;
            case 12:
                e.ledColor = n;
                // The LED colour also lands in the cached decoder record under the same mask bit
                // 0x80 that ENGILL uses.
                setInt(s.cache.decoder, offsetof(DecoderConfig, illuminationLeds), 0x80, n);
                break;
            case 13:
                e.pwmClockFrequency = n;
                break;
            case 14:
                e.redLedCurrent = n;
                break;
            case 15:
                e.greenLedCurrent = n;
                break;
            case 16:
                e.aimerCurrent = n;
                break;
            case 17:
                e.pixelClock = n;
                break;
            case 18:
                putText(e.registerChecksum, sizeof e.registerChecksum, v);
                break;
            default:
                break;
        }
    }
    // Uses the column count stored by IMGMXX and the flag set by TERMID. These must have been
    // stored earlier, since entries are applied in reply order. For example, 640 columns on a
    // serial imager give 111 - 1 = 110, and 1280 columns on another give 131.
    const int code = s.capabilities.columns < 753 ? 111 : 131;
    s.capabilities.engineCode = s.identity.serialImager ? code - 1 : code;
}

// Symbology flags replies.
void storeFlag(uint32_t& flags, const FlagTag& f, int32_t v) {
    // Sets or clears one bit, so every kind below overwrites the bits it owns instead of only
    // adding to them.
    auto put = [&](int bit, bool on) {
        if (on)
            flags |= 1u << bit;
        else
            flags &= ~(1u << bit);
    };
    switch (f.kind) {
        // A value without digits (-1) clears the bit, the same as 0.
        case FlagKind::Bit:
            put(f.bit, v >= 1);
            break;
        // 0 clears bits 1 and 2, 1 sets only bit 1, and 2 or more set both.
        case FlagKind::CheckThree:
            put(1, v >= 1);
            put(2, v >= 2);
            break;
        case FlagKind::MsiCheck:
            put(1, v >= 1);
            put(2, v >= 1);
            break;
        // 1 sets bit 17 and 2 sets bit 18; every other value clears both.
        case FlagKind::AusInt:
            put(17, v == 1);
            put(18, v == 2);
            break;
        case FlagKind::PosLim:
            put(27, v == 1);
            put(28, v >= 2);
            break;
        // After the variant's own bit, bit 0 is recomputed as on when any of bits 23 to 25 is set.
        // It therefore follows whichever of those three variants remain enabled.
        case FlagKind::DataBar:
            put(f.bit, v >= 1);
            put(0, (flags & (7u << 23)) != 0);
            break;
    }
}

// Maps an upper-case six-character tag to every store that writes it. A tag such as SCNAIM or
// IMGBPP feeds several records, and its stores run in the order they were added.
class TagTable {
public:
    TagTable() {
        addItems();
        addSymbologies();
    }
    // Lookup is by exact key, so callers pass the tag through capitals first. An unknown tag gives
    // null.
    const std::vector<Store>* find(std::string_view tag) const {
        const auto it = stores_.find(std::string(tag));
        return it == stores_.end() ? nullptr : &it->second;
    }
    std::vector<std::string> tags() const {
        std::vector<std::string> all;
        for (const auto& [tag, _] : stores_)
            all.push_back(tag);
        std::sort(all.begin(), all.end());
        return all;
    }

private:
    // Appends rather than replaces; this is how one tag gains several stores.
    void add(const std::string& tag, Store store) { stores_[tag].push_back(std::move(store)); }

    // A number field of a cached record (a member pointer into the cache).
    template <class Record>
    void number(const char* tag, Record AllConfig::*item, std::size_t offset, uint32_t bit) {
        // The parsed value is stored even when it is -1, as for a query echo without digits, and
        // the mask bit is still set.
        add(tag, [item, offset, bit](Session& s, std::string_view e) {
            setInt(s.cache.*item, offset, bit, ParseDecimalValue(e));
        });
    }
    // The text after the tag, up to 127 characters, goes through RevisionText into a 128-byte
    // field of the cached version record.
    void revision(const char* tag, std::size_t offset, uint32_t bit) {
        add(tag, [offset, bit](Session& s, std::string_view e) {
            setText(s.cache.version, offset, 128, bit, RevisionText(textOf(e, 127)));
        });
    }

    void addItems() {
        using A = AllConfig;
// OFF is shorthand for offsetof and is undefined again at the end of addItems.
#define OFF(type, field) offsetof(type, field)
        number("BEPDEC", &A::beeper, OFF(BeeperConfig, beepOnDecode), 0x1);
        number("BEPBIP", &A::beeper, OFF(BeeperConfig, shortBeep), 0x2);
        number("MNUBEP", &A::beeper, OFF(BeeperConfig, beepOnMenuCommand), 0x4);
        number("BEPLVL", &A::beeper, OFF(BeeperConfig, beeperVolume), 0x8);
        for (const auto& entry : {std::tuple{"TRGMOD", OFF(TriggerConfig, triggerMode), 0x1u},
                                  std::tuple{"TRGSTO", OFF(TriggerConfig, triggerTimeout), 0x2u}}) {
            const auto& tag = std::get<0>(entry);
            const std::size_t off = std::get<1>(entry);
            const uint32_t bit = std::get<2>(entry);
            number(tag, &A::trigger, off, bit);
            number(tag, &A::power, off, bit);  // the same places in PowerConfig
            // The trigger tags feed three records: the cached trigger, the cached power (per the
            // comment above) and the session's active trigger, each with the same offset and bit.
            add(tag, [off, bit](Session& s, std::string_view e) {
                setInt(s.activeTrigger, off, bit, ParseDecimalValue(e));
            });
        }
        number("TRGLPT", &A::power, OFF(PowerConfig, triggerLowPowerTimeout), 0x4);
        number("PWRLDC", &A::power, OFF(PowerConfig, ledIntensityPercent), 0x8);
        add("PWRSPD", [](Session& s, std::string_view e) {
            int32_t v = ParseDecimalValue(e);
            // Without the system-speed feature, values above 2 are stored as 0. For example, 3
            // becomes 0, while -1 stays -1.
            if (!s.firmware[kFeatureSystemSpeed] && v > 2)
                v = 0;
            setInt(s.cache.power, OFF(PowerConfig, systemSpeed), 0x10, v);
        });
        number("SCNAIM", &A::power, OFF(PowerConfig, aimerMode), 0x20);
        // SCNAIM also sets the decoder's aimers-during-decode field under that record's own bit
        // 0x4.
        number("SCNAIM", &A::decoder, OFF(DecoderConfig, aimersDuringDecode), 0x4);
        number("SCNADR", &A::power, OFF(PowerConfig, aimerDuration), 0x40);
        number("SCNDLY", &A::power, OFF(PowerConfig, aimerDelay), 0x80);
        number("SCNAAM", &A::power, OFF(PowerConfig, autoAimerTimeout), 0x1000);
        number("SDRTIM", &A::power, OFF(PowerConfig, scanDriverTimeout), 0x100);
        number("232LPT", &A::power, OFF(PowerConfig, rs232LowPowerTimeout), 0x200);

        number("MSG_MX", &A::decoder, OFF(DecoderConfig, maxMessageSize), 0x1);
        number("SHOTGN", &A::decoder, OFF(DecoderConfig, decodeMultiple), 0x2);
        number("PRTWGT", &A::decoder, OFF(DecoderConfig, printWeight), 0x8);
        number("DECMOD", &A::decoder, OFF(DecoderConfig, decodeMethod), 0x10);
        number("DECWIN", &A::decoder, OFF(DecoderConfig, centerDecode), 0x20);
        // The four window edges share mask bit 0x40, so any one of them marks the window as set.
        number("DECLFT", &A::decoder, OFF(DecoderConfig, centerWindowLeft), 0x40);
        number("DECTOP", &A::decoder, OFF(DecoderConfig, centerWindowTop), 0x40);
        number("DECRGT", &A::decoder, OFF(DecoderConfig, centerWindowRight), 0x40);
        number("DECBOT", &A::decoder, OFF(DecoderConfig, centerWindowBottom), 0x40);
        number("ENGILL", &A::decoder, OFF(DecoderConfig, illuminationLeds), 0x80);
        number("DLYADD", &A::decoder, OFF(DecoderConfig, upcAddendaDelay), 0x100);
        number("DLYCOM", &A::decoder, OFF(DecoderConfig, compositeCodeDelay), 0x200);
        number("DLYCCT", &A::decoder, OFF(DecoderConfig, concatenateCodeDelay), 0x400);

        revision("REV_SW", OFF(VersionInfo, firmwareRevision), 0x2);
        revision("REV_BT", OFF(VersionInfo, bootRevision), 0x8);
        revision("REV_DR", OFF(VersionInfo, decoderRevision), 0x40);
        revision("REV_SD", OFF(VersionInfo, scanDriverRevision), 0x80);
        add("REV_WA", [](Session& s, std::string_view e) {
            const std::string_view t = textOf(e, 127);
            // Drops the first two characters of the text, and stores empty text when there are two
            // or fewer. Unlike the other revisions, it does not pass through RevisionText.
            setText(s.cache.version, OFF(VersionInfo, firmwareRevisionWA), 128, 0x4,
                    t.size() > 2 ? t.substr(2) : std::string_view{});
        });
        add("P_NAME", [](Session& s, std::string_view e) {
            const std::string_view t = textOf(e, 15);
            copyName(s.identity.deviceName, t);
            setText(s.cache.version, OFF(VersionInfo, deviceName), 16, 0x10, t);
            // The flag is cleared when the name's third character is '4', so "AB4C" gives false.
            // ENGFSL sets the same flag true, so whichever comes later in the reply wins.
            s.identity.extendedIdentity = !(t.size() > 2 && t[2] == '4');
        });
        add("HDWTOK", [](Session& s, std::string_view e) {
            const std::string_view t = textOf(e, 15);
            // An empty value leaves the previous token in place.
            if (!t.empty())
                copyName(s.identity.deviceToken, t);
        });
        add("TERMID", [](Session& s, std::string_view e) {
            // A value without digits (-1) leaves serialImager false.
            s.identity.serialImager = ParseDecimalValue(e) == 0;
        });
        add("ENGFSL", [](Session& s, std::string_view e) { parseEngineInfo(s, textOf(e, 543)); });

        add("232BAD", [](Session& s, std::string_view e) {
            const int32_t v = ParseDecimalValue(e);
            if (v < 0)
                return;  // no digits: the field stays
            // Values 0 to 12 index kBaudRates. Anything larger stores 0xFFFFFFFF.
            s.serialCache.baudRate = v <= 12 ? kBaudRates[v] : 0xFFFFFFFFu;
        });
        add("232WRD", [](Session& s, std::string_view e) {
            const int32_t v = ParseDecimalValue(e);
            // Only 0 to 14 index kWordFormats. Other values, or no digits, leave all three serial
            // fields as they were.
            if (v < 0 || v > 14)
                return;
            s.serialCache.dataBits = kWordFormats[v].dataBits;
            s.serialCache.parity = static_cast<unsigned char>(kWordFormats[v].parity);
            s.serialCache.stopBits = kWordFormats[v].stopBits;
        });

        // Image acquisition: the cached record and the current settings.
        for (const auto& entry :
             {std::tuple{"SNPWHT", OFF(ImageAcquisitionConfig, whiteValue), 0x1u},
              std::tuple{"SNPDEL", OFF(ImageAcquisitionConfig, whiteWindow), 0x2u},
              std::tuple{"SNPTRY", OFF(ImageAcquisitionConfig, maxExposures), 0x4u},
              std::tuple{"SNPLED", OFF(ImageAcquisitionConfig, illuminationCycle), 0x8u},
              std::tuple{"SNPAIM", OFF(ImageAcquisitionConfig, aimerCycle), 0x10u},
              std::tuple{"SNPGAN", OFF(ImageAcquisitionConfig, fixedGain), 0x20u},
              std::tuple{"SNPEXP", OFF(ImageAcquisitionConfig, fixedExposure), 0x40u},
              std::tuple{"SNPFRM", OFF(ImageAcquisitionConfig, frameRate), 0x80u},
              std::tuple{"SNPSTY", OFF(ImageAcquisitionConfig, captureMode), 0x100u},
              std::tuple{"IMGVGA", OFF(ImageAcquisitionConfig, forceVga), 0x800u}}) {
            const auto& tag = std::get<0>(entry);
            const std::size_t off = std::get<1>(entry);
            const uint32_t bit = std::get<2>(entry);
            add(tag, [off, bit](Session& s, std::string_view e) {
                const int32_t v = ParseDecimalValue(e);
                setInt(s.cache.imageAcquisition, off, bit, v);
                // The session's current acquisition settings take the value too, but their mask is
                // restored afterwards, so only the cached record marks the field as set.
                const uint32_t keep = s.imgAcqu.mask;
                setInt(s.imgAcqu, off, 0, v);
                s.imgAcqu.mask = keep;
            });
        }
        // Image transfer: the cached record and the current settings, with
        // the wire encodings of compression, flip and speckle filter.
        using T = ImageTransferConfig;
        // decode maps the wire value before storing. The current transfer settings get the value
        // with bit 0, so their mask does not change.
        auto transfer = [this](const char* tag, std::size_t off, uint32_t bit,
                               int32_t (*decode)(int32_t)) {
            add(tag, [off, bit, decode](Session& s, std::string_view e) {
                const int32_t v = decode(ParseDecimalValue(e));
                setInt(s.cache.imageTransfer, off, bit, v);
                setInt(s.currentTransfer, off, 0, v);
            });
        };
        auto same = [](int32_t v) { return v; };
        transfer("IMGBPP", OFF(T, bitsPerPixel), 0x1, same);
        add("IMGBPP", [](Session& s, std::string_view e) {
            // The bits per pixel also go into the capabilities, without decoding.
            s.capabilities.bitsPerPixel = ParseDecimalValue(e);
        });
        transfer("IMGSUB", OFF(T, subsample), 0x2, same);
        // The four window edges share mask bit 0x4.
        transfer("IMGWNL", OFF(T, windowLeft), 0x4, same);
        transfer("IMGWNT", OFF(T, windowTop), 0x4, same);
        transfer("IMGWNR", OFF(T, windowRight), 0x4, same);
        transfer("IMGWNB", OFF(T, windowBottom), 0x4, same);
        transfer("IMGHIS", OFF(T, histogramStretch), 0x10, same);
        // A value without digits stays -1 through the wire encodings.
        transfer("IMGFMT", OFF(T, compression), 0x8, [](int32_t v) {
            // 9 becomes 1 and 5 becomes 0. Any other value, for example 6, becomes 2.
            return v < 0 ? v : v == 9 ? 1 : v == 5 ? 0 : 2;
        });
        transfer("IMGJQF", OFF(T, jpegQuality), 0x20, same);
        transfer("IMGEDG", OFF(T, edgeEnhancement), 0x100, same);
        transfer("IMGGAM", OFF(T, gammaCorrection), 0x200, same);
        transfer("IMGUSH", OFF(T, ultraTextFilter), 0x400, same);
        transfer("IMGINF", OFF(T, infinityFilter), 0x800, same);
        transfer("IMGROT", OFF(T, flipImage), 0x1000, [](int32_t v) {
            // Only 2 means flipped (1); every other value becomes 0.
            return v < 0 ? v : v == 2 ? 1 : 0;
        });
        transfer("IMGFSP", OFF(T, speckleFilter), 0x2000, [](int32_t v) {
            // Any positive value turns the filter on (1).
            return v < 0 ? v : v > 0 ? 1 : 0;
        });
        add("IMGMXX",
            [](Session& s, std::string_view e) { s.capabilities.columns = ParseDecimalValue(e); });
        add("IMGMXY",
            [](Session& s, std::string_view e) { s.capabilities.rows = ParseDecimalValue(e); });

        number("SEQ_EN", &A::sequenceMode, OFF(SequenceModeConfig, sequenceEnable), 0x1);
        add("SEQBLK", [](Session& s, std::string_view e) {
            // The block text, up to 543 characters, is handed to ParseSequenceBlocks. Mask bit 0x2
            // is set whatever that call makes of it.
            ParseSequenceBlocks(textOf(e, 543), s.cache.sequenceMode);
            s.cache.sequenceMode.mask |= 0x2;
        });
#undef OFF
    }

    void addSymbologies() {
        // Each row's offset locates its sub-record inside the cached symbology record. Its
        // write-flag tags each get a storeFlag store that marks mask bit 0x1.
        for (const SymbologyTags& row : symbologyTable()) {
            const uint32_t at = row.offset;
            for (const FlagTag& f : row.writeFlags) {
                if (find(f.tag))
                    continue;  // UPC-E0 and UPC-E1 share their option tags
                add(f.tag, [at, f](Session& s, std::string_view e) {
                    auto* sub = reinterpret_cast<SymbologyFlagsRecord*>(
                        reinterpret_cast<char*>(&s.cache.symbology) + at);
                    storeFlag(sub->flags, f, ParseDecimalValue(e));
                    sub->mask |= 0x1;
                });
            }
            for (const auto& entry :
                 {std::tuple{row.maxTag, offsetof(SymbologyRecord, maxLength), 0x4u},
                  std::tuple{row.minTag, offsetof(SymbologyRecord, minLength), 0x2u}}) {
                const auto& tag = std::get<0>(entry);
                const std::size_t off = std::get<1>(entry);
                const uint32_t bit = std::get<2>(entry);
                // A row without a max or min tag has an empty one here, and it is skipped.
                if (tag.empty())
                    continue;
                add(tag, [at, off, bit](Session& s, std::string_view e) {
                    auto* sub = reinterpret_cast<SymbologyRecord*>(
                        reinterpret_cast<char*>(&s.cache.symbology) + at);
                    setInt(*sub, off, bit, ParseDecimalValue(e));
                });
            }
            if (row.kind == SubRecord::Ocr) {
                for (const OcrTag& o : kOcrTags)
                    add(o.tag, [o](Session& s, std::string_view e) {
                        OcrRecord& ocr = s.cache.symbology.ocr;
                        // An OCR tag with width 0 is numeric. Otherwise it is text of at most
                        // width - 1 characters, leaving room for the terminating zero.
                        if (o.width == 0)
                            setInt(ocr, o.offset, o.maskBit, ParseDecimalValue(e));
                        else
                            setText(ocr, o.offset, o.width, o.maskBit, textOf(e, o.width - 1));
                    });
            }
        }
        // The enable tags that are no write tag ("TAGENA", "4CBENA" are).
        for (const SymbologyTags& row : symbologyTable())
            for (const std::string& tag : row.enableTags)
                if (!find(tag) && row.kind != SubRecord::Ocr)
                    add(tag, [at = row.offset](Session& s, std::string_view e) {
                        auto* sub = reinterpret_cast<SymbologyFlagsRecord*>(
                            reinterpret_cast<char*>(&s.cache.symbology) + at);
                        storeFlag(sub->flags, {"", 0, FlagKind::Bit}, ParseDecimalValue(e));
                        sub->mask |= 0x1;
                    });
    }

    std::unordered_map<std::string, std::vector<Store>> stores_;
};

const TagTable& tagTable() {
    // A function-local static is built on the first call, and C++ makes that initialisation happen
    // once even under concurrent calls.
    static const TagTable table;
    return table;
}

// Three-letter group prefixes. ReplyEntries carries the last one seen onto entries continued after
// a ','. The list is searched linearly, so its order does not matter.
constexpr std::string_view kGroups[] = {
    "128", "16K", "232", "4CB", "A25", "AUS", "AZT", "BEP", "C11", "C39", "C49", "C93", "CBF",
    "CBR", "COM", "CPN", "CPC", "DEC", "DLY", "E13", "EA8", "I25", "IDM", "IMG", "KPC", "MAX",
    "MPD", "MSG", "MSI", "NET", "OCR", "PDF", "PWR", "POS", "PLS", "PLN", "QRC", "R25", "REV",
    "RSE", "SCN", "SDR", "SEQ", "SNP", "T39", "TRI", "TRG", "TEL", "UPA", "UPE", "UPU", "X25"};

std::string capitals(std::string_view tag) {
    // Only the first six characters are kept and upper-cased, so "bepLvl2" gives "BEPLVL". The
    // unsigned char cast keeps toupper defined for bytes above 127.
    std::string out(tag.substr(0, 6));
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool isGroup(std::string_view prefix) {
    return std::find(std::begin(kGroups), std::end(kGroups), prefix) != std::end(kGroups);
}

}  // namespace

void DumpEngineInfo(const EngineInfo_t& e) {
    CDebugPrint& log = debugLog();
    log.DebugPrintf("EngineInfo_t:");
    const std::pair<const char*, const char*> texts[] = {
        {"Engine Id", e.engineId},
        {"Serial Number", e.serialNumber},
        {"Custom Serial Number", e.customSerialNumber},
        {"Firmware Checksum", e.firmwareChecksum},
        {"Firmware Revision", e.engineFirmwareRevision},
        {"Register Checksum", e.registerChecksum},
    };
    for (const auto& [label, value] : texts)
        log.DebugPrintf("\t%-24s%.*s", label, 32, value);
    const std::pair<const char*, int32_t> numbers[] = {
        {"Aimer X", e.aimerX},
        {"Aimer Y", e.aimerY},
        {"Laser Power", e.laserPower},
        {"LED Control Mode", e.ledControlMode},
        {"PWM Clock Frequency", e.pwmClockFrequency},
        {"Red LED Current", e.redLedCurrent},
        {"Red LED Max Current", e.redLedMaxCurrent},
        {"Green LED Current", e.greenLedCurrent},
        {"Green LED Max Current", e.greenLedMaxCurrent},
        {"Aimer Current", e.aimerCurrent},
        {"Aimer Max Current", e.aimerMaxCurrent},
        {"Pixel Clock", e.pixelClock},
    };
    for (const auto& [label, value] : numbers)
        log.DebugPrintf("\t%-24s%d", label, value);
    // Only a colour of 1 prints "Red"; every other value prints "Green".
    log.DebugPrintf("\t%-24s%s", "LED Color", e.ledColor == 1 ? "Red" : "Green");
}

std::vector<std::string> recognisedTags() {
    return tagTable().tags();
}

// Splits a reply into entries in order. An entry is whole when a status byte closes it, or when it
// ends in the reply's '.' without one. For example, "BEPDEC1<ACK>,LVL2<ACK>." gives "BEPDEC1" and
// "BEPLVL2", tagged BEPDEC and BEPLVL, both whole.
std::vector<ReplyEntry> ReplyEntries(std::string_view reply) {
    std::vector<ReplyEntry> entries;
    std::string prefix;
    bool comma = false;
    uint32_t position = 0;
    while (position < reply.size()) {
        ReplyEntry e;
        e.text = NextReplyEntry(reply, position, prefix, comma, &e.status);
        // A status of 0 means the reply ran out before any status byte.
        if (e.status != 0) {
            e.whole = true;
        } else if (!e.text.empty() && e.text.back() == '.') {
            e.text.pop_back();  // the reply's closing "."
            e.whole = true;
        }
        // A status byte that is none lets an entry run on into the next.
        if (e.text.find(';') != std::string::npos)
            e.whole = false;
        // Entries shorter than six characters keep an empty tag, and every parser and judge below
        // treats those as unnamed.
        if (e.text.size() >= 6)
            e.tag = capitals(e.text);
        // The prefix is only replaced, never cleared. An entry starting with no group keeps the
        // earlier prefix for later ','-continued entries.
        if (e.text.size() >= 3 && isGroup(std::string_view(e.text).substr(0, 3)))
            prefix = e.text.substr(0, 3);
        entries.push_back(std::move(e));
    }
    return entries;
}

// Reads a body as a request. "?", "^" or "$" alone ask for everything, and a four-character entry
// ending in '?', '^' or '*' asks for a group. Entries of six or more characters name a tag, and
// shorter ones are ignored. "BEP?;trgmod1" gives the group BEP and the tag TRGMOD.
AskedTags::AskedTags(std::string_view body) {
    while (!body.empty()) {
        const std::size_t end = std::min(body.find(';'), body.size());
        const std::string_view entry = body.substr(0, end);
        // The min handles the last entry, which has no ';' after it.
        body.remove_prefix(std::min(end + 1, body.size()));
        if (entry == "?" || entry == "^" || entry == "$") {
            all_ = true;
        } else if (entry.size() == 4 &&
                   std::string_view("?^*").find(entry[3]) != std::string_view::npos) {
            std::string group = capitals(entry.substr(0, 3));
            if (group == "UE0" || group == "UE1")
                group = "UPE";  // the UPC-E0 and UPC-E1 groups are the UPC-E tags
            groups_.push_back(group);
        } else if (entry.size() >= 6) {
            tags_.push_back(capitals(entry));
        }
    }
}

AskedTags AskedTags::everything() {
    AskedTags asked;
    asked.all_ = true;
    return asked;
}

// Tags shorter than six characters are never covered. Otherwise the tag is upper-cased and matched
// against everything, the exact tags, or a group prefix.
bool AskedTags::covers(std::string_view tag) const {
    if (tag.size() < 6)
        return false;
    const std::string t = capitals(tag);
    return all_ || std::find(tags_.begin(), tags_.end(), t) != tags_.end() ||
           std::any_of(groups_.begin(), groups_.end(),
                       [&](const std::string& g) { return t.starts_with(g); });
}

int ParseMenuReply(const char* reply, uint32_t length, const AskedTags* asked) {
    // Returns 0 without parsing when the reply is null or longer than the command buffer.
    if (length > kCommandBufferSize || !reply)
        return 0;
    std::vector<ReplyEntry> entries = ReplyEntries({reply, length});
    std::erase_if(entries, [&](const ReplyEntry& e) {
        // Only whole, acknowledged, tagged entries are kept, and with a request given only those
        // it covers. A null request keeps every tag.
        return !e.whole || e.status != kAck || e.tag.empty() || (asked && !asked->covers(e.tag));
    });
    return ParseMenuEntries(entries);
}

int ParseMenuEntries(const std::vector<ReplyEntry>& entries) {
    Session& s = session();
    bool decoded = false;
    for (const ReplyEntry& e : entries) {
        // The same filter is applied here, so entries passed in from anywhere else are checked
        // too.
        if (!e.whole || e.status != kAck || e.tag.empty())
            continue;
        // Tags with no store are skipped and do not count towards the result of 1.
        if (const auto* stores = tagTable().find(e.tag)) {
            // The stores read the tag as the engine wrote it and the value.
            for (const Store& store : *stores)
                store(s, e.text);
            decoded = true;
            // The tag is known to be non-empty, so the text has at least six characters. The value
            // after it is logged up to 200 characters.
            debugLog().DebugPrintf("%.6s: %.200s", e.text.c_str(), e.text.c_str() + 6);
            if (e.tag == "ENGFSL")
                DumpEngineInfo(s.engineInfo);
        }
    }
    return decoded ? 1 : 0;
}

namespace {
bool holds(const std::vector<std::string>& tags, std::string_view tag) {
    // The stored lists hold tags already upper-cased, so only the looked-up tag is converted.
    return std::find(tags.begin(), tags.end(), capitals(tag)) != tags.end();
}
}  // namespace

void forEachBodyEntry(
    std::string_view body,
    const std::function<void(const std::string& tag, std::string_view entry)>& visit) {
    // Only entries of six or more characters are visited, with their upper-cased tag and the entry
    // as written. Group queries such as "BEP?" and a lone "?" are skipped.
    while (!body.empty()) {
        const std::size_t end = std::min(body.find(';'), body.size());
        if (end >= 6)
            visit(capitals(body.substr(0, end)), body.substr(0, end));
        body.remove_prefix(std::min(end + 1, body.size()));
    }
}

std::vector<std::string> bodyTags(std::string_view body) {
    std::vector<std::string> tags;
    forEachBodyEntry(body, [&](const std::string& tag, std::string_view) { tags.push_back(tag); });
    return tags;
}

std::string_view menuFrameBody(std::string_view bytes) {
    // The bytes need the SYN, 'M', CR header and a closing '.' or '!'. Otherwise the body is
    // empty, as it also is for a bare four-byte frame.
    if (bytes.size() < 4 || bytes[0] != kSyn || bytes[1] != 'M' || bytes[2] != kCr ||
        (bytes.back() != '.' && bytes.back() != '!'))
        return {};
    return bytes.substr(3, bytes.size() - 4);
}

bool SettingsAnswer::took(std::string_view tag) const {
    // A tag that one entry took and another refused counts as not taken.
    return answered && holds(taken, tag) && !holds(refused, tag);
}

bool SettingsAnswer::refusedTag(std::string_view tag) const {
    return holds(refused, tag);
}

// Checks run in order. No answer gives no-response. The first refusal, in reply order, that names
// one of the tags gives its code. Then an unnamed refusal gives its code, and then any tag not
// taken gives no-response. An empty tag list with an answer and no unnamed refusal succeeds.
uint32_t SettingsAnswer::codeFor(const std::vector<std::string>& tags) const {
    if (!answered)
        return KVX_ERR_NO_RESPONSE;
    for (std::size_t i = 0; i < refused.size(); ++i)
        if (std::any_of(tags.begin(), tags.end(),
                        [&](const std::string& t) { return capitals(t) == refused[i]; }))
            return refusedCodes[i];
    if (unnamed)
        return unnamedCode;
    for (const std::string& tag : tags)
        if (!took(tag))
            return KVX_ERR_NO_RESPONSE;
    return KVX_SUCCESS;
}

uint32_t SettingsAnswer::codeFor(std::initializer_list<std::string_view> tags) const {
    return codeFor(std::vector<std::string>(tags.begin(), tags.end()));
}

// Pairs every sent tag with the reply entries that name it. The answer records tags taken, tags
// refused with a code, and whether the engine answered at all. code ends as the first refusal's
// code, as no-response, or as 0.
SettingsAnswer examineSettingsReply(std::string_view body, std::string_view reply) {
    SettingsAnswer answer;
    // Each tag sent and the value that went with it (the last, where a tag
    // is sent twice: the one the engine ends with).
    std::vector<std::pair<std::string, std::string>> sent;
    forEachBodyEntry(body, [&](const std::string& tag, std::string_view entry) {
        const auto it =
            std::find_if(sent.begin(), sent.end(), [&](const auto& p) { return p.first == tag; });
        // forEachBodyEntry only passes entries of six or more characters, so the value after the
        // tag is always in range.
        const std::string value(entry.substr(6));
        if (it == sent.end())
            sent.emplace_back(tag, value);
        else
            it->second = value;
    });
    auto sentValue = [&](const std::string& tag) -> const std::string* {
        const auto it =
            std::find_if(sent.begin(), sent.end(), [&](const auto& p) { return p.first == tag; });
        return it == sent.end() ? nullptr : &it->second;
    };
    const std::vector<ReplyEntry> entries = ReplyEntries(reply);
    for (const ReplyEntry& e : entries) {
        if (!e.whole)
            continue;  // cut short, or run on into the next: it says nothing
        const std::string* value = e.tag.empty() ? nullptr : sentValue(e.tag);
        // A whole entry that names a sent tag is an answer, whatever its status.
        if (value)
            answer.answered = true;
        if (e.refused()) {
            // A NAK means the command was refused; any other refusal means the setting is
            // unsupported. Only the first refusal's code becomes the answer's code.
            const uint32_t code = e.status == kNak ? KVX_ERR_MENU_COMMAND : KVX_ERR_UNSUPPORTED;
            if (answer.code == 0)
                answer.code = code;
            if (e.tag.empty()) {
                // Only the first unnamed refusal's code is kept for unnamed.
                if (!answer.unnamed)
                    answer.unnamedCode = code;
                answer.unnamed = true;
            }
            answer.refused.push_back(e.tag);
            answer.refusedCodes.push_back(code);
            continue;
        }
        // When the sent value was a query character, any echo of the tag counts as taken.
        // Otherwise the reply must carry no value or the value that was sent.
        const bool query = value && value->size() == 1 &&
                           std::string_view("?^*").find((*value)[0]) != std::string_view::npos;
        if (value && (query || e.value().empty() || e.value() == *value))
            answer.taken.push_back(e.tag);
    }
    // A refusal is an answer, named or not; anything else must name what
    // was sent: a tag, or one of a group or of everything asked ("BEP?",
    // "?").
    const AskedTags asked(body);
    answer.answered = answer.answered || answer.code != 0 ||
                      std::any_of(entries.begin(), entries.end(), [&](const ReplyEntry& e) {
                          return e.whole && !e.tag.empty() && asked.covers(e.tag);
                      });
    // With no answer, the result is no-response and taken and refused stay as collected.
    if (!answer.answered) {
        answer.code = KVX_ERR_NO_RESPONSE;
        return answer;
    }
    // Without a refusal, every sent tag must have been taken, or the result is no-response. A body
    // of group queries sends no tagged entries, so answering alone is enough.
    if (answer.code == 0 &&
        std::any_of(sent.begin(), sent.end(), [&](const auto& p) { return !answer.took(p.first); }))
        answer.code = KVX_ERR_NO_RESPONSE;
    return answer;
}

void FollowDecodeHeaders(std::string_view body, const SettingsAnswer& answer) {
    // Only a CComImager driver has decode headers to follow; any other driver leaves this without
    // effect.
    auto* driver = dynamic_cast<CComImager*>(session().driver);
    if (!driver)
        return;
    std::string value;
    forEachBodyEntry(body, [&](const std::string& tag, std::string_view entry) {
        if (tag == "DECHDR")
            value = entry.substr(6);
    });
    // Only a value sets the engine's headers: a query ("?", "*") leaves
    // them as they were, and so does "^", whose default this side cannot
    // know.
    const int32_t asked = ParseDecimalValue("DECHDR" + value);
    // "DECHDR1" turns headers on and "DECHDR0" off. "DECHDR?" or an empty value give -1, and
    // "DECHDR1x" has a non-digit, so both of these return.
    if (asked < 0 || value.find_first_not_of("0123456789") != std::string::npos)
        return;
    const bool on = asked > 0;
    // Taken: the engine sends them or not, as asked. Asked for and refused
    // (or not known): it sends none. An answer that does not tell, or that
    // says both (an entry that took them beside one that refused them),
    // leaves the line as it was.
    const bool namedTaken =
        std::find(answer.taken.begin(), answer.taken.end(), "DECHDR") != answer.taken.end();
    if (answer.took("DECHDR"))
        driver->SetDecodeHeaders(on ? 1 : 0);
    else if (on && answer.refusedTag("DECHDR") && !namedTaken)
        driver->SetDecodeHeaders(0);
}

// When framedHere is set, the body is framed here and sent with exchangeRaw; otherwise it goes to
// exchange as it is. The reply is then read from the session buffer up to the length the exchange
// filled in.
SettingsReply sendSettings(std::string_view body, uint32_t capacity, bool framedHere) {
    SettingsReply reply;
    reply.sent = framedHere ? exchangeRaw(FrameMenuCommand(body), capacity, reply.length)
                            : exchange(body, capacity, reply.length);
    if (!reply.sent)
        return reply;
    reply.answer = examineSettingsReply(body, {session().buffer.data(), reply.length});
    FollowDecodeHeaders(body, reply.answer);
    // After the reply is examined, sent reflects whether the engine answered, so a completed
    // exchange with no recognisable answer reports false.
    reply.sent = reply.answer.answered;
    return reply;
}

}  // namespace talvane
