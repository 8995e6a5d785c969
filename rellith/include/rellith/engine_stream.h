#pragma once
// The engine's byte stream as its readers see it: the message frames it
// sends by itself (decode results and trigger events, SYN 0xFE length CR
// and a type word), which may come before, inside or after the answer to a
// command, and the answers, which end by their own rules and not at a
// pause. The driver's readers (com_imager_stream.cpp) and the SDK's read
// thread classify the stream by these rules, one place for all of them.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rellith/export.h"

namespace rellith {

// The longest message frame taken apart from an answer: header, type word
// and body. A longer length is no frame of the engine's.
inline constexpr uint32_t kMaxMessageFrame = 16384;

// Where the bytes at the front of the stream stand as a message frame
// ("MSGGET" or "TRGEVT"): no frame; the start of one whose rest has not come
// (`available` counts the bytes there, of which `front` are at hand, at
// least the header and type word when there are that many); or a whole
// one of `length` bytes.
struct MessageFrameAt {
    enum State { None, Partial, Whole } state = None;
    uint32_t length = 0;
};
RELLITH_API MessageFrameAt messageFrameAt(std::string_view front, uint32_t available);

// The answers of the command kinds: a menu command ends its answer with a
// status byte (ACK, NAK, ENQ) and "."; the probe's answer is four bytes; a
// special command's (SYN "N,") ends with CR or is one status byte; other
// raw bytes have no answer of a known shape.
enum class AnswerKind { Menu, Probe, Special, Other };
// The kind of the answer to a command: the body the driver frames as a menu
// command, or raw bytes.
RELLITH_API AnswerKind answerKindOf(std::string_view command, bool framedByDriver);

// Whether an answer (its bytes so far, message frames taken out) is at its
// end: a menu answer at the status byte of its last entry and the "."
// after it; one that carries no status byte at all at a "." once no more
// bytes follow within a short gap (the "." may be inside a value); an
// answer of another kind (Other) always at such a gap.
enum class AnswerEnd { Open, Ended, EndedIfQuiet };
RELLITH_API AnswerEnd answerEnd(AnswerKind kind, std::string_view answer);
// How many bytes of `next`, which follow `soFar` in the stream, belong to
// the answer: up to and including the byte that ends it (AnswerEnd::Ended),
// else all of them. What follows an answer's end is not part of it (the
// next answer, or the same one sent again).
RELLITH_API std::size_t answerPart(AnswerKind kind, std::string_view soFar, std::string_view next);

// Whether bytes that no command waited for are an answer of the engine's,
// or a part of one: a status byte that ends an entry (before ";", ",", "."
// or at the end of the bytes), the "." that closes an answer of no entries
// (once or more: its copies), the probe's answer (ACK NAK) or the device
// type ("APP," or "BOOT,"). A block
// of such bytes is a late or repeated answer, never data the engine
// decoded.
RELLITH_API bool answerShaped(std::string_view bytes);

}  // namespace rellith
