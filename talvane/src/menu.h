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

// Reads on into the command buffer after `length` bytes until the reply is
// complete (ends in "." or a status byte before its last byte), at most 10
// reads of 100 ms; returns the new length.
uint32_t ReadMenuReplyTail(uint32_t length);
// Whether a reply is complete.
bool MenuReplyComplete(std::string_view reply);

// Stores every recognised entry of a reply into the session; nonzero when
// any value was decoded. A reply over 16384 bytes is not parsed. With
// takenOnly, the entries the engine refused (NAK) or does not know (ENQ)
// are skipped: the echo of a value the engine kept its old one over is no
// value of the engine's.
int ParseMenuReply(const char* reply, uint32_t length, bool takenOnly = false);

// What the engine made of a command that sets something (`body`, the
// entries sent). An entry of the reply names its tag and ends in a status
// byte: ACK (or none at all) the engine took it, NAK it refused it, ENQ it
// does not know it. A reply that names none of the tags sent, and refuses
// nothing, is no answer (garbled bytes, another command's reply): code 4
// and nothing taken. Otherwise code 0 when nothing was refused, else the
// code of the first refused entry (KVX_ERR_MENU_COMMAND for NAK,
// KVX_ERR_UNSUPPORTED for ENQ), with the tags of all refused entries. A
// setting counts as taken only where the reply names it and does not
// refuse it; a refusal that names no tag leaves no setting taken, as
// nothing tells which one it was.
struct SettingsAnswer {
    uint32_t code = 0;
    bool answered = false;
    std::vector<std::string> refused;  // six-character tags, in reply order
    std::vector<uint32_t> refusedCodes;
    std::vector<std::string> named;  // the tags the reply names
    bool unnamed = false;            // a refused entry without its tag
    uint32_t unnamedCode = 0;
    bool took(std::string_view tag) const;
    // The code for the given tags alone (those a caller asked a call to
    // set, beside what the SDK adds itself): 4 for no answer, the first
    // refusal among them or a refusal without a tag, 4 when one of them is
    // not in the reply; else 0.
    uint32_t codeFor(std::initializer_list<std::string_view> tags) const;
};
// Tags compare without regard to case: the engine takes "imgfmt?" as
// "IMGFMT?".
SettingsAnswer examineSettingsReply(std::string_view body, std::string_view reply);

// A body of settings framed by the driver (or here, with FrameMenuCommand,
// and sent raw): the exchange into the command buffer (at most `capacity`
// bytes of reply; by default the buffer's 16384), the reply read to its
// end and examined. `sent` is false when the exchange failed (the driver's
// last error tells why) or brought no answer to what was sent (nothing of
// it may be cached; its code is 4).
struct SettingsReply {
    bool sent = false;
    uint32_t length = 0;  // of the reply in the command buffer
    SettingsAnswer answer;
};
SettingsReply sendSettings(std::string_view body, uint32_t capacity = 16384,
                           bool framedHere = false);

// Each entry of a menu body (the entries between its ";"s) of at least six
// characters: its tag (the first six, in capitals) and the whole entry.
void forEachBodyEntry(std::string_view body,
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
