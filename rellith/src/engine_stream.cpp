#include "rellith/engine_stream.h"

#include <algorithm>

namespace rellith {

namespace {

constexpr char kSyn = 0x16, kCr = 0x0D, kAck = 0x06, kNak = 0x15, kEnq = 0x05;
constexpr uint32_t kHeader = 7;  // SYN 0xFE, the length (uint32 little-endian), CR
constexpr uint32_t kTypeWord = 6;

bool isStatus(char c) {
    return c == kAck || c == kNak || c == kEnq;
}

}  // namespace

MessageFrameAt messageFrameAt(std::string_view front, uint32_t available) {
    if (front.empty() || front[0] != kSyn)
        return {};
    const uint32_t have = std::min<uint32_t>(available, static_cast<uint32_t>(front.size()));
    // Each byte that has come must fit the shape; the state is Partial while
    // the header and type word are still to come.
    if (have >= 2 && static_cast<unsigned char>(front[1]) != 0xFE)
        return {};
    if (have >= kHeader && front[6] != kCr)
        return {};
    if (have < kHeader + kTypeWord)
        return {MessageFrameAt::Partial, 0};
    const std::string_view word = front.substr(kHeader, kTypeWord);
    if (word != "MSGGET" && word != "TRGEVT")
        return {};
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
        length |= uint32_t{static_cast<unsigned char>(front[2 + i])} << (8 * i);
    if (length < kTypeWord || length > kMaxMessageFrame - kHeader)
        return {};
    const uint32_t whole = kHeader + length;
    if (available < whole)
        return {MessageFrameAt::Partial, whole};
    return {MessageFrameAt::Whole, whole};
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

bool answerShaped(std::string_view bytes) {
    // The "." that closes an answer of no entries, once or more.
    if (!bytes.empty() && bytes.find_first_not_of('.') == std::string_view::npos)
        return true;
    if (bytes.size() >= 2 && bytes[0] == kAck && bytes[1] == kNak)
        return true;
    if (bytes.starts_with("APP,") || bytes.starts_with("BOOT,"))
        return true;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (!isStatus(bytes[i]))
            continue;
        if (i + 1 == bytes.size() || bytes[i + 1] == '.' || bytes[i + 1] == ';' ||
            bytes[i + 1] == ',')
            return true;
    }
    return false;
}

}  // namespace rellith
