/*
 * Simulates a serial scanner whose settings live in an image. Line commands starting with '>' ask
 * for the version ("!VR") or a dump of the image ("!DP"), or announce a write ("#RP"). After an
 * applied "#RP", a raw block of kSerialBytes overwrites the start of the image. decide chooses for
 * each command whether to apply it and how to answer, and sendAnswer sends the reply. After an
 * applied write, the scanner switches its line settings to codes read from the new image.
 */
#include "sim/image_scanner.h"

#include <algorithm>

namespace sim {

namespace {

struct ModelCode {
    int model;
    std::string_view code;
};
// Models 13 and 16 name one of two codes; the scanner names the first.
constexpr ModelCode kCodes[] = {
    {13, "FalquinB"}, {14, "Nimbrel"}, {15, "Voskar "}, {16, "HessalyB"},
    {18, "Kasprel"},  {20, "Pulvane"}, {21, "Wimbral"}, {22, "Droskel"},
    {23, "Halvern"},  {24, "Quesny"},  {26, "Tavrik"},
};

constexpr std::string_view kOkReply = "OK\r";
constexpr std::string_view kImageAccepted = "OK1\r";
constexpr std::string_view kTrailer = "\xAA\x55\xAA\x55";
constexpr std::size_t kRs232Row = 32;

// These models open the dump with an extra header line.
bool longHeader(int model) {
    return model == 20 || model == 23 || model == 24;
}

}  // namespace

std::vector<std::uint64_t> ImageScanner::models() {
    std::vector<std::uint64_t> models;
    for (const ModelCode& c : kCodes)
        models.push_back(static_cast<std::uint64_t>(c.model));
    return models;
}

// Models missing from kCodes report "Unknown" as their code.
std::string ImageScanner::versionText(int model) {
    std::string_view code = "Unknown";
    for (const ModelCode& c : kCodes) {
        if (c.model == model)
            code = c.code;
    }
    return "OK\rFW 2.15 /" + std::string(code) + "\r";
}

std::string ImageScanner::dumpHeader(int model) {
    return longHeader(model) ? std::string("OK\rPARAMDUMP01\r") : std::string(kOkReply);
}

ImageScanner::ImageScanner(int model, const Image& image, Options options)
    : SerialScanner(options), model_(model), image_(image), version_(versionText(model)) {}

void ImageScanner::setVersion(std::string version) {
    std::lock_guard lock(mutex_);
    version_ = std::move(version);
}

// Builds the header, then the first kDumpedBytes of the image, then the trailer; callers hold
// mutex_.
std::string ImageScanner::dumpLocked() const {
    std::string reply = dumpHeader(model_);
    reply.append(reinterpret_cast<const char*>(image_.data()), kDumpedBytes);
    reply += kTrailer;
    return reply;
}

void ImageScanner::handleLine(const std::string& text, Received& got, Line& line) {
    // Only the text after a leading '>' is a command; any other line gets an empty code.
    const std::string_view code =
        text.front() == '>' ? std::string_view(text).substr(1) : std::string_view();
    std::string reply;
    if (code == "!VR")
        reply = version_;
    else if (code == "!DP")
        reply = dumpLocked();
    else if (code == "#RP")
        reply = kOkReply;

    // Unknown commands are refused after the configured reply delay, without asking decide, and
    // apply nothing.
    Decision decision =
        reply.empty() ? Decision{false, Answer::Refuse, options_.replyDelay, 0} : decide(code);
    got.applied = decision.apply;
    got.answer = decision.answer;
    sendAnswer(decision, reply, line);
    // Only an applied #RP makes the next kSerialBytes arrive as a raw block in handleRaw.
    if (decision.apply && code == "#RP")
        expectRaw(kSerialBytes);
}

void ImageScanner::handleRaw(const std::string& bytes, Received& got, Line& line) {
    const Decision decision = decide(kImageBlock);
    got.applied = decision.apply;
    got.answer = decision.answer;
    if (decision.apply) {
        std::transform(bytes.begin(), bytes.end(), image_.begin(),
                       [](char c) { return static_cast<std::uint8_t>(c); });
        blocks_.push_back(bytes);
    }
    sendAnswer(decision, kImageAccepted, line);
    // The answer went out at the old settings; the scanner changes now.
    if (decision.apply) {
        // Line codes are read from the image row starting at byte 32, at offsets 0, 4, 5, 6 and 7
        // within it.
        const auto code = [&](std::size_t at) { return int{image_[kRs232Row + at]}; };
        followLineCodes(code(0), code(4), code(5), code(6), code(7));
    }
}

ImageScanner::Image ImageScanner::image() const {
    std::lock_guard lock(mutex_);
    return image_;
}

std::vector<std::string> ImageScanner::imageBlocks() const {
    std::lock_guard lock(mutex_);
    return blocks_;
}

std::string ImageScanner::dump() const {
    std::lock_guard lock(mutex_);
    return dumpLocked();
}

}  // namespace sim
