#pragma once
// Menu commands: six-character tags with a value, a query character or
// nothing, joined by ";" into a body; and the one parser that stores every
// menu reply into the session's caches.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "talvane.h"

namespace talvane {

constexpr char kSyn = 0x16, kCr = 0x0D, kAck = 0x06, kEnq = 0x05, kNak = 0x15;

// Body builders: each writes ";" first when the body is not empty and
// returns the body's new length.
uint32_t AppendTag(std::string& body, std::string_view tag);
uint32_t AppendTagQuery(std::string& body, std::string_view tag, char query);
uint32_t AppendTagRangeQuery(std::string& body, std::string_view tag);
uint32_t AppendTagValue(std::string& body, std::string_view tag, int32_t value);
// The text up to its NUL, at most 256 characters.
uint32_t AppendTagText(std::string& body, std::string_view tag, std::string_view text);
// The value in decimal, then the text; no separator.
uint32_t AppendValueModifier(std::string& body, std::string_view text, int32_t value);
// The text with every double quote removed, between two double quotes.
std::string QuoteText(std::string_view text);
// The text up to its NUL, at most 256 characters, through QuoteText: the
// quotes delimit the text and do not count against its 256 characters.
uint32_t AppendTagQuotedText(std::string& body, std::string_view tag, std::string_view text);

// SYN "M" CR, the body, "!".
std::string FrameMenuCommand(std::string_view body);

// One entry of an engine's reply: its text (the group prefix put back where
// the engine left it out; no status byte, no closing "."), its tag (the
// first six characters in capitals, empty for a shorter entry) and its
// status byte (ACK, NAK, ENQ, or 0 for none). An entry is whole when it
// ended with its status byte, or with the "." that closes the reply; the
// last entry of a reply cut short, or one that swallowed the next (a status
// byte that is none: a ";" inside it), is not.
struct ReplyEntry {
    std::string text;
    std::string tag;
    char status = 0;
    bool whole = false;
    std::string_view value() const {
        return text.size() > 6 ? std::string_view(text).substr(6) : std::string_view();
    }
    bool refused() const { return status == kNak || status == kEnq; }
};
std::vector<ReplyEntry> ReplyEntries(std::string_view reply);

// The tags a body of queries asks: each entry's tag, every tag of a group
// asked by its prefix ("BEP?"; "UE0?" and "UE1?" ask the UPC-E tags), or
// every tag ("?", "^", "$" alone). Tags compare without regard to case.
class AskedTags {
public:
    explicit AskedTags(std::string_view body);
    static AskedTags everything();
    bool covers(std::string_view tag) const;

private:
    AskedTags() = default;
    bool all_ = false;
    std::vector<std::string> tags_, groups_;
};

// Stores the whole entries of a reply that name a tag asked (every tag
// when `asked` is null) into the session; nonzero when any value was
// decoded. A value is an entry the engine answered with ACK: one it refused
// (NAK) or does not know (ENQ) is none, nor is one without its status byte
// (a byte in its place that is no status byte may end its digits), nor what
// a reply says of tags not asked. A reply over 16384 bytes is not parsed.
int ParseMenuReply(const char* reply, uint32_t length, const AskedTags* asked = nullptr);
// Stores the values among these entries (whole, with ACK); nonzero when any
// value was decoded.
int ParseMenuEntries(const std::vector<ReplyEntry>& entries);

// What the engine made of a command that sets something (`body`, the
// entries sent). A setting counts as taken where a whole entry of the reply
// names its tag with the value sent (or no value: an engine that does not
// echo it) and ACK, or no status byte before the "." that closes the reply;
// NAK refuses it, ENQ says the engine does not know it; any other answer
// (another value, a status byte that is none, an entry cut short) leaves it
// not taken. A reply that names none of the tags sent, and refuses nothing,
// is no answer (garbled bytes, another command's reply): code 4 and nothing
// taken. Otherwise the code of the first refused entry (KVX_ERR_MENU_COMMAND
// for NAK, KVX_ERR_UNSUPPORTED for ENQ), else 4 when a setting sent was not
// taken, else 0. A refusal that names no tag refuses one of the settings
// the reply does not name: those it names as taken stay taken (the engine
// holds them). A query sent among the settings ("?", "^", "*") counts as
// taken when its tag is answered; a body that asks a group or everything
// ("BEP?", "?") is answered where the reply names a tag it asks.
struct SettingsAnswer {
    uint32_t code = 0;
    bool answered = false;
    std::vector<std::string> refused;  // six-character tags, in reply order
    std::vector<uint32_t> refusedCodes;
    std::vector<std::string> taken;  // the tags sent that the engine took
    bool unnamed = false;            // a refused entry without its tag
    uint32_t unnamedCode = 0;
    bool took(std::string_view tag) const;
    // Whether an entry naming the tag refused it.
    bool refusedTag(std::string_view tag) const;
    // The code for the given tags alone (those a caller asked a call to
    // set, beside what the SDK adds itself): 4 for no answer, the first
    // refusal among them or a refusal without a tag, 4 when one of them was
    // not taken; else 0.
    uint32_t codeFor(std::initializer_list<std::string_view> tags) const;
    uint32_t codeFor(const std::vector<std::string>& tags) const;
};
// Tags compare without regard to case: the engine takes "imgfmt?" as
// "IMGFMT?".
SettingsAnswer examineSettingsReply(std::string_view body, std::string_view reply);

// A body of settings framed by the driver (or here, with FrameMenuCommand,
// and sent raw): the exchange into the command buffer (at most `capacity`
// bytes of reply; by default the buffer's 16384; the driver reads the
// reply to its end) and the reply examined. `sent` is false when the exchange failed (the driver's
// last error tells why) or brought no answer to what was sent (nothing of
// it may be cached; its code is 4).
struct SettingsReply {
    bool sent = false;
    uint32_t length = 0;  // of the reply in the command buffer
    SettingsAnswer answer;
};
SettingsReply sendSettings(std::string_view body, uint32_t capacity = 16384,
                           bool framedHere = false);
// Where a body sent sets the engine's decode headers ("DECHDR"), the line's
// state follows what the engine's answer shows: taken, as sent; asked for
// and refused, none; an answer that does not tell changes nothing.
void FollowDecodeHeaders(std::string_view body, const SettingsAnswer& answer);

// Each entry of a menu body (the entries between its ";"s) of at least six
// characters: its tag (the first six, in capitals) and the whole entry.
void forEachBodyEntry(
    std::string_view body,
    const std::function<void(const std::string& tag, std::string_view entry)>& visit);
// The tags of a menu body's entries.
std::vector<std::string> bodyTags(std::string_view body);
// The body of a menu frame as the engine receives it (SYN "M" CR, the
// body, "." or "!"); empty when the bytes are no menu frame.
std::string_view menuFrameBody(std::string_view bytes);

// Writes the engine information to the debug log, one member a line.
void DumpEngineInfo(const EngineInfo_t& info);

// --- number and entry helpers ---
// The digits from the seventh character; -1 when there is none. Runs that
// exceed 32 bits stop at INT32_MAX.
int32_t ParseDecimalValue(std::string_view entry);
// The next entry of a reply, with the group prefix put back when the
// previous entry ended with ","; advances the position past the status byte
// and the separator. Sets endedWithComma for the next call, and *status to
// the entry's status byte (0 when the reply ended without one).
std::string NextReplyEntry(std::string_view reply, uint32_t& position, std::string_view groupPrefix,
                           bool& endedWithComma, char* status = nullptr);
// Skips non-digits, then reads a digit run; -1 when none.
int32_t ParseNextNumber(std::string_view text, uint32_t& position);
// Exactly n hex or decimal digits; -1 when one is not.
int32_t ParseFixedNumber(std::string_view text, uint32_t n, bool hex);
bool IsHexDigit(char c);

// The tags the parser recognises (for tests and tables).
std::vector<std::string> recognisedTags();

}  // namespace talvane
