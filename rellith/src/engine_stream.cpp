#include "rellith/engine_stream.h"

#include <algorithm>
#include <array>

namespace rellith {

namespace {

constexpr char kSyn = 0x16, kCr = 0x0D, kAck = 0x06, kNak = 0x15, kEnq = 0x05, kGs = 0x1D;
constexpr uint32_t kHeader = 7;  // SYN 0xFE, the length (uint32 little-endian), CR
constexpr uint32_t kTypeWord = 6;
constexpr std::array<std::string_view, 3> kTypeWords = {"MSGGET", "TRGEVT", "IMGSHP"};
constexpr std::string_view kNoRead = "0004NR\r\n";

bool isStatus(char c) {
    return c == kAck || c == kNak || c == kEnq;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::size_t decodeMessageDisagreesAt(std::string_view prefix, std::size_t length) {
    if (length < 7)
        return 0;  // shorter than its own length digits and header bytes
    const std::size_t have = std::min(prefix.size(), length);
    // The data's length in four digits.
    for (std::size_t i = 0; i < 4; ++i) {
        if (i >= have)
            return std::string_view::npos;
        if (!isDigit(prefix[i]))
            return i;
    }
    std::size_t data = 0;
    for (std::size_t i = 0; i < 4; ++i)
        data = data * 10 + static_cast<std::size_t>(prefix[i] - '0');
    // The message's length says which form it has: with GS after the three
    // header bytes, without it, or the no-read.
    if (length == 8 + data) {
        if (have > 7 && prefix[7] != kGs)
            return 7;
        return std::string_view::npos;
    }
    if (length == 7 + data)
        return std::string_view::npos;
    if (length == kNoRead.size() && data == 4) {
        for (std::size_t i = 4; i < have; ++i)
            if (prefix[i] != kNoRead[i])
                return i;
        return std::string_view::npos;
    }
    // The length digits disagree with the message's length: what follows
    // the frame's header is not its message.
    return 0;
}

namespace {

// The frame at the front is cut short where the byte at `at` does not fit
// it: what follows the cut begins there, or where the next packet may begin
// before it (a SYN that 0xFE follows).
MessageFrameAt cutAt(std::string_view front, uint32_t at) {
    for (uint32_t i = 1; i < at && i + 1 < front.size(); ++i)
        if (front[i] == kSyn && static_cast<unsigned char>(front[i + 1]) == 0xFE)
            return {MessageFrameAt::Cut, i};
    return {MessageFrameAt::Cut, at};
}

}  // namespace

MessageFrameAt messageFrameAt(std::string_view front, uint32_t available) {
    if (front.empty() || front[0] != kSyn)
        return {};
    const uint32_t have = std::min<uint32_t>(available, static_cast<uint32_t>(front.size()));
    if (have < 2)
        return {MessageFrameAt::Partial, 0};
    if (static_cast<unsigned char>(front[1]) != 0xFE)
        return {};  // a SYN alone begins no frame
    // From SYN 0xFE on, each byte that has come must fit the shape; the
    // first that does not is where what follows the cut begins.
    if (have < kHeader)
        return {MessageFrameAt::Partial, 0};
    if (front[6] != kCr)
        return cutAt(front, 6);
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
        length |= uint32_t{static_cast<unsigned char>(front[2 + i])} << (8 * i);
    // The type word, as far as it has come.
    const uint32_t wordHave = std::min(have - kHeader, kTypeWord);
    const std::string_view word = front.substr(kHeader, wordHave);
    std::size_t fits = 0;  // the longest start of a known type word it has
    std::string_view known;
    for (const std::string_view w : kTypeWords) {
        std::size_t n = 0;
        while (n < word.size() && word[n] == w[n])
            ++n;
        if (n > fits || known.empty()) {
            fits = n;
            known = w;
        }
    }
    if (fits < word.size())
        return cutAt(front, kHeader + static_cast<uint32_t>(fits));
    if (wordHave < kTypeWord)
        return {MessageFrameAt::Partial, 0};
    if (known == "IMGSHP")
        return {};  // an image's header: the reader of images takes it
    if (length < kTypeWord || length > kMaxMessageFrame - kHeader)
        return cutAt(front, kHeader + kTypeWord);
    const uint32_t whole = kHeader + length;
    if (known == "MSGGET") {
        const std::size_t body = kHeader + kTypeWord;
        const std::size_t at =
            decodeMessageDisagreesAt(front.substr(body, have - body), length - kTypeWord);
        if (at != std::string_view::npos)
            return cutAt(front, static_cast<uint32_t>(body + at));
    }
    if (available < whole)
        return {MessageFrameAt::Partial, whole};
    return {MessageFrameAt::Whole, whole};
}

bool carriesMessageMarkers(std::string_view block) {
    for (std::size_t at = block.find("MSGGET"); at != std::string_view::npos;
         at = block.find("MSGGET", at + 1))
        if (at + 6 < block.size() && block[at + 6] == kAck)
            return true;
    return false;
}

AnswerKind answerKindOf(std::string_view command, bool framedByDriver) {
    if (framedByDriver)
        return AnswerKind::Menu;
    if (command.size() < 3 || command[0] != kSyn || command[2] != kCr) {
        // SYN "N," word CR: the CR ends the frame.
        if (command.size() >= 3 && command[0] == kSyn && command[1] == 'N')
            return AnswerKind::Special;
        return AnswerKind::Other;
    }
    switch (command[1]) {
        case 'M':
        case 'Y':
            return AnswerKind::Menu;
        case 'C':
            return AnswerKind::Probe;
        default:
            return AnswerKind::Other;
    }
}

AnswerEnd answerEnd(AnswerKind kind, std::string_view answer) {
    if (answer.empty())
        return AnswerEnd::Open;
    switch (kind) {
        case AnswerKind::Menu: {
            if (answer.back() != '.')
                return AnswerEnd::Open;
            if (answer.size() >= 2 && isStatus(answer[answer.size() - 2]))
                return AnswerEnd::Ended;
            // A "." after a value: the end only of an answer without status
            // bytes, and only once nothing follows.
            return std::none_of(answer.begin(), answer.end(), isStatus) ? AnswerEnd::EndedIfQuiet
                                                                        : AnswerEnd::Open;
        }
        case AnswerKind::Probe:
            return answer.size() >= 4 ? AnswerEnd::Ended : AnswerEnd::Open;
        case AnswerKind::Special:
            return answer.back() == kCr || (answer.size() == 1 && isStatus(answer[0]))
                       ? AnswerEnd::Ended
                       : AnswerEnd::Open;
        case AnswerKind::Other:
            break;
    }
    return AnswerEnd::EndedIfQuiet;
}

std::size_t answerPart(AnswerKind kind, std::string_view soFar, std::string_view next) {
    char previous = soFar.empty() ? '\0' : soFar.back();
    for (std::size_t i = 0; i < next.size(); ++i) {
        const char c = next[i];
        bool ends = false;
        switch (kind) {
            case AnswerKind::Menu:
                ends = c == '.' && isStatus(previous) && soFar.size() + i > 0;
                break;
            case AnswerKind::Probe:
                ends = soFar.size() + i + 1 >= 4;
                break;
            case AnswerKind::Special:
                ends = c == kCr || (soFar.empty() && i == 0 && isStatus(c));
                break;
            case AnswerKind::Other:
                break;
        }
        if (ends)
            return i + 1;
        previous = c;
    }
    return next.size();
}

}  // namespace rellith
