// The RS-232 parameter-image export against the image scanner simulator, on
// virtual time (and once in real time over a pseudo-terminal).

#include "link/param_image_export.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "export_test_support.h"
#include "link/command_line_export.h"
#include "sim/image_scanner.h"
#include "sim/pty_runner.h"

using namespace std::chrono_literals;
using brindle::DocumentData;
using brindle::ExportOutcome;
using brindle::ExportSession;
using brindle::ParamImage;
using brindle::RecordId;
using brindle::test::baseDocument;
using brindle::test::errorBox;
using brindle::test::Event;
using brindle::test::everyGroupDocument;
using brindle::test::kCompleteBox;
using brindle::test::progressOf;
using brindle::test::select;
using brindle::test::setScannerLine;
using brindle::test::word;
using Answer = sim::ImageScanner::Answer;
using Fault = sim::ImageScanner::Fault;

namespace {

const Event kNotReady = errorBox("Device not ready.", "Data Export");

// The image the scanner starts with: the model's defaults, and bytes
// 720-839 of its own.
sim::ImageScanner::Image startImage(int model) {
    ParamImage image{};
    image[0] = 0xFF;
    brindle::BuildParamImage(brindle::test::modelDocument(model), image);
    for (std::size_t i = brindle::kParamImageSerialSize; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(0xD0 + i - brindle::kParamImageSerialSize);
    return image;
}

struct ImageBench {
    explicit ImageBench(int model, std::uint32_t rate = 9600)
        : scanner(model, startImage(model), brindle::test::scannerAt(rate, &clock)) {}

    // Runs the export the way the view does: the lists from the document,
    // the dialog built with the document or with the serial record.
    ExportOutcome exportDocument(DocumentData& doc) {
        return brindle::test::exportAsTheViewDoes(ports.library, clock, ui, lists, doc);
    }

    std::int64_t elapsedMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.elapsed()).count();
    }

    // What the scanner took, with arrival times in ms of virtual time.
    std::vector<std::pair<std::string, std::int64_t>> arrivals() const {
        std::vector<std::pair<std::string, std::int64_t>> out;
        const auto origin = clock.now() - clock.elapsed();
        for (const auto& r : scanner.history()) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(r.at - origin);
            out.emplace_back(r.line.size() > 16 ? "<image>" : r.line, ms.count());
        }
        return out;
    }

    platform::VirtualClock clock;
    sim::ImageScanner scanner;
    brindle::test::SimulatedPorts ports{clock, scanner};
    brindle::RecordingInteraction ui;
    brindle::CommandLists lists;
};

// Every group selected, the editing rules on, and the scanner told to go to
// 115200 bit/s, 7 data bits, odd parity, 2 stop bits. Values stay in the
// ranges the image carries.
DocumentData imageDocument(int model) {
    DocumentData doc = everyGroupDocument(model);
    doc.dataRules.dataRulesEnable = 1;
    for (brindle::DataRuleRow& rule : doc.dataRules.rows)
        rule = {brindle::kRuleOff, 0, 0};
    doc.dataRules.rows[0] = {3, 12, 0xFF};
    doc.dataRules.rows[4] = {1, 5, 40};
    return doc;
}

// The scanner's dump bytes 0-719 with every line of the lists applied in
// the road's order.
std::string linesApplied(int model, const brindle::CommandLists& lists) {
    ParamImage image = startImage(model);
    const bool with2D = model == 16 || model >= 18;
    for (const brindle::CommandList* list :
         {&lists.InterfaceCommandList, &lists.GeneralCommandList, &lists.SymbologyCommandList,
          with2D ? &lists.Barcode2DCommandList : nullptr, &lists.Rs232CommandList}) {
        if (list == nullptr)
            continue;
        for (const std::string_view line : brindle::commandLines(list->text()))
            brindle::ApplyCommandLineToImage(line, image);
    }
    return std::string(image.begin(), image.begin() + brindle::kParamImageSerialSize);
}

std::string rebuilt(int model, const DocumentData& doc) {
    ParamImage image = startImage(model);
    brindle::BuildParamImage(doc, image);
    return std::string(image.begin(), image.begin() + brindle::kParamImageSerialSize);
}

// A document with a few lines, for the failure cases.
DocumentData smallDocument(int model) {
    DocumentData doc = baseDocument(model);
    select(doc, '5');
    word(doc, RecordId::Indication, "beepLoudness") = 6;
    return doc;
}

}  // namespace

TEST(ParamImageExport, EveryGroupOfModels13_15_20_23) {
    for (const int model : {13, 15, 20, 23}) {
        SCOPED_TRACE("model " + std::to_string(model));
        ImageBench bench(model);
        DocumentData doc = imageDocument(model);
        EXPECT_EQ(bench.exportDocument(doc), ExportOutcome::Completed);
        EXPECT_EQ(bench.ui.messages(), std::vector<Event>{kCompleteBox});
        EXPECT_FALSE(bench.ports.library.isOpen());

        const auto blocks = bench.scanner.imageBlocks();
        ASSERT_EQ(blocks.size(), 1u);
        const bool fromDocument = model == 15 || model == 20;
        EXPECT_EQ(blocks[0], fromDocument ? rebuilt(model, doc) : linesApplied(model, bench.lists));
        // The bytes that never travel stay the scanner's own.
        const auto image = bench.scanner.image();
        EXPECT_EQ(image[720], 0xD0);
        EXPECT_EQ(image[839], static_cast<std::uint8_t>(0xD0 + 119));

        // The scanner went to its new line, and the road followed it.
        const platform::SerialSettings after{115200, 7, platform::Parity::Odd,
                                             platform::StopBits::Two};
        EXPECT_EQ(bench.scanner.lineSettings(), after);

        // Query waits of 2000 ms, 500 ms before ">#RP", one 200 ms try for
        // each "OK".
        using Arrival = std::pair<std::string, std::int64_t>;
        EXPECT_EQ(
            bench.arrivals(),
            (std::vector<Arrival>{{">!VR", 0}, {">!DP", 2000}, {">#RP", 4500}, {"<image>", 4700}}));
        EXPECT_EQ(bench.elapsedMs(), 4900);
        EXPECT_EQ(progressOf(bench.ui), fromDocument ? (std::vector<int>{5, 10, 30, 99, 100})
                                                     : (std::vector<int>{5, 10, 20, 30, 99, 100}));
    }
}

// The figures of a full export of model 23.
TEST(ParamImageExport, DurationOfModel23At9600And115200) {
    struct Case {
        std::uint32_t rate;
        std::int32_t baudCode;
        std::int64_t rp;
        std::int64_t total;
    };
    for (const Case c : {Case{9600, 7, 4500, 4900}, Case{115200, 13, 832 + 832 + 41, 2105}}) {
        ImageBench bench(23, c.rate);
        DocumentData doc = imageDocument(23);
        doc.serialPortSettings.baudCode = c.baudCode;
        EXPECT_EQ(bench.exportDocument(doc), ExportOutcome::Completed);
        const auto arrivals = bench.arrivals();
        ASSERT_EQ(arrivals.size(), 4u);
        EXPECT_EQ(arrivals[2].second, c.rp);
        EXPECT_EQ(bench.elapsedMs(), c.total);
        std::printf("full export of model 23 at %u bit/s: %lld ms of virtual time\n", c.rate,
                    static_cast<long long>(bench.elapsedMs()));
    }
}

TEST(ParamImageExport, VersionReplies) {
    struct Case {
        int model;
        std::string version;
        bool passes;
    };
    const std::string pad16 = "0123456789ABCDEF";
    const Case cases[] = {
        {23, "OK\rFW1 /Halvern\r", false},                   // 16 bytes
        {23, "OK\rFW12 /Halvern\r", true},                   // 17 bytes
        {23, "OK\rFW 1 /Halvern" + pad16 + "XY\r", true},    // 35 bytes
        {23, "OK\rFW 1 /Halvern" + pad16 + "XYZ\r", false},  // 36 bytes
        {13, "OK\rFW 2.15 /FalquinB\r", true},
        {13, "OK\rFW 2.15 /HessalyB\r", true},
        {13, "HessalyB  2.15 ABCD\r", false},  // the code inside the first 8 bytes
        {15, "OK\rFW 2.15 /Voskar\r", false},  // "Voskar " needs its blank
        {15, "OK\rFW 2.15 /Kasprel\r", false},
        {26, "OK\rFW 2.15 /Anything\r", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version + " of " + std::to_string(c.version.size()) + " bytes");
        ImageBench bench(c.model);
        bench.scanner.setVersion(c.version);
        DocumentData doc = smallDocument(c.model);
        EXPECT_EQ(bench.exportDocument(doc),
                  c.passes ? ExportOutcome::Completed : ExportOutcome::Failed);
        EXPECT_EQ(bench.ui.messages(), std::vector<Event>{c.passes ? kCompleteBox : kNotReady});
        EXPECT_FALSE(bench.ports.library.isOpen());
    }
}

TEST(ParamImageExport, FailuresSayDeviceNotReady) {
    struct Case {
        const char* name;
        int model;
        std::vector<Fault> faults;
        std::int64_t elapsedMs;
    };
    const Case cases[] = {
        {"silent version query", 13, {Fault{"!VR"}}, 2000},
        {"refused version query", 13, {Fault{"!VR", Answer::Refuse}}, 2000},
        {"version arriving after the wait", 13, {Fault{"!VR", Answer::Ok, 2500ms}}, 2000},
        {"garbled version", 21, {Fault{"!VR", Answer::Garbled}}, 2000},
        {"silent dump", 21, {Fault{"!DP"}}, 4000},
        {"dump of 738 bytes", 21, {Fault{"!DP", Answer::Short, std::nullopt, -1, 738}}, 4000},
        {"garbled dump", 21, {Fault{"!DP", Answer::Garbled}}, 4000},
        {"image refused",
         21,
         {Fault{std::string(sim::ImageScanner::kImageBlock), Answer::Refuse}},
         4500 + 200 + 16000},
        {"image answered OK without 1",
         21,
         {Fault{std::string(sim::ImageScanner::kImageBlock), Answer::Short, std::nullopt, -1, 2}},
         4500 + 200 + 200},
        {"image unanswered",
         23,
         {Fault{std::string(sim::ImageScanner::kImageBlock)}},
         4500 + 200 + 16000},
        // Model 15 waits three times for the "OK" of ">#RP", then gives up.
        {"model 15 write never confirmed", 15, {Fault{"#RP", Answer::Ok, 60s}}, 4500 + 3 * 16000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBench bench(c.model);
        for (const Fault& f : c.faults)
            bench.scanner.addFault(f);
        DocumentData doc = smallDocument(c.model);
        EXPECT_EQ(bench.exportDocument(doc), ExportOutcome::Failed);
        EXPECT_EQ(bench.ui.messages(), std::vector<Event>{kNotReady});
        EXPECT_FALSE(bench.ports.library.isOpen());
        EXPECT_EQ(bench.elapsedMs(), c.elapsedMs);
    }
}

TEST(ParamImageExport, LateOrShortButSufficientAnswersGoOn) {
    {
        // A dump of exactly 739 bytes (no trailer) is enough.
        ImageBench bench(21);
        bench.scanner.addFault({"!DP", Answer::Short, std::nullopt, -1, 739});
        DocumentData doc = smallDocument(21);
        EXPECT_EQ(bench.exportDocument(doc), ExportOutcome::Completed);
    }
    {
        // The other models send the image after one 200 ms try whether
        // ">#RP" was confirmed or not. The scanner takes the command and the
        // image that follows, but its "OK" comes too late.
        ImageBench bench(23);
        bench.scanner.addFault({"#RP", Answer::Ok, 30s});
        DocumentData doc = smallDocument(23);
        EXPECT_EQ(bench.exportDocument(doc), ExportOutcome::Completed);
        EXPECT_EQ(bench.elapsedMs(), 4500 + 200 + 200);
    }
    {
        // Model 15 goes on when its second wait sees the "OK".
        ImageBench bench(15);
        bench.scanner.addFault({"#RP", Answer::Ok, 20s});
        DocumentData doc = smallDocument(15);
        EXPECT_EQ(bench.exportDocument(doc), ExportOutcome::Completed);
        EXPECT_EQ(bench.elapsedMs(), 4500 + 16000 + 4000 + 200);
    }
}

// After ">#RP" the models that need not confirm it get the image one
// 200 ms try later, confirmed or not, at every rate; model 15 waits for its
// "OK" (up to three waits of 768,000 / rate tries) and fails without it.
TEST(ParamImageExport, ImageFollowsTheAnnouncementByModel) {
    struct Case {
        int model;
        std::uint32_t rate;
        bool confirms;
        std::int64_t imageAfter;  // ms from ">#RP" to the image; -1: none goes out
        std::int64_t endAfter;    // ms from ">#RP" to the road's end
    };
    std::vector<Case> cases;
    for (const std::uint32_t rate : {9600u, 115200u}) {
        for (const int model : {13, 14, 20}) {
            cases.push_back({model, rate, true, 200, 400});
            cases.push_back({model, rate, false, 200, 400});
        }
        cases.push_back({15, rate, true, 200, 400});
        // Three waits of 80 tries at 9600 bit/s, of 6 tries at 115200.
        cases.push_back({15, rate, false, -1, 3 * (768'000 / rate) * 200});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE("model " + std::to_string(c.model) + " at " + std::to_string(c.rate) +
                     (c.confirms ? ", confirmed" : ", not confirmed"));
        ImageBench bench(c.model, c.rate);
        // A scanner that does not confirm still takes the image.
        if (!c.confirms)
            bench.scanner.addFault({"#RP", Answer::Ok, 1h});
        DocumentData doc = smallDocument(c.model);
        doc.serialPortSettings.baudCode = c.rate == 9600 ? 7 : 13;
        EXPECT_EQ(bench.exportDocument(doc),
                  c.imageAfter < 0 ? ExportOutcome::Failed : ExportOutcome::Completed);

        const auto arrivals = bench.arrivals();
        ASSERT_GE(arrivals.size(), 3u);
        ASSERT_EQ(arrivals[2].first, ">#RP");
        const std::int64_t rp = arrivals[2].second;
        EXPECT_EQ(rp, c.rate == 9600 ? 4500 : 832 + 832 + 41);
        if (c.imageAfter < 0) {
            EXPECT_EQ(arrivals.size(), 3u);
            EXPECT_TRUE(bench.scanner.imageBlocks().empty());
            EXPECT_EQ(bench.ui.messages(), std::vector<Event>{kNotReady});
        } else {
            ASSERT_EQ(arrivals.size(), 4u);
            EXPECT_EQ(arrivals[3],
                      (std::pair<std::string, std::int64_t>{"<image>", rp + c.imageAfter}));
            EXPECT_EQ(bench.scanner.imageBlocks().size(), 1u);
            EXPECT_EQ(bench.ui.messages(), std::vector<Event>{kCompleteBox});
        }
        EXPECT_EQ(bench.elapsedMs(), rp + c.endAfter);
    }
}

TEST(ParamImageExport, OkOnlyCountsInTheHeader) {
    // A dump whose header lacks "OK" but whose image holds it is refused.
    brindle::test::ScriptedDevice device([](std::string_view bytes, sim::Line& line) {
        if (bytes == ">!VR\r")
            line.send(sim::ImageScanner::versionText(21), 10ms);
        if (bytes == ">!DP\r") {
            std::string dump = "NG\r" + std::string(736, '\0') + "\xAA\x55\xAA\x55";
            dump.replace(3 + 112, 2, "OK");
            line.send(dump, 10ms);
        }
    });
    platform::VirtualClock clock;
    brindle::test::SimulatedPorts ports(clock, device);
    brindle::RecordingInteraction ui;
    brindle::CommandLists lists;
    DocumentData doc = smallDocument(21);
    brindle::BuildCommandLists(doc, lists);
    ExportSession session({ports.library, clock, ui, lists, brindle::exportTexts(), {}}, &doc,
                          "Scanner", 21);
    EXPECT_EQ(session.OnExport(), ExportOutcome::Failed);
    EXPECT_EQ(ui.messages(), std::vector<Event>{kNotReady});
    EXPECT_EQ(device.writes, (std::vector<std::string>{">!VR\r", ">!DP\r"}));

    // Models 20, 23 and 24 carry "OK" within their 15 header bytes.
    EXPECT_EQ(brindle::dumpHeaderLength(20), 15u);
    EXPECT_EQ(brindle::dumpHeaderLength(21), 3u);
    EXPECT_EQ(sim::ImageScanner::dumpHeader(24).size(), 15u);
}

TEST(ParamImageExport, FailedWriteAndNothingToSend) {
    {
        platform::VirtualClock clock;
        sim::ImageScanner scanner(13, startImage(13));
        brindle::test::SimulatedPorts ports(clock, scanner, platform::SerialAccess::ReadOnly);
        brindle::RecordingInteraction ui;
        brindle::CommandLists lists;
        DocumentData doc = smallDocument(13);
        brindle::BuildCommandLists(doc, lists);
        ExportSession session({ports.library, clock, ui, lists, brindle::exportTexts(), {}},
                              &doc.serialPortSettings, 13, "Scanner");
        EXPECT_EQ(session.OnExport(), ExportOutcome::Failed);
        EXPECT_EQ(ui.messages(), std::vector<Event>{kNotReady});
        EXPECT_EQ(clock.elapsed(), 0ms);
    }
    {
        // Models 15 and 20 rebuild the image, but an empty set of lists
        // still has nothing to send.
        ImageBench bench(20);
        DocumentData doc = baseDocument(20);
        EXPECT_EQ(bench.exportDocument(doc), ExportOutcome::Completed);
        EXPECT_EQ(bench.ui.messages(),
                  std::vector<Event>{errorBox("No command to send.", "Data Export")});
        EXPECT_TRUE(bench.scanner.history().empty());
    }
}

TEST(ParamImageExport, PortFollowsBaudIndexes8And9) {
    for (const int index : {8, 9}) {
        ImageBench bench(22);
        DocumentData doc = smallDocument(22);
        select(doc, '3');
        setScannerLine(doc, 0, index, 0, 0, 0);
        EXPECT_EQ(bench.exportDocument(doc), ExportOutcome::Completed);
        EXPECT_EQ(bench.scanner.lineSettings().baudRate, index == 8 ? 57600u : 115200u);
        EXPECT_EQ(bench.ports.library.openSettings(), std::nullopt);  // closed at the end
    }
}

// The whole road in real time over a pseudo-terminal through the termios
// layer: model 23 at 115200 bit/s, and the RS-232 row moves the scanner to
// 57600.
TEST(ParamImageExportOnPty, Model23At115200) {
    sim::ImageScanner::Options options;
    options.line.baudRate = 115200;
    options.checkFraming = false;
    options.clock = &platform::steadyClock();
    sim::ImageScanner scanner(23, startImage(23), options);
    sim::PtyRunner runner(scanner);

    brindle::test::PtyPorts ports(runner.path());
    brindle::SerialPortLibrary& library = ports.library;
    brindle::RecordingInteraction ui;
    brindle::CommandLists lists;
    DocumentData doc = smallDocument(23);
    select(doc, '3');
    select(doc, 'B');
    setScannerLine(doc, 0, 8, 0, 0, 0);
    doc.serialPortSettings.baudCode = 13;
    brindle::BuildCommandLists(doc, lists);

    ExportSession session({library, platform::steadyClock(), ui, lists, brindle::exportTexts(), {}},
                          &doc, "Scanner", 23);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(session.OnExport(), ExportOutcome::Completed);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 2 * 832ms + 41ms + 2 * 200ms);
    EXPECT_EQ(ui.messages(), std::vector<Event>{kCompleteBox});
    const auto blocks = scanner.imageBlocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0], linesApplied(23, lists));
    EXPECT_EQ(scanner.lineSettings().baudRate, 57600u);
}
