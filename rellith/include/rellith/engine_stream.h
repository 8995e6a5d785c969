#pragma once
// The engine's byte stream as its readers see it: the message frames it
// sends by itself (decode results and trigger events, SYN 0xFE length CR
// and a type word), which may come before, inside or after the answer to a
// command, and the answers, which end by their own rules and not at a
// pause. The driver's readers (com_imager_stream.cpp) and the SDK's read
// thread classify the stream by these rules, one place for all of them.
//
// What bytes outside every frame are follows from the line's state, never
// from their shape: while a command waits for its answer they are that
// answer's; while an answer a reader gave up on may still come, they are
// its rest, up to its end; otherwise they are a block the engine sent by
// itself, which is a decode result only where the engine sends no decode
// headers, or where it carries the message markers ("MSGGET" and ACK after
// each message).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rellith/export.h"

namespace rellith {

// The longest message frame taken apart from an answer: header, type word
// and body. A longer length is no frame of the engine's.
inline constexpr uint32_t kMaxMessageFrame = 16384;
// The bytes of a frame that tell whether it is whole and consistent: its
// header, its type word and the first eight bytes of a decode message (the
// data's length in four digits, three header bytes, GS).
inline constexpr uint32_t kFrameLook = 21;

// Where the bytes at the front of the stream stand as a message frame
// ("MSGGET" or "TRGEVT"), `front` the first of them at hand (at least
// kFrameLook where there are that many) and `available` all there are: no
// frame; the start of one whose rest has not come; a whole one of `length`
// bytes whose parts agree (the frame's length, the decode message's own
// length digits and its body); or the start of one that the bytes after it
// do not continue (its header, its type word or its message disagree): a
// frame cut short, of which the first `length` bytes came, and what follows
// them is read as what it is. A SYN that no 0xFE follows begins no frame;
// an image's header ("IMGSHP") is no message frame (it is the image
// command's answer, or an image the engine sends by itself).
struct MessageFrameAt {
    enum State { None, Partial, Whole, Cut } state = None;
    uint32_t length = 0;
};
RELLITH_API MessageFrameAt messageFrameAt(std::string_view front, uint32_t available);

// A decode message, as the body of a MSGGET frame or between the markers of
// a block: the data's length in four decimal digits, the AIM identifier,
// the code identifier and the modifier, GS, then the data; or the same
// without the GS; or the no-read "0004NR" CR LF. `prefix` holds its first
// bytes, `length` says how long it is: the offset of the first byte that
// disagrees with the message's own parts, or npos where they agree.
RELLITH_API std::size_t decodeMessageDisagreesAt(std::string_view prefix, std::size_t length);

// Whether a block of bytes outside every frame carries the message markers
// of decoded data: "MSGGET" and ACK after a message.
RELLITH_API bool carriesMessageMarkers(std::string_view block);

// The answers of the command kinds: a menu command ends its answer with a
// status byte (ACK, NAK, ENQ) and "."; the probe's answer is four bytes; a
// special command's (SYN "N,") ends with CR or is one status byte; other
// raw bytes have no answer of a known shape.
enum class AnswerKind { Menu, Probe, Special, Other };
// The kind of the answer to a command: the body the driver frames as a menu
// command, or raw bytes (SYN "M" CR and SYN "Y" CR frame menu commands).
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

}  // namespace rellith
