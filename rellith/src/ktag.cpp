/*
 * Keeps a table of named parameters, each bound to a caller's int32 or KSTRING variable with a
 * default, an optional range and an always-sent flag, and converts it to and from a tagged text in
 * which each value comes before its name, as in 2P or "x"DEVNAME. DecodeParameters fills the bound
 * variables and marks them received; it is called directly or through DecodeReply and
 * DecodeWithData. Encode writes the table back out with the command name, a GS and the data.
 * SendData and ReceiveData move such messages over a KCOMM link and hand protocols 3 to 5 to
 * KMODEM. Virtual hooks called at fixed points let KTAG_IMAGE add image parameters, check the
 * window, work out width and height, and recognise replies that begin with an image. Entry 0 is
 * taken to be P throughout, so it must be added first.
 */
#include "ktag.h"

#include "kmodem.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// Control bytes of the wire format. SYN and CR bound the 7-byte packet header, GS ends the
// parameter text, ESC and EOT serve protocol 1's data escaping, and ACK, NAK and ENQ may end a
// reply.
constexpr unsigned char kSyn = 0x16, kCr = 0x0D, kGs = 0x1D, kEsc = 0x1B, kEot = 0x04, kAck = 0x06,
                        kNak = 0x15, kEnq = 0x05;

// Compares names ignoring ASCII case through toupper; the cast to unsigned char keeps bytes above
// 0x7F out of toupper's negative range. Names of different length never match, so IX does not
// match I.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// Checks only the first, second and last byte of the 7-byte header, so the four count bytes may
// hold anything.
bool hasPacketHeader(const unsigned char* text, uint32_t length) {
    return length >= 7 && text[0] == kSyn && text[1] == 0xFE && text[6] == kCr;
}

// A text value as written in a message: quoted, backslashes doubled, other
// bytes outside 0x20-0x7E (and quotes and GS) as a backslash and two hex
// digits, zero-padded so that a byte below 0x10 reads back as itself.
void appendQuoted(KSTRING& out, const KSTRING& text) {
    out.AppendChar('"');
    for (uint32_t i = 0; i < text.length(); ++i) {
        const unsigned char c = text.data()[i];
        char escaped[8];
        if (c == '\\') {
            out.Append("\\\\");
        } else if (c < 0x20 || c > 0x7E || c == '"') {
            // %02X pads with a zero, so 0x05 becomes \05 and a quote becomes \22. Because no raw
            // quote is ever written inside the value, the reader's search for the next quote finds
            // the closing one.
            std::snprintf(escaped, sizeof escaped, "\\%02X", c);
            out.Append(escaped);
        } else {
            out.AppendChar(c);
        }
    }
    out.AppendChar('"');
}

// The reverse: backslash and two hex digits, a doubled backslash. A writer
// that pads the hex with a space instead of a zero ("\ 5" for 0x05) is read
// the same way: a lone backslash is never a byte of its own.
void unquote(const unsigned char* text, uint32_t length, KSTRING& out) {
    // The target is cleared first, so it holds only the decoded value.
    out.SetLength(0);
    for (uint32_t i = 0; i < length; ++i) {
        // The doubled backslash is tested before the hex form. The input backslash, backslash, 4,
        // 1 therefore gives a backslash followed by the characters 4 and 1, not the byte 0x41.
        if (text[i] == '\\' && i + 1 < length && text[i + 1] == '\\') {
            out.AppendChar('\\');
            ++i;
        } else if (text[i] == '\\' && i + 2 < length &&
                   (std::isxdigit(text[i + 1]) || text[i + 1] == ' ') &&
                   std::isxdigit(text[i + 2])) {
            const char hex[3] = {static_cast<char>(text[i + 1]), static_cast<char>(text[i + 2]), 0};
            // strtoul skips a leading space, so the pair space and 5 yields 0x05.
            out.AppendChar(static_cast<unsigned char>(std::strtoul(hex, nullptr, 16)));
            i += 2;
        } else {
            out.AppendChar(text[i]);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------- KTAG

KTAG::KTAG(KCOMM* link, KTRANSFER_STATUS* status, KCOMMAND_HANDLER* handler, int32_t rspreqDefault)
    : link_(link), status_(status), handler_(handler) {
    // P is added first so that it sits at index 0, which Encode, ReceiveData and KTAG_IMAGE
    // address directly.
    AddNumber("P", &P, 2, true, 2, 5, true);
    AddNumber("REQP", &REQP, -1, false, 0, 0, false);
    AddNumber("CR", &CR, 0, true, 0, 1, false);
    // RSPREQ alone takes its default from the caller; KTAG_IMAGE passes 0.
    AddNumber("RSPREQ", &RSPREQ, rspreqDefault, true, 0, 1, false);
    AddNumber("PRSPREQ", &PRSPREQ, 0, true, 0, 1, false);
    AddText("DEVADDR", &DEVADDR, "", false);
    AddText("DEVNAME", &DEVNAME, "", false);
}

KTAG::~KTAG() = default;

// Does a linear, case-insensitive search over a span of known length, so the name need not be
// NUL-terminated. Returns the first matching index or -1.
int KTAG::Find(const char* name, size_t length) const {
    const std::string_view wanted(name, length);
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (sameName(entries_[i].name, wanted))
            return static_cast<int>(i);
    }
    return -1;
}

// Stores the pointer and sets the variable to the default, clamped into minimum..maximum when
// range-checked; for example, a default of 9 with range 2 to 5 stores 5. The variable is written
// through later, so it must outlive this object. A name already present returns its index and
// changes nothing, not even the binding.
int KTAG::AddNumber(const char* name, int32_t* value, int32_t defaultValue, bool rangeChecked,
                    int32_t minimum, int32_t maximum, bool alwaysSent) {
    if (const int i = Find(name, std::strlen(name)); i >= 0)
        return i;
    Entry e;
    e.name = name;
    e.defaultNumber = defaultValue;
    e.minimum = minimum;
    e.maximum = maximum;
    e.number = value;
    e.rangeChecked = rangeChecked;
    e.alwaysSent = alwaysSent;
    *value = rangeChecked ? std::clamp(defaultValue, minimum, maximum) : defaultValue;
    entries_.push_back(std::move(e));
    return static_cast<int>(entries_.size() - 1);
}

// Works like AddNumber for text. A null default is stored as empty, and a copy of the default is
// kept for Reset.
int KTAG::AddText(const char* name, KSTRING* value, const char* defaultValue, bool alwaysSent) {
    if (const int i = Find(name, std::strlen(name)); i >= 0)
        return i;
    Entry e;
    e.name = name;
    e.text = true;
    e.defaultText = defaultValue ? defaultValue : "";
    e.string = value;
    e.alwaysSent = alwaysSent;
    value->Assign(e.defaultText.c_str());
    entries_.push_back(std::move(e));
    return static_cast<int>(entries_.size() - 1);
}

// An out-of-range value is refused with kSetOutOfRange and leaves the variable unchanged; it is
// never clamped. Success marks the entry received, so Encode will send it.
int KTAG::SetNumber(const char* name, int32_t value) {
    const int i = Find(name, std::strlen(name));
    if (i < 0)
        return kUnknownName;
    Entry& e = entries_[i];
    if (e.text)
        return kSetWrongKind;
    if (e.rangeChecked && (value < e.minimum || value > e.maximum))
        return kSetOutOfRange;
    *e.number = value;
    e.received = true;
    return kOk;
}

// A null value is stored as empty; success marks the entry received.
int KTAG::SetText(const char* name, const char* value) {
    const int i = Find(name, std::strlen(name));
    if (i < 0)
        return kUnknownName;
    Entry& e = entries_[i];
    if (!e.text)
        return kSetWrongKind;
    if (!e.string->Assign(value ? value : ""))
        return kNoClosingQuote;  // 8: it cannot be stored
    e.received = true;
    return kOk;
}

// Restores the default, clamped as in AddNumber, and clears the received flag. Encode then leaves
// the entry out again unless it is always sent or CR is nonzero.
int KTAG::Reset(const char* name) {
    const int i = Find(name, std::strlen(name));
    if (i < 0)
        return kUnknownName;
    Entry& e = entries_[i];
    if (e.text)
        e.string->Assign(e.defaultText.c_str());
    else
        *e.number =
            e.rangeChecked ? std::clamp(e.defaultNumber, e.minimum, e.maximum) : e.defaultNumber;
    e.received = false;
    return kOk;
}

// Each Reset finds the entry itself, since AddNumber and AddText never add a second entry with the
// same name.
void KTAG::ResetAll() {
    for (const Entry& e : entries_)
        Reset(e.name.c_str());
}

// An unknown name reads as not received.
bool KTAG::Received(const char* name) const {
    const int i = Find(name, std::strlen(name));
    return i >= 0 && entries_[i].received;
}

// The first pass checks every entry's name, kind and range before anything is written, so a
// mismatch leaves this object untouched; defaults and always-sent flags are not compared. The
// second pass copies values through the bound pointers into this object's own variables, together
// with the received flags.
int KTAG::CopyFrom(const KTAG& other) {
    if (other.entries_.size() != entries_.size())
        return kTableDiffers;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& a = entries_[i];
        const Entry& b = other.entries_[i];
        if (!sameName(a.name, b.name) || a.text != b.text || a.minimum != b.minimum ||
            a.maximum != b.maximum || a.rangeChecked != b.rangeChecked)
            return kTableDiffers;
    }
    for (size_t i = 0; i < entries_.size(); ++i) {
        Entry& a = entries_[i];
        const Entry& b = other.entries_[i];
        if (a.text)
            a.string->Assign(b.string);
        else
            *a.number = *b.number;
        a.received = b.received;
    }
    return kOk;
}

// Parses a run of value-name pairs, such as 2P0L"abc"DEVNAME, into the bound variables. An
// optional packet header and then the command name, in any case, are skipped first. Every received
// flag is cleared beforehand, so afterwards the flags mark only what this message held. The two
// post-decode hooks run only if parsing ended in success.
int KTAG::DecodeParameters(const unsigned char* text, uint32_t length) {
    uint32_t pos = 0;
    if (hasPacketHeader(text, length))
        pos = 7;
    // length - pos cannot wrap, because pos becomes 7 only when length is at least 7.
    if (command_.length() && length - pos >= command_.length() &&
        sameName(std::string_view(reinterpret_cast<const char*>(text + pos), command_.length()),
                 command_.text()))
        pos += command_.length();
    for (Entry& e : entries_)
        e.received = false;

    int result = kOk;
    // Keeps the first problem found, except that kFailed replaces any earlier code.
    auto trouble = [&](int code) {
        if (result == kOk || code == kFailed)
            result = code;
    };
    // Parsing stops at the end of the text or once result no longer counts as success; the break
    // statements below also end it.
    while (pos < length && Succeeded(result)) {
        // The value.
        bool isText = false;
        int64_t number = 0;
        uint32_t textStart = 0, textEnd = 0;
        // A quoted value runs to the next quote and has no escape for quotes, which is why
        // appendQuoted writes a quote as hex.
        if (text[pos] == '"') {
            const unsigned char* close = static_cast<const unsigned char*>(
                std::memchr(text + pos + 1, '"', length - pos - 1));
            if (!close) {
                trouble(kNoClosingQuote);
                break;
            }
            isText = true;
            textStart = pos + 1;
            textEnd = static_cast<uint32_t>(close - text);
            pos = textEnd + 1;
        } else {
            // Whitespace is skipped only before a number; a quoted value must start exactly at
            // pos.
            while (pos < length && std::isspace(text[pos]))
                ++pos;
            bool negative = false;
            // A leading plus sign is accepted and ignored.
            if (pos < length && (text[pos] == '-' || text[pos] == '+'))
                negative = text[pos++] == '-';
            int digits = 0;
            // At most 10 digits are taken, so the int64 cannot overflow. An 11th digit then starts
            // the name scan on a digit, which ends at once: 12345678901P stops with kEmptyName.
            while (pos < length && digits < 10 && std::isdigit(text[pos])) {
                number = number * 10 + (text[pos++] - '0');
                ++digits;
            }
            if (digits == 0) {
                trouble(kNoValue);
                break;
            }
            if (negative)
                number = -number;
        }
        // The name, up to the next digit, sign, quote or GS.
        const uint32_t nameStart = pos;
        // In 0L2047R the name L ends at the 2, where the next value begins.
        while (pos < length && !std::isdigit(text[pos]) && text[pos] != '-' && text[pos] != '"' &&
               text[pos] != kGs)
            ++pos;
        if (pos == nameStart) {
            trouble(kEmptyName);
            break;
        }
        // The lookup uses the same case-insensitive rule, so 2p sets P.
        const int index = Find(reinterpret_cast<const char*>(text + nameStart), pos - nameStart);
        // An unknown name is recorded; whether parsing goes on depends on how Succeeded judges
        // kUnknownName.
        if (index < 0) {
            trouble(kUnknownName);
            continue;
        }
        Entry& e = entries_[index];
        // The entry counts as received even when its value is rejected below.
        e.received = true;
        if (isText && e.text) {
            unquote(text + textStart, textEnd - textStart, *e.string);
        } else if (!isText && !e.text) {
            // 64-bit first: a number that does not fit is out of range.
            const bool fits = number >= INT32_MIN && number <= INT32_MAX &&
                              (!e.rangeChecked || (number >= e.minimum && number <= e.maximum));
            // A value outside int32, or outside a checked range, leaves the variable unchanged and
            // reports the negated entry index. In KTAG, 2CR reports -2, because CR is entry 2 with
            // range 0 to 1.
            if (fits)
                *e.number = static_cast<int32_t>(number);
            else
                trouble(-index);
        } else {
            // A quoted value given to a number entry, or a bare number given to a text entry, is
            // reported the same way.
            trouble(-index);
        }
        // The hook runs for every known name, whether or not its value was accepted, and its
        // return value is ignored.
        ParameterReceived(e, result);
    }
    if (Succeeded(result))
        PostDecodeCheck(result);
    if (Succeeded(result))
        PostDecodeComplete(result);
    return result;
}

// Decodes the tagged part of a reply, starting from the last place the command name appears.
// tailLength receives the byte count from there to the end, so a caller knows where the content
// before it stops. With no command name, or when the name is absent, nothing is decoded and kOk is
// returned with tailLength 0.
int KTAG::DecodeReply(const unsigned char* text, uint32_t length, uint32_t* tailLength) {
    if (tailLength)
        *tailLength = 0;
    if (!command_.length() || length < command_.length())
        return kOk;
    // The last occurrence of the command name.
    int64_t at = -1;
    // Searching backwards picks the last occurrence, so an earlier chance match inside preceding
    // content is passed over.
    for (int64_t i = length - command_.length(); i >= 0; --i) {
        if (sameName(std::string_view(reinterpret_cast<const char*>(text + i), command_.length()),
                     command_.text())) {
            at = i;
            break;
        }
    }
    if (at < 0)
        return kOk;
    uint32_t end = length;
    if (tailLength)
        *tailLength = length - static_cast<uint32_t>(at);
    // Drops one trailing terminator from the set . ! @ &. The != 0 test is needed because strchr
    // also matches the set's closing NUL.
    if (end > at && std::strchr(".!@&", text[end - 1]) && text[end - 1] != 0)
        --end;
    // A NAK or ENQ at the end, after any such terminator, means refusal; an ACK there is simply
    // stripped, so IMGSHP2P5S followed by ACK decodes as IMGSHP2P5S.
    if (end > at && (text[end - 1] == kNak || text[end - 1] == kEnq))
        return kRefused;
    if (end > at && text[end - 1] == kAck)
        --end;
    // The span passed on starts with the command name, which DecodeParameters skips.
    return DecodeParameters(text + at, end - static_cast<uint32_t>(at));
}

// Decodes parameters followed by GS and binary data, then stores the data in dataTarget_.
// PreDecodeWithData may claim the whole message first, and its result is then returned as it
// stands.
int KTAG::DecodeWithData(const unsigned char* message, uint32_t length, bool headerRequired) {
    if (!dataTarget_)
        return kNoTarget;
    int result = kOk;
    if (PreDecodeWithData(message, length, result))
        return result;
    const bool header = hasPacketHeader(message, length);
    if (!header && headerRequired)
        return kNoPacketHeader;
    // The GS search starts after the header, so the count bytes are never taken for GS; a message
    // no longer than the header has no GS.
    const unsigned char* gs = length > (header ? 7u : 0u)
                                  ? static_cast<const unsigned char*>(std::memchr(
                                        message + (header ? 7 : 0), kGs, length - (header ? 7 : 0)))
                                  : nullptr;
    if (!gs)
        return kNoGs;
    // textLength is the offset of GS, so the parameter text includes the header, which
    // DecodeParameters skips by itself.
    const auto textLength = static_cast<uint32_t>(gs - message);
    result = DecodeParameters(message, textLength);
    if (!Succeeded(result))
        return result;
    const unsigned char* data = gs + 1;
    uint32_t dataLength = length - textLength - 1;
    // bytes holds the data as received; protocol 1 replaces it with the unescaped copy.
    KSTRING bytes(static_cast<const void*>(data), dataLength, true, false);
    // P is the value just decoded, so the message itself says whether its data are escaped.
    if (P == 1) {
        // Protocol 1: ESC before ESC and EOT, then a closing EOT.
        KSTRING plain(dataLength + 1, true);
        for (uint32_t i = 0; i < dataLength; ++i) {
            // An ESC is dropped and the byte after it is kept as data, even if that byte is ESC or
            // EOT; only an EOT in the last position ends the data, and an ESC in the last position
            // is kept. For example, ESC ESC x EOT yields ESC x.
            if (data[i] == kEsc && i + 1 < dataLength)
                ++i;
            else if (data[i] == kEot && i + 1 == dataLength)
                break;
            plain.AppendChar(data[i]);
        }
        bytes.Assign(&plain);
    }
    // The hook runs before the copy to dataTarget_; a code it sets is returned only if that copy
    // succeeds.
    AfterDataDecode(result);
    if (!dataTarget_->Assign(&bytes))
        return kNoTarget;
    return result;
}

// Protocols 0 and 1 carry no tags: BuildHeader supplies the header, and with the base class's
// BuildHeader they fail. Other protocols write the optional packet header, the command name, P,
// then every other entry that is always sent or received (or every entry when CR is nonzero), then
// GS and the data. A fresh KTAG_IMAGE_SHIP gives IMGSHP2P0L0R2047B0T0M8D1S5F, then GS and the
// data.
bool KTAG::Encode(KSTRING* out, const unsigned char* data, uint32_t dataLength, bool packetHeader) {
    if (!out)
        return false;
    out->SetLength(0);
    if (P == 0 || P == 1) {
        // The class's own header, then the data as they are (protocol 0)
        // or with ESC before every ESC and EOT and a closing EOT (1).
        if (!BuildHeader(out))
            return false;
        for (uint32_t i = 0; i < dataLength; ++i) {
            if (P == 1 && (data[i] == kEsc || data[i] == kEot))
                out->AppendChar(kEsc);
            out->AppendChar(data[i]);
        }
        if (P == 1)
            out->AppendChar(kEot);
        return true;
    }
    if (packetHeader)
        out->Append("\x16\xFE\0\0\0\0\r", 7);
    char number[24];
    // Entry 0 is P, bound to the P member, so the value is written from P itself.
    const Entry& p = entries_[0];
    out->Append(&command_);
    if (p.alwaysSent) {
        std::snprintf(number, sizeof number, "%d", P);
        out->Append(number);
        out->Append("P");
    }
    // The loop starts at 1 because P has already been written.
    for (size_t i = 1; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        // An entry is left out only when it is optional, was not received or set since the last
        // decode or reset, and CR is 0.
        if (!e.alwaysSent && !e.received && CR == 0)
            continue;
        if (e.text) {
            appendQuoted(*out, *e.string);
        } else {
            std::snprintf(number, sizeof number, "%d", *e.number);
            out->Append(number);
        }
        out->Append(e.name.c_str());
    }
    out->AppendChar(kGs);
    if (dataLength)
        out->Append(data, dataLength);
    // The count is filled in last, once the full length is known: out->length() - 7 covers
    // everything after the header.
    if (packetHeader)
        out->PutNumber(2, out->length() - 7, 4);
    return true;
}

// ------------------------------------------------------------- transfers

bool KTAG::SendData(const unsigned char* data, uint32_t length, bool packetHeader) {
    // statusText_ stays empty if the link is missing, Encode fails, or a plain write or the status
    // check stops the transfer; otherwise it ends with one line describing the outcome.
    statusText_.SetLength(0);
    KSTRING message;
    if (!link_ || !Encode(&message, data, length, packetHeader))
        return false;
    // Splits the message again after the prefix that Encode wrote: the header, the command name
    // and the P pair.
    if (P >= 3 && P <= 5) {
        // The packet header and the command prefix start the transfer; the
        // parameters, GS and data go by KModem, and the header's count
        // covers the prefix and that payload.
        uint32_t prefixLength = (packetHeader ? 7 : 0) + command_.length();
        char number[16];
        std::snprintf(number, sizeof number, "%dP", P);
        // This length matches Encode because P is always sent and therefore comes right after the
        // command name.
        prefixLength += static_cast<uint32_t>(std::strlen(number));
        // Indexed by P - 3; the range test above keeps the index inside the three entries.
        static constexpr int kModes[] = {7, 0, 6};
        KMODEM modem(link_, status_, handler_);
        // The payload comes first, then the prefix; the remaining arguments are passed as they
        // stand.
        const int result =
            modem.Send(message.data() + prefixLength, message.length() - prefixLength,
                       message.data(), prefixLength, false, true, kModes[P - 3]);
        if (result != KMODEM::kSuccess) {
            switch (result) {
                case KMODEM::kUnresponsive:
                    statusText_.Assign(
                        "KModem Download - Timeout while waiting for receiver response\r\n");
                    break;
                case KMODEM::kNoStart:
                    statusText_.Assign("KModem Download - Receiver not ready to receive data\r\n");
                    break;
                case KMODEM::kOtherCancelled:
                    statusText_.Assign("KModem Download - Receiver terminated download\r\n");
                    break;
                case KMODEM::kWeCancelled:
                    statusText_.Assign("KModem Download - Receiver terminated KMODEM\r\n");
                    break;
                default:
                    statusText_.Assign("Error while transmitting KMODEM image\r\n");
                    break;
            }
            return false;
        }
    } else {
        if (status_)
            status_->SetProgressLevel(0);
        // The prefix and the rest, in pieces of at most 2048 bytes (the
        // links here take plain writes).
        for (uint32_t pos = 0; pos < message.length();) {
            // A failed write, or a status object that declines to continue, stops the send and
            // leaves statusText_ empty.
            const uint32_t n = std::min<uint32_t>(2048, message.length() - pos);
            if (!link_->Write(reinterpret_cast<const char*>(message.data() + pos),
                              static_cast<int>(n)))
                return false;
            pos += n;
            if (status_ && !status_->MayContinue(n, message.length()))
                return false;
        }
    }
    statusText_.Assign("Successfully transmitted KTag data");
    return true;
}

// Reads the protocol as digits followed by P, then either runs a KMODEM receive for protocols 3 to
// 5 or reads plainly until target holds expected bytes. P is set from what was read, without a
// range check.
bool KTAG::ReceiveData(KSTRING* target, uint32_t expected) {
    statusText_.SetLength(0);
    if (!link_ || !target)
        return false;
    // The protocol: decimal digits, then the name "P".
    KSTRING early(16, true);
    int32_t protocol = 0;
    const char* trouble = nullptr;
    int digits = 0;
    // Bytes are read one at a time, each with readTimeoutMs_. At most 9 digits are taken, so
    // protocol cannot overflow; a 10th digit is treated like a wrong name.
    for (;;) {
        char c = 0;
        uint32_t got = 0;
        link_->Read(&c, &got, 1, readTimeoutMs_);
        if (!got) {
            trouble = "Timeout while waiting for protocol\r\n";
            break;
        }
        early.AppendChar(static_cast<unsigned char>(c));
        if (c >= '0' && c <= '9' && digits < 9) {
            protocol = protocol * 10 + (c - '0');
            ++digits;
            continue;
        }
        if (digits == 0)
            trouble = "Bad protocol\r\n";
        else if (c != 'P')
            trouble = "Incorrect protocol parameter name\r\n";
        break;
    }
    // When P is always sent, a bad start fails the call. Otherwise the bytes read so far become
    // the start of protocol 2 data, so data without a protocol prefix are still received.
    if (trouble) {
        statusText_.Assign(trouble);
        if (entries_[0].alwaysSent)
            return false;
        protocol = 2;  // what was read counts as data
    } else {
        // On success the protocol text is dropped, so target starts empty.
        early.SetLength(0);
    }
    P = protocol;
    target->Assign(&early);
    if (P >= 3 && P <= 5) {
        KMODEM modem(link_, status_, handler_);
        // KMODEM receives target's whole capacity as its limit; expected is not used on this path.
        const int result = modem.Receive(target, target->Capacity());
        if (result != KMODEM::kSuccess) {
            static constexpr struct {
                int result;
                const char* text;
            } kTexts[] = {
                {KMODEM::kOtherCancelled, "Transmitter terminated KMODEM\r\n"},
                {KMODEM::kWeCancelled, "Receiver terminated KMODEM\r\n"},
                {KMODEM::kNumberTimeout, "Timeout while waiting for KMODEM block number\r\n"},
                {KMODEM::kNumberWrong, "Mismatched KMODEM block number\r\n"},
                {KMODEM::kInverseTimeout,
                 "Timeout while waiting for KMODEM inverse block number\r\n"},
                {KMODEM::kTypeTimeout, "Timeout while waiting for KMODEM block size\r\n"},
                {KMODEM::kTypeIllegal, "Illegal KMODEM block size received\r\n"},
                {KMODEM::kDataTimeout, "Timeout while waiting for KMODEM data block\r\n"},
                {KMODEM::kCrcTimeout, "Timeout while waiting for KMODEM CRC\r\n"},
                {KMODEM::kCrcWrong, "Mismatched KMODEM CRC\r\n"},
                {KMODEM::kTooLarge, "Transmit KMODEM data too large\r\n"},
            };
            statusText_.Assign("Error while receiving KMODEM KTag data\r\n");
            for (const auto& t : kTexts) {
                if (t.result == result)
                    statusText_.Assign(t.text);
            }
            return false;
        }
    } else {
        if (status_)
            status_->SetProgressLevel(0);
        std::vector<char> chunk(10000);
        // Bytes kept from a failed protocol read already count towards expected. Reads take at
        // most 10000 bytes each, and a read that returns nothing counts as a timeout.
        while (target->length() < expected) {
            const uint32_t want = std::min<uint32_t>(10000, expected - target->length());
            uint32_t got = 0;
            link_->Read(chunk.data(), &got, want, readTimeoutMs_);
            if (!got) {
                char text[96];
                std::snprintf(text, sizeof text,
                              "Timeout while waiting for remaining %d bytes of KTag data\r\n",
                              static_cast<int>(expected - target->length()));
                statusText_.Assign(text);
                return false;
            }
            if (!target->Append(chunk.data(), got))
                return false;
            // A false answer from MayContinue stops the transfer without a status line.
            if (status_ && !status_->MayContinue(got, expected))
                return false;
        }
    }
    statusText_.Assign("Successfully received KTag data");
    return true;
}

// The default hooks leave result alone. PreDecodeWithData returns false, so DecodeWithData does
// its own decoding.
void KTAG::PostDecodeCheck(int&) {}
void KTAG::PostDecodeComplete(int&) {}
bool KTAG::PreDecodeWithData(const unsigned char*, uint32_t, int&) {
    return false;
}
void KTAG::AfterDataDecode(int&) {}
// Having no header of its own, the base class makes Encode refuse protocols 0 and 1.
bool KTAG::BuildHeader(KSTRING*) {
    return false;
}
// DecodeParameters does not use the returned value.
bool KTAG::ParameterReceived(const Entry&, int&) {
    return true;
}

// ---------------------------------------------------------------- KTAG_IMAGE

KTAG_IMAGE::KTAG_IMAGE(KCOMM* link, KTRANSFER_STATUS* status, KCOMMAND_HANDLER* handler,
                       const char* commandName)
    : KTAG(link, status, handler, 0) {
    // The command name must be set before decoding, because DecodeParameters and DecodeReply look
    // for it.
    SetCommandName(commandName);
    // Lowered after AddNumber has already clamped P's default into 2 to 5. The default stays 2,
    // while decoded or set values of 0 and 1 are now accepted; Reset also keeps 2, since it clamps
    // with the new minimum.
    entries_[0].minimum = 0;  // protocols 0 to 5
    // minimum defaults to 0, so in the table only D and S give a minimum, which is 1.
    struct Row {
        const char* name;
        int32_t* value;
        int32_t defaultValue;
        int32_t maximum;
        bool alwaysSent;
        int32_t minimum = 0;
    };
    // Every row is range-checked; L, R, B, T, M, D, S and F are always sent, so Encode writes them
    // even when not received.
    const Row rows[] = {
        {"L", &L, 0, 2047, true},        {"R", &R, 0, 2047, true},
        {"B", &B, 2047, 2047, true},     {"T", &T, 0, 2047, true},
        {"M", &M, 0, 2047, true},        {"D", &depth, 8, 8, true, 1},
        {"S", &S, 1, 10, true, 1},       {"C", &C, 0, 1, false},
        {"E", &E, 0, INT32_MAX, false},  {"IR", &IR, 0, 3, false},
        {"H", &H, 0, 1, false},          {"I", &I, 0, 1, false},
        {"IX", &IX, 0, 1, false},        {"IY", &IY, 0, 1, false},
        {"Q", &Q, 0, 1, false},          {"V", &V, 0, 1, false},
        {"Z", &Z, 0, 1, false},          {"U", &U, 0, 255, false},
        {"A", &A, 0, 1, false},          {"K", &K, 0, 1000, false},
        {"W", &W, 0, 1, false},          {"F", &format, 5, 9, true},
        {"J", &quality, 80, 100, false}, {"G", &G, 0, INT32_MAX, false},
        {"X", &X, 0, INT32_MAX, false},  {"O", &O, 0, INT32_MAX, false},
        {"Y", &Y, 0, INT32_MAX, false},  {"IF", &IF, 0, 9999, false},
        {"IG", &IG, 0, 9999, false},     {"~", &Tilde, 0, 1, false},
    };
    for (const Row& r : rows)
        AddNumber(r.name, r.value, r.defaultValue, true, r.minimum, r.maximum, r.alwaysSent);
    // The string inside data becomes the target that DecodeWithData and PreDecodeWithData fill.
    SetDataTarget(&data.string());
}

// Checks that the edges are in order, that depth is 1 or 8 (D's range alone would allow 2 to 7),
// and that twice the margin fits the window. With L 0 and R 2047 the window is 2048 wide, so M may
// be at most 1024.
void KTAG_IMAGE::PostDecodeCheck(int& result) {
    if (R < L || B < T)
        result = kBadWindow;
    else if (depth != 1 && depth != 8)
        result = kBadDepth;
    else if (M < 0 || 2 * M > R - L + 1 || 2 * M > B - T + 1)
        result = kBadMargin;
}

// Runs only after PostDecodeCheck has passed, and S is at least 1, so the division is defined.
// With L 0, R 2047, M 0 and S 3, width is 2048 / 3 = 682; M 1024 gives width 0 and kBadSize.
void KTAG_IMAGE::PostDecodeComplete(int& result) {
    // Width and height at least 1.
    width = (R - L - 2 * M + 1) / S;
    height = (B - T - 2 * M + 1) / S;
    if (width < 1 || height < 1)
        result = kBadSize;
    // dither follows Z on every successful decode.
    dither = Z > 0;
}

bool KTAG_IMAGE::ParameterReceived(const Entry& entry, int&) {
    if (entry.name == "I") {
        IX = I;
        IY = I;
    }
    return true;
}

// A reply that is an image with a known beginning: the header or signature
// gives the format; the tagged trailer after the image is decoded.
bool KTAG_IMAGE::PreDecodeWithData(const unsigned char* message, uint32_t length, int& result) {
    // Recognises replies that begin with an image: a 36-byte header of the kind BuildHeader
    // writes, or a JPEG, BMP or little-endian TIFF signature. It sets format and depth, decodes
    // the trailer through DecodeReply, and stores the bytes before the trailer as the image. It
    // returns true whenever it recognised the message, with the outcome in result; anything else
    // returns false.
    if (length < 3)
        return false;
    uint32_t start = 0;
    // The header is ]!!), then depth 1 or 8, b, T or U, (, then seven 4-digit fields at offsets 8
    // to 35: width, height, L, T, R, B and S. Requiring length 37 demands at least one byte after
    // the header.
    if (length >= 37 && std::memcmp(message, "]!!)", 4) == 0 &&
        (message[4] == '1' || message[4] == '8') && message[5] == 'b' &&
        (message[6] == 'T' || message[6] == 'U') && message[7] == '(') {
        depth = message[4] - '0';
        // T means the engine format at either depth; U gives packed for depth 1 and raw for depth
        // 8, matching BuildHeader.
        format = message[6] == 'T' ? rellith::kFormatEngine
                                   : (depth == 1 ? rellith::kFormatPacked : rellith::kFormatRaw);
        P = 0;
        int32_t n[7];
        // Any non-digit in the fields refuses the message.
        for (int i = 0; i < 7; ++i) {
            n[i] = 0;
            for (int j = 0; j < 4; ++j) {
                const unsigned char c = message[8 + 4 * i + j];
                if (!std::isdigit(c)) {
                    result = kRefused;
                    return true;
                }
                n[i] = n[i] * 10 + (c - '0');
            }
        }
        const int32_t w = n[0], h = n[1];
        // n[6] is S and must be at least 1 before it is used as a divisor below.
        if (w < 1 || h < 1 || n[6] < 1) {
            result = kRefused;  // a header without a size is malformed
            return true;
        }
        L = n[2];
        T = n[3];
        R = n[4];
        B = n[5];
        S = n[6];
        // The stated size must agree with the window and step: width 1024 with L 0, R 2047 and S 2
        // passes, since 2048 / 2 = 1024.
        if (R < L || B < T || (R - L + 1) / S != w || (B - T + 1) / S != h) {
            result = kBadWindow;
            return true;
        }
        start = 36;
    } else if (length >= 4 && std::memcmp(message, "\xFF\xD8\xFF\xE0", 4) == 0) {
        depth = 8;
        format = rellith::kFormatJpeg;
        P = 0;
    } else if (std::memcmp(message, "BM", 2) == 0) {
        depth = 8;
        format = rellith::kFormatBmp;
    } else if (std::memcmp(message, "II", 2) == 0) {
        depth = 8;
        format = rellith::kFormatTiffGrey;
    } else {
        return false;
    }
    // The tagged trailer; the image is what stands before it.
    const int32_t savedFormat = format, savedDepth = depth, savedP = P;
    // tail stays 0 when the command name is missing, and then everything after the start counts as
    // image.
    uint32_t tail = 0;
    result = DecodeReply(message + start, length - start, &tail);
    // After a 36-byte header, values from the trailer replace those the header gave.
    if (start == 0) {
        // The signature's format and depth stand whatever the trailer says.
        format = savedFormat;
        depth = savedDepth;
        P = savedP;
    }
    // On failure no image is stored; returning true makes DecodeWithData return result.
    if (!Succeeded(result))
        return true;
    const uint32_t imageLength = length - start - tail;
    if (!dataTarget_->Assign(message + start, imageLength))
        result = kNoTarget;
    // Width and height are recomputed from the final window and step, without the margin that
    // PostDecodeComplete subtracts.
    if (start == 36) {
        width = (R - L + 1) / S;
        height = (B - T + 1) / S;
    }
    return true;
}

// Writes the header that PreDecodeWithData reads. Width and height come from the last decode, so
// they must be current before encoding. For engine format, depth 8, width 1024, height 768, L 0, T
// 0, R 2047, B 1535 and S 2, it writes ]!!)8bT(10240768 followed by 00000000204715350002.
bool KTAG_IMAGE::BuildHeader(KSTRING* out) {
    char text[64];
    const char* head = nullptr;
    if (format == rellith::kFormatEngine || format == rellith::kFormatEngineBilevel) {
        std::snprintf(text, sizeof text, "]!!)%dbT(%04d%04d", depth, width, height);
        head = text;
    } else if (format == rellith::kFormatPacked) {
        std::snprintf(text, sizeof text, "]!!)1bU(%04d%04d", width, height);
        head = text;
    } else if (format == rellith::kFormatRaw) {
        std::snprintf(text, sizeof text, "]!!)8bU(%04d%04d", width, height);
        head = text;
    }
    // The output is cleared here as well, so the header always starts the message.
    out->SetLength(0);
    if (!head)
        return true;  // other formats: an empty header
    out->Append(head);
    // The reader takes exactly four digits per field, so values read back only if they lie between
    // 0 and 9999.
    std::snprintf(text, sizeof text, "%04d%04d%04d%04d%04d", L, T, R, B, S);
    return out->Append(text);
}

// An image table whose messages use the command name IMGSHP.
KTAG_IMAGE_SHIP::KTAG_IMAGE_SHIP(KCOMM* link, KTRANSFER_STATUS* status, KCOMMAND_HANDLER* handler)
    : KTAG_IMAGE(link, status, handler, "IMGSHP") {}
