#include "link/param_image_export.h"

#include <algorithm>
#include <array>

namespace brindle {

namespace {

// The code each image model's version reply names.
struct ModelCode {
    int model;
    std::string_view code;
};
constexpr std::array<ModelCode, 13> kModelCodes = {{
    {13, "FalquinB"},
    {13, "HessalyB"},
    {14, "Nimbrel"},
    {15, "Voskar "},
    {16, "FalquinB"},
    {16, "HessalyB"},
    {18, "Kasprel"},
    {20, "Pulvane"},
    {21, "Wimbral"},
    {22, "Droskel"},
    {23, "Halvern"},
    {24, "Quesny"},
    {25, "Moltena"},  // its block import checks the same reply
}};

constexpr ModelSet kLongHeaderModels = ModelSet::of({20, 23, 24});
constexpr ModelSet kRebuiltModels = ModelSet::of({15, 20});
constexpr ModelSet kBarcode2DModels = ModelSet::of(16) | ModelSet::range(18, kModelCount - 1);
constexpr int kModel15 = 15;

constexpr std::string_view kWriteAnnounce = ">#RP\r";
constexpr std::string_view kImageAccepted = "OK1";

// The line an image's RS-232 row (group row 3) sets: flow control at byte
// 0, baud index at 4, parity at 5, data bits at 6, stop bits at 7, in the
// scanner's codes.
std::optional<ScannerLineSettings> lineOfImage(const ParamImage& image) {
    const std::uint8_t* row = image.data() + findParamRow('3')->start;
    return scannerLineOfCodes(row[0], row[4], row[5], row[6], row[7]);
}

}  // namespace

std::vector<std::string_view> imageModelCodes(int model) {
    std::vector<std::string_view> codes;
    for (const ModelCode& c : kModelCodes) {
        if (c.model == model)
            codes.push_back(c.code);
    }
    return codes;
}

std::size_t dumpHeaderLength(int model) {
    return kLongHeaderModels.contains(model) ? 15 : 3;
}

bool versionReplyNamesModel(std::string_view reply, int model, const VersionReplyRule& rule) {
    if (reply.size() < rule.minBytes || reply.size() > rule.maxBytes)
        return false;
    const auto codes = imageModelCodes(model);
    if (codes.empty())
        return true;
    const std::string_view searched = reply.substr(std::min(rule.codeFrom, reply.size()));
    return std::any_of(codes.begin(), codes.end(), [&](std::string_view code) {
        return searched.find(code) != std::string_view::npos;
    });
}

ExportOutcome ParamImageExport::fail() {
    link_.port().PortClose_Entry();
    ui_.message(texts_.deviceNotReady, texts_.dataExport, MessageIcon::Error);
    return ExportOutcome::Failed;
}

void ParamImageExport::applyLists(const CommandLists& lists, int model) {
    const auto apply = [&](const CommandList& list) {
        for (const std::string_view line : commandLines(list.text()))
            ApplyCommandLineToImage(line, image_);
    };
    apply(lists.InterfaceCommandList);
    apply(lists.GeneralCommandList);
    ui_.setProgress(20);
    apply(lists.SymbologyCommandList);
    if (kBarcode2DModels.contains(model))
        apply(lists.Barcode2DCommandList);
    apply(lists.Rs232CommandList);
}

ExportOutcome ParamImageExport::run(const CommandLists& lists, const SerialPortSettings& record,
                                    int model, const DocumentData* document) {
    newLine_.reset();
    const std::int64_t rate = BaudRateOfCode(record.baudCode);

    // The scanner must be the document's model.
    if (!link_.imageQuery(kVersionQuery, record.baudCode, reply_, kImageReplyMaxBytes) ||
        !versionReplyNamesModel(reply_, model, kExportVersionReply)) {
        return fail();
    }

    // Its image, confirmed by an "OK" in the bytes before it.
    if (!link_.imageQuery(kDumpQuery, record.baudCode, reply_, kImageReplyMaxBytes) ||
        reply_.size() < kDumpMinimumBytes)
        return fail();
    ui_.setProgress(5);
    const std::size_t header = dumpHeaderLength(model);
    if (!replyHoldsOk(std::string_view(reply_).substr(0, header)))
        return fail();
    ui_.setProgress(10);
    image_.fill(0);
    image_[0] = 0xFF;
    const std::string_view dumped = std::string_view(reply_).substr(header, kParamImageSerialSize);
    std::transform(dumped.begin(), dumped.end(), image_.begin(),
                   [](char c) { return static_cast<std::uint8_t>(c); });
    const std::optional<ScannerLineSettings> lineBefore = lineOfImage(image_);

    if (kRebuiltModels.contains(model)) {
        if (document == nullptr)
            return fail();
        BuildParamImage(*document, image_);
    } else {
        applyLists(lists, model);
    }

    // Announce the write. Model 15 must confirm it; the others take the
    // image one short wait later, confirmed or not: a scanner that does not
    // answer the announcement expects the image soon.
    ui_.setProgress(30);
    link_.clock().sleepMs(kImageWriteWait / rate);
    link_.discardInput();
    if (!link_.write(kWriteAnnounce))
        return fail();
    if (model == kModel15) {
        const std::int64_t okTries = kOtherListLineTries / rate;
        bool announced = false;
        for (int i = 0; i < kRepeatOkWaitsModel15 && !announced; ++i)
            announced = link_.WaitSerialOk(okTries, reply_, kReplyChunk) != 0;
        if (!announced)
            return fail();
    } else {
        link_.WaitSerialOk(kAnnounceTries, reply_, kReplyChunk);
    }

    // Only the serial part goes back; the rest of the image stays here.
    link_.discardInput();
    const std::string_view serialPart(reinterpret_cast<const char*>(image_.data()),
                                      kParamImageSerialSize);
    if (!link_.write(serialPart))
        return fail();
    const std::int64_t imageTries =
        (model == kModel15 ? kImageOkTriesModel15 : kOtherListLineTries) / rate;
    if (!link_.WaitSerialOk(imageTries, reply_, kReplyChunk) ||
        reply_.find(kImageAccepted) == std::string::npos) {
        return fail();
    }

    // The scanner has taken the image, its RS-232 row with it.
    if (const auto lineAfter = lineOfImage(image_); lineAfter && lineAfter != lineBefore)
        newLine_ = lineAfter;

    ui_.setProgress(99);
    if (!lists.Rs232CommandList.empty()) {
        if (const auto s = scannerLineSettings(lists.Rs232CommandList.text())) {
            link_.port().PortSerialSet_Entry(s->baudCode, s->dataBits, s->parityCode, s->stopBits,
                                             0, s->rtsCts, s->xonXoff);
        }
    }
    ui_.setProgress(100);
    link_.port().PortClose_Entry();
    ui_.message(texts_.exportComplete, texts_.appTitle, MessageIcon::None);
    return ExportOutcome::Completed;
}

}  // namespace brindle
