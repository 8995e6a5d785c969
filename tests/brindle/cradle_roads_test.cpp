// The Lumivo and Zentro cradle roads and the Moltena roads, both ways,
// against the simulated cradle: on virtual time with the exact bytes and
// waits, every failure with its message, and once in real time over a
// pseudo-terminal.

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>

#include "app/model_defaults.h"
#include "app/settings_file.h"
#include "export_test_support.h"
#include "link/cradle_road.h"
#include "link/export_session.h"
#include "link/import_session.h"
#include "link/ssi_packets.h"
#include "link/ssi_serial.h"
#include "sim/cradle_scanner.h"
#include "sim/in_process_port.h"
#include "sim/pty_runner.h"

using namespace std::chrono_literals;
using brindle::DocumentData;
using brindle::ExportOutcome;
using brindle::ExportSession;
using brindle::ImportOutcome;
using brindle::ImportSession;
using brindle::MessageIcon;
using brindle::test::errorBox;
using brindle::test::Event;
using brindle::test::kCompleteBox;
using Kind = brindle::RecordingInteraction::Kind;
using Answer = sim::SerialScanner::Answer;
using Fault = sim::SerialScanner::Fault;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The box that most failures show, on the export road as well as the import one. Its title is
// "Data Import" on both, as the failure cases below expect.
const Event kNotReady = errorBox("Device not ready.", "Data Import");
// The import's closing message: a plain box with no icon, which the round-trip tests compare by
// its text or as a whole event.
const Event kImportCompleteBox{Kind::Message, "Data import complete!!!", "Fennick",
                               MessageIcon::None, 0};

// Packets as strings, so that they compare directly with the lines the cradle records and print
// readably when an expectation fails.
std::string text(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

// A block of `size` bytes counting from `start`.
Bytes pattern(std::size_t size, int start) {
    // Each byte is start + 7·i, cut to 8 bits. For start 3: 3, 10, 17, …; at i = 40, 3 + 280 = 283
    // becomes 27. Different starts keep one block from matching another.
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(start + 7 * static_cast<int>(i));
    return bytes;
}

// A document of the model with blocks of its own, on COM1 at 9600 8N1.
DocumentData cradleDocument(int model) {
    // Model 25 carries only the 538-byte Moltena image and returns early. Models 17 and 19 carry
    // the 141-byte SSI block plus a model block: 226 bytes for 17 and 214 for any other model.
    // Starts 3, 5, 11 and 13 differ from the cradle's own block, which starts at 200.
    DocumentData doc = brindle::test::modelDocument(model);
    doc.serialPortSettings = {0, 7, 1, 0, 0, 0};
    if (model == 25) {
        const Bytes b = pattern(538, 3);
        std::copy(b.begin(), b.end(), doc.moltenaImageBlock->begin());
        return doc;
    }
    const Bytes ssi = pattern(141, 5);
    std::copy(ssi.begin(), ssi.end(), doc.ssiValueBlock->begin());
    if (model == 17) {
        const Bytes b = pattern(226, 11);
        std::copy(b.begin(), b.end(), doc.lumivoModelBlock->begin());
    } else {
        const Bytes b = pattern(214, 13);
        std::copy(b.begin(), b.end(), doc.zentroModelBlock->begin());
    }
    return doc;
}

// A copy of the document's model block, as a vector to compare with what the cradle holds.
Bytes modelBlockOf(const DocumentData& doc) {
    const auto block = brindle::documentModelBlock(doc);
    return {block.begin(), block.end()};
}

// The SSI value block as the cradle holds it.
Bytes heldSsiBlock(const sim::CradleScanner& cradle) {
    // Reads the parameters in the block's own order: list A, list B, then only the first
    // kSsiWideInBlock wide parameters. This is the layout that holdSsiBlock writes and ssiSends
    // cuts.
    Bytes block;
    for (const std::uint8_t n : brindle::SsiParamsA)
        block.push_back(cradle.parameter(n));
    for (const std::uint8_t n : brindle::SsiParamsB)
        block.push_back(cradle.parameter(n));
    for (std::size_t i = 0; i < brindle::kSsiWideInBlock; ++i)
        block.push_back(cradle.parameter(brindle::SsiParamsWide[i]));
    return block;
}

// The block's bytes 0–69 go to list A, 70–94 to list B, and the wide parameters from 95 on. A
// 141-byte block thus sets 46 wide parameters.
void holdSsiBlock(sim::CradleScanner& cradle, const Bytes& block) {
    for (std::size_t i = 0; i < 70; ++i)
        cradle.setParameter(brindle::SsiParamsA[i], block[i]);
    for (std::size_t i = 0; i < 25; ++i)
        cradle.setParameter(brindle::SsiParamsB[i], block[70 + i]);
    for (std::size_t i = 0; i < brindle::kSsiWideInBlock; ++i)
        cradle.setParameter(brindle::SsiParamsWide[i], block[95 + i]);
}

// Options with only the line's rate and the clock set; every other option keeps its default.
sim::CradleScanner::Options cradleAt(std::uint32_t rate, const platform::Clock* clock) {
    sim::CradleScanner::Options options;
    options.line.baudRate = rate;
    options.clock = clock;
    return options;
}

// One simulated cradle with its ports, UI recorder and command lists on a shared virtual clock.
// The cradle starts with a block of its own (pattern start 200), so the held block shows whether
// an export replaced it.
struct CradleBench {
    explicit CradleBench(int model, std::uint32_t rate = 9600)
        : cradle(model, pattern(sim::CradleScanner::blockSize(model), 200),
                 cradleAt(rate, &clock)) {}

    // A new session per call. The document is taken by pointer because a completed export may
    // rewrite its serial record, as TheSerialRecordFollowsTheLineOfAConfirmedBlock shows.
    ExportOutcome exportDocument(DocumentData& doc) {
        ExportSession session({ports.library, clock, ui, lists, brindle::exportTexts(), {}}, &doc,
                              "Scanner", doc.modelIndex);
        return session.OnExport();
    }

    // The session's imported document is kept in `imported` so a test can inspect it after the
    // session is gone. It is overwritten on every call, failed imports included.
    brindle::ImportResult importInto(const DocumentData& doc) {
        ImportSession session({ports.library, clock, ui, brindle::importTexts(), {}, {}}, doc,
                              "Scanner");
        const brindle::ImportResult result = session.OnImport();
        imported = session.imported();
        return result;
    }

    // Virtual milliseconds since the bench was built: the sum of all waits, with no real sleeping.
    std::int64_t elapsedMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.elapsed()).count();
    }

    // What the cradle took, each with its arrival in ms of virtual time.
    std::vector<std::pair<std::int64_t, std::string>> received() const {
        std::vector<std::pair<std::int64_t, std::string>> got;
        // now − elapsed is the clock's starting point, so each arrival is counted from the bench's
        // creation. This matches elapsedMs and the millisecond timelines in the tests.
        const auto origin = clock.now() - clock.elapsed();
        for (const auto& r : cradle.history()) {
            got.emplace_back(
                std::chrono::duration_cast<std::chrono::milliseconds>(r.at - origin).count(),
                r.line);
        }
        return got;
    }

    // The lines without their times, for tests that check only what was sent and in what order.
    std::vector<std::string> receivedLines() const {
        std::vector<std::string> lines;
        for (const auto& [at, line] : received())
            lines.push_back(line);
        return lines;
    }

    // Declared first, so it exists before the cradle's constructor takes its address; ports then
    // takes both clock and cradle, in member order.
    platform::VirtualClock clock;
    sim::CradleScanner cradle;
    brindle::test::SimulatedPorts ports{clock, cradle};
    brindle::RecordingInteraction ui;
    brindle::CommandLists lists;
    DocumentData imported;
};

// Only for documents that carry an SSI block, as cradleDocument gives models 17 and 19.
std::span<const std::uint8_t> ssiOf(const DocumentData& doc) {
    return *doc.ssiValueBlock;
}

// The three SSI packets of a block, as sent.
std::vector<std::string> ssiSends(std::span<const std::uint8_t> block) {
    // Cuts the block 70 / 25 / 46, as holdSsiBlock does. The wide packet names only the first 46
    // wide parameters, not the whole list.
    return {
        text(brindle::BuildSsiParamSend(brindle::SsiParamsA, block.first(70))),
        text(brindle::BuildSsiParamSend(brindle::SsiParamsB, block.subspan(70, 25))),
        text(brindle::BuildSsiParamSendWide(std::span(brindle::SsiParamsWide).first(46),
                                            block.subspan(95, 46))),
    };
}

// Unlike the sends, the wide request asks for the whole SsiParamsWide list.
std::vector<std::string> ssiRequests() {
    return {text(brindle::BuildSsiParamRequest(brindle::SsiParamsA)),
            text(brindle::BuildSsiParamRequest(brindle::SsiParamsB)),
            text(brindle::BuildSsiParamRequestWide(brindle::SsiParamsWide))};
}

// A port on a line that carries the host's bytes at its rate (10 bits a
// byte): they reach the device when their last bit is through, and drain()
// waits until then. The in-process port alone delivers them at once.
class SlowLinePort final : public platform::SerialPort {
public:
    SlowLinePort(platform::VirtualClock& clock, std::unique_ptr<platform::SerialPort> inner)
        : clock_(clock), inner_(std::move(inner)) {}

    const std::string& path() const override { return inner_->path(); }
    platform::SerialAccess access() const override { return inner_->access(); }
    platform::SerialSettings settings() const override { return inner_->settings(); }
    void configure(const platform::SerialSettings& s) override { inner_->configure(s); }
    std::size_t read(std::span<std::uint8_t> buffer) override { return inner_->read(buffer); }
    std::size_t bytesAvailable() override { return inner_->bytesAvailable(); }
    platform::WaitResult waitReadable(platform::Clock::Duration timeout) override {
        return inner_->waitReadable(timeout);
    }
    void cancelWait() override { inner_->cancelWait(); }
    // Line time is bytes × 10 bits at the baud rate. 538 bytes at 9600 give 538 × 10,000,000 /
    // 9600 = 560,416 µs, about 560 ms. busyUntil_ starts from the later of now and the previous
    // end, so back-to-back writes queue rather than overlap. The bytes are copied into the task,
    // since the caller's span need not live until delivery; the timeout argument is not used.
    void writeAll(std::span<const std::uint8_t> bytes, platform::Clock::Duration) override {
        const auto lineTime = std::chrono::microseconds(static_cast<std::int64_t>(bytes.size()) *
                                                        10'000'000 / settings().baudRate);
        busyUntil_ = std::max(busyUntil_, clock_.now()) + lineTime;
        clock_.schedule(busyUntil_ - clock_.now(),
                        [inner = inner_, sent = Bytes(bytes.begin(), bytes.end())] {
                            inner->writeAll(std::span<const std::uint8_t>(sent), 1s);
                        });
    }
    // Sleeps the virtual clock until the last queued byte is delivered. Without this, a drain
    // would return at once and the caller's answer wait would start too early.
    void drain(platform::Clock::Duration) override {
        if (busyUntil_ > clock_.now())
            clock_.sleep(busyUntil_ - clock_.now());
    }
    void flush(platform::FlushDirection d) override { inner_->flush(d); }
    void clearBreak() override {}
    // The slow line reports no modem lines and refuses DTR and RTS.
    std::optional<platform::ModemLines> modemLines() override { return std::nullopt; }
    bool setDtr(bool) override { return false; }
    bool setRts(bool) override { return false; }

private:
    platform::VirtualClock& clock_;
    // Shared, so each scheduled delivery keeps the inner port alive and writes through it when its
    // time comes.
    std::shared_ptr<platform::SerialPort> inner_;
    platform::Clock::TimePoint busyUntil_{};
};

// Appends the byte that brings the 8-bit sum to zero. A sum of 0x1234 has low byte 0x34, so the
// check byte is 0x100 − 0x34 = 0xCC, and 0x34 + 0xCC = 0x100. A low byte of 0 gives 0x100 & 0xFF =
// 0.
std::string withCheckByte(const Bytes& block) {
    const unsigned sum = std::accumulate(block.begin(), block.end(), 0u);
    return text(block) + static_cast<char>((0x100 - (sum & 0xFF)) & 0xFF);
}

}  // namespace

// ---- export ----

TEST(CradleExport, LumivoAndZentroAt9600) {
    for (const int model : {17, 19}) {
        SCOPED_TRACE("model " + std::to_string(model));
        CradleBench bench(model);
        DocumentData doc = cradleDocument(model);
        const DocumentData before = doc;
        EXPECT_EQ(bench.exportDocument(doc), ExportOutcome::Completed);
        EXPECT_EQ(bench.ui.messages(), std::vector<Event>{kCompleteBox});
        EXPECT_FALSE(bench.ports.library.isOpen());
        // The export opens the port twice, and the port is closed again by the end.
        EXPECT_EQ(bench.ports.opens, 2);
        // A clean export at the document's own line leaves the document exactly as it was.
        EXPECT_EQ(doc, before);

        const auto sends = ssiSends(ssiOf(doc));
        // Zentro pauses 1500 ms before ">#RP2" and waits 300 ms less after it.
        const std::int64_t pause = model == 19 ? 1500 : 0;
        const std::int64_t blockWait = model == 19 ? 500 : 800;
        // Pass-through on, the three SSI packets 1000 ms apart, pass-through off, then the block
        // command and the block followed by its check byte.
        const std::vector<std::pair<std::int64_t, std::string>> expected = {
            {0, ">#RP1"},
            {1300, sends[0]},
            {2300, sends[1]},
            {3300, sends[2]},
            {5600, ">!DP0"},
            {8400 + pause, ">#RP2"},
            {8400 + pause + blockWait, withCheckByte(modelBlockOf(doc))},
        };
        EXPECT_EQ(bench.received(), expected);
        // Zentro runs 1500 − 300 = 1200 ms longer: 10000 + 1200 = 11200.
        EXPECT_EQ(bench.elapsedMs(), model == 19 ? 11200 : 10000);

        EXPECT_EQ(heldSsiBlock(bench.cradle), Bytes(ssiOf(doc).begin(), ssiOf(doc).end()));
        EXPECT_EQ(bench.cradle.block(), modelBlockOf(doc));
        // The cradle is out of pass-through when the export ends.
        EXPECT_FALSE(bench.cradle.passThrough());
    }
}

TEST(CradleExport, MoltenaAt9600) {
    CradleBench bench(25);
    DocumentData doc = cradleDocument(25);
    EXPECT_EQ(bench.exportDocument(doc), ExportOutcome::Completed);
    EXPECT_EQ(bench.ui.messages(), std::vector<Event>{kCompleteBox});
    const std::vector<std::pair<std::int64_t, std::string>> expected = {
        {0, ">#RP1"}, {200, text(modelBlockOf(doc))}};
    EXPECT_EQ(bench.received(), expected);
    // The block goes at 200 ms and the export ends 200 ms later, at 400.
    EXPECT_EQ(bench.elapsedMs(), 400);
    EXPECT_EQ(bench.cradle.block(), modelBlockOf(doc));
    EXPECT_FALSE(bench.ports.library.isOpen());
}

TEST(CradleExport, RefusedPacketIsSentAgainAfter1500ms) {
    CradleBench bench(17);
    bench.cradle.addFault(Fault("ssi send 0A", Answer::Refuse, std::nullopt, 1));
    DocumentData doc = cradleDocument(17);
    EXPECT_EQ(bench.exportDocument(doc), ExportOutcome::Completed);
    const auto got = bench.received();
    ASSERT_GE(got.size(), 4u);
    const auto sends = ssiSends(ssiOf(doc));
    // Sent at 1300, refused at the read 500 ms later, sent again 1500 ms on.
    EXPECT_EQ(got[1], std::make_pair(std::int64_t{1300}, sends[0]));
    EXPECT_EQ(got[2], std::make_pair(std::int64_t{3300}, sends[0]));
    EXPECT_EQ(got[3], std::make_pair(std::int64_t{4300}, sends[1]));
    // The retry moves everything after it by 2000 ms: packet B goes at 4300 instead of 2300, and
    // the total is 10000 + 2000 = 12000.
    EXPECT_EQ(bench.elapsedMs(), 12000);
    EXPECT_EQ(heldSsiBlock(bench.cradle), Bytes(ssiOf(doc).begin(), ssiOf(doc).end()));
}

TEST(CradleExport, AcknowledgementWithABadChecksumCounts) {
    CradleBench bench(19);
    // Every SSI acknowledgement arrives garbled, yet the export completes.
    bench.cradle.addFault(Fault("ssi send", Answer::Garbled));
    DocumentData doc = cradleDocument(19);
    EXPECT_EQ(bench.exportDocument(doc), ExportOutcome::Completed);
    // The same 11200 ms as a clean Zentro run, so garbled acknowledgements cost no retries.
    EXPECT_EQ(bench.elapsedMs(), 11200);
}

TEST(CradleExport, Failures) {
    struct Case {
        std::string name;
        int model;
        std::vector<Fault> faults;
        Event shown;
        std::vector<std::string> lastLines;  // what the cradle took last
    };
    const Event packageError = errorBox("Package Error!", "Data Import");
    const Event errorMessage = errorBox("Error Message", "Data Import");
    const std::vector<Case> cases = {
        {"pass-through refused",
         17,
         {Fault("#RP1", Answer::Refuse)},
         kNotReady,
         {">#RP1", ">!DP0"}},
        {"pass-through unanswered", 19, {Fault("#RP1")}, kNotReady, {">#RP1", ">!DP0"}},
        {"packet B never acknowledged", 17, {Fault("ssi send 2D")}, packageError, {}},
        {"packets refused", 19, {Fault("ssi", Answer::Refuse)}, packageError, {}},
        {"pass-through off unanswered", 17, {Fault("!DP0")}, kNotReady, {">!DP0"}},
        {"block command refused", 19, {Fault("#RP2", Answer::Refuse)}, kNotReady, {">#RP2"}},
        {"block refused", 17, {Fault("block", Answer::Refuse)}, kNotReady, {}},
        {"block unanswered", 19, {Fault("block")}, kNotReady, {}},
        {"Moltena refuses #RP1",
         25,
         {Fault("#RP1", Answer::Refuse)},
         kNotReady,
         {">#RP1", ">!DP0"}},
        {"Moltena block unanswered", 25, {Fault("block")}, kNotReady, {}},
        {"Moltena block refused", 25, {Fault("block", Answer::Refuse)}, errorMessage, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CradleBench bench(c.model);
        for (const Fault& f : c.faults)
            bench.cradle.addFault(f);
        DocumentData doc = cradleDocument(c.model);
        const Bytes heldBefore = bench.cradle.block();
        EXPECT_EQ(bench.exportDocument(doc), ExportOutcome::Failed);
        EXPECT_EQ(bench.ui.messages(), std::vector<Event>{c.shown});
        EXPECT_FALSE(bench.ports.library.isOpen());
        const auto lines = bench.receivedLines();
        ASSERT_GE(lines.size(), c.lastLines.size());
        // Only the tail is compared: after a refused or unanswered ">#RP1" the export still sends
        // ">!DP0". An empty lastLines checks nothing here.
        EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(c.lastLines.size()),
                                           lines.end()),
                  c.lastLines);
        // In the package-error cases the last line sent is the packet that went unacknowledged,
        // and that packet appears five times in all.
        if (c.shown == packageError) {
            // Five tries of the packet that was not acknowledged.
            const std::string unacknowledged = lines.back();
            EXPECT_EQ(std::count(lines.begin(), lines.end(), unacknowledged), 5);
        }
        // A refused ">#RP1" on the Moltena stops the road before the block, so the cradle keeps
        // its starting block.
        if (c.name.find("refuses #RP1") != std::string::npos) {
            EXPECT_EQ(bench.cradle.block(), heldBefore);  // the block was never sent
        }
    }
}

TEST(CradleExport, PortThatDoesNotOpenFailsAtOnce) {
    for (const int model : {17, 25}) {
        CradleBench bench(model);
        DocumentData doc = cradleDocument(model);
        // The failure comes before any wait or byte: no virtual time passes and the cradle takes
        // nothing.
        doc.serialPortSettings.portIndex = 1;  // names no device
        EXPECT_EQ(bench.exportDocument(doc), ExportOutcome::Failed);
        EXPECT_EQ(bench.ui.messages(), std::vector<Event>{kNotReady});
        EXPECT_EQ(bench.elapsedMs(), 0);
        EXPECT_TRUE(bench.cradle.history().empty());
    }
}

// The block's RS-232 bytes move the scanner's line once it has taken the
// block: the serial record follows, so that the import right after reaches
// the scanner there (it hears nothing at another speed or framing); a
// block the scanner did not confirm leaves the record as it was.
TEST(CradleExport, TheSerialRecordFollowsTheLineOfAConfirmedBlock) {
    struct Case {
        const char* name;
        int model;
        int flow, baudIndex, frame;  // the block's bytes
        std::optional<Fault> fault;
        brindle::SerialPortSettings after;
    };
    const Case cases[] = {
        {"Lumivo to 19200 8E1", 17, 0, 6, 6, std::nullopt, {0, 9, 1, 1, 0, 0}},
        {"Zentro to 57600 7N2 Xon/Xoff", 19, 2, 8, 5, std::nullopt, {0, 12, 0, 0, 1, 2}},
        {"Moltena to 115200 7O1 RTS/CTS", 25, 1, 9, 1, std::nullopt, {0, 13, 0, 2, 0, 1}},
        {"Lumivo block refused", 17, 0, 6, 6, Fault("block", Answer::Refuse), {0, 7, 1, 0, 0, 0}},
        {"Moltena block not confirmed",
         25,
         0,
         6,
         8,
         Fault("block", Answer::Refuse),
         {0, 7, 1, 0, 0, 0}},
        // The record cannot know the line: it stays (the import is not tried).
        {"a frame code without a meaning", 19, 0, 6, 9, std::nullopt, {0, 7, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CradleBench bench(c.model);
        if (c.fault)
            bench.cradle.addFault(*c.fault);
        DocumentData doc = cradleDocument(c.model);
        // The line bytes sit at offset 218 in the Lumivo block and at 29 in the other two. Flow is
        // at flowAt, the baud index at flowAt + 2 and the frame code at flowAt + 3.
        const std::size_t flowAt = c.model == 17 ? 218 : 29;
        const std::span<std::uint8_t> block =
            c.model == 17   ? std::span<std::uint8_t>(*doc.lumivoModelBlock)
            : c.model == 19 ? std::span<std::uint8_t>(*doc.zentroModelBlock)
                            : std::span<std::uint8_t>(*doc.moltenaImageBlock);
        block[flowAt] = static_cast<std::uint8_t>(c.flow);
        block[flowAt + 2] = static_cast<std::uint8_t>(c.baudIndex);
        block[flowAt + 3] = static_cast<std::uint8_t>(c.frame);
        const ExportOutcome outcome = bench.exportDocument(doc);
        EXPECT_EQ(outcome, c.fault ? ExportOutcome::Failed : ExportOutcome::Completed);
        // A confirmed block moves the serial record to the block's line. A refused or unconfirmed
        // block, or a frame code with no meaning, leaves the starting record.
        EXPECT_EQ(doc.serialPortSettings, c.after);
        if (c.fault || c.frame > 8)
            continue;
        // Cleared, so that back() below is the import's own closing message.
        bench.ui.clear();
        DocumentData fresh = brindle::test::modelDocument(c.model);
        // A fresh document on the record the export left. The import can complete only if that
        // record matches the line the cradle moved to.
        fresh.serialPortSettings = doc.serialPortSettings;
        EXPECT_EQ(bench.importInto(fresh).outcome, ImportOutcome::Completed);
        EXPECT_EQ(bench.ui.messages().back().text, kImportCompleteBox.text);
        EXPECT_EQ(modelBlockOf(bench.imported), modelBlockOf(doc));
    }
}

TEST(CradleExport, LineOfTheModelBlock) {
    using brindle::ScannerLineSettings;
    struct Case {
        int model;
        std::size_t flowAt;
        int flow, baudIndex, frame;
        std::optional<ScannerLineSettings> line;
    };
    const Case cases[] = {
        // frame codes 0-8: 7E1 7O1 7N1 7E2 7O2 7N2 8E1 8O1 8N1
        {17, 218, 0, 5, 0, ScannerLineSettings{7, 7, 1, 1, 0, 0}},
        {17, 218, 1, 9, 4, ScannerLineSettings{13, 7, 2, 2, 1, 0}},
        {19, 29, 2, 0, 8, ScannerLineSettings{2, 8, 0, 1, 0, 1}},
        {19, 29, 0, 4, 2, ScannerLineSettings{6, 7, 0, 1, 0, 0}},
        {25, 29, 0, 7, 7, ScannerLineSettings{10, 8, 2, 1, 0, 0}},
        {25, 29, 0, 7, 3, ScannerLineSettings{10, 7, 1, 2, 0, 0}},
        {25, 29, 0, 7, 9, std::nullopt},   // no such frame code
        {25, 29, 3, 7, 8, std::nullopt},   // ACK/NAK: the port has no such flow control
        {19, 29, 0, 10, 8, std::nullopt},  // no such baud index
        {18, 29, 0, 7, 8, std::nullopt},   // a model without a block
    };
    for (const Case& c : cases) {
        // Model 17 gets its own block size and every other case a 538-byte buffer, long enough to
        // read at offset 29.
        Bytes block(c.model == 17 ? 226 : 538, 0);
        block[c.flowAt] = static_cast<std::uint8_t>(c.flow);
        block[c.flowAt + 2] = static_cast<std::uint8_t>(c.baudIndex);
        block[c.flowAt + 3] = static_cast<std::uint8_t>(c.frame);
        EXPECT_EQ(brindle::lineOfModelBlock(c.model, block), c.line)
            << "model " << c.model << " flow " << c.flow << " baud " << c.baudIndex << " frame "
            << c.frame;
    }
    // At offset 29 the frame code is at 32, which a 32-byte block does not reach.
    EXPECT_EQ(brindle::lineOfModelBlock(25, Bytes(32, 0)), std::nullopt) << "too short";
}

// ---- import ----

TEST(CradleImport, LumivoAndZentroAt9600) {
    for (const int model : {17, 19}) {
        SCOPED_TRACE("model " + std::to_string(model));
        CradleBench bench(model);
        // The cradle holds SSI bytes starting at 90, not the document's 5, so the imported SSI
        // block shows it came from the cradle.
        const Bytes ssi = pattern(141, 90);
        holdSsiBlock(bench.cradle, ssi);
        const DocumentData doc = cradleDocument(model);
        const auto result = bench.importInto(doc);
        EXPECT_EQ(result.outcome, ImportOutcome::Completed);
        EXPECT_TRUE(result.wroteFields);
        EXPECT_EQ(bench.ui.messages(), std::vector<Event>{kImportCompleteBox});
        EXPECT_FALSE(bench.ports.library.isOpen());

        const auto requests = ssiRequests();
        const std::vector<std::pair<std::int64_t, std::string>> expected = {
            {0, ">!DP1"},        {2800, requests[0]}, {4300, requests[1]},
            {5800, requests[2]}, {7300, ">!DP0"},     {12600, ">!DP2"},
        };
        EXPECT_EQ(bench.received(), expected);
        // The last line goes out at 12600 on both models; the Zentro then takes 300 ms more to
        // finish.
        EXPECT_EQ(bench.elapsedMs(), model == 19 ? 13800 : 13500);

        // Only the SSI block and the model block change; every other field of the document comes
        // through as it was.
        DocumentData want = doc;
        std::copy(ssi.begin(), ssi.end(), want.ssiValueBlock->begin());
        const Bytes block = bench.cradle.block();
        if (model == 17)
            std::copy(block.begin(), block.end(), want.lumivoModelBlock->begin());
        else
            std::copy(block.begin(), block.end(), want.zentroModelBlock->begin());
        EXPECT_EQ(bench.imported, want);
        // The progress steps the import reports, in order.
        EXPECT_EQ(brindle::test::progressOf(bench.ui), (std::vector<int>{0, 20, 30, 50}));
    }
}

TEST(CradleImport, MoltenaAt9600) {
    CradleBench bench(25);
    const DocumentData doc = cradleDocument(25);
    const auto result = bench.importInto(doc);
    EXPECT_EQ(result.outcome, ImportOutcome::Completed);
    EXPECT_EQ(bench.ui.messages(), std::vector<Event>{kImportCompleteBox});
    // Version request, then the dump 2000 ms later, and the import ends at 4000.
    const std::vector<std::pair<std::int64_t, std::string>> expected = {{0, ">!VR"},
                                                                        {2000, ">!DP"}};
    EXPECT_EQ(bench.received(), expected);
    EXPECT_EQ(bench.elapsedMs(), 4000);
    EXPECT_EQ(modelBlockOf(bench.imported), bench.cradle.block());
    // The Moltena road reports no progress steps.
    EXPECT_TRUE(brindle::test::progressOf(bench.ui).empty());
}

// The waits that follow the baud code: the SSI replies, ">!DP0" and ">!DP2".
TEST(CradleImport, WaitsByBaudCode) {
    struct Case {
        int baudCode;
        std::uint32_t rate;
        std::int64_t blockDumpAt;
        std::int64_t total;
    };
    // Lumivo: 2000 + 800, three replies, [500] + 4800 + 500, ">!DP2",
    // [500] + 800 + 100.
    const Case cases[] = {
        {5, 2400, 2800 + 3 * 2500 + 500 + 4800 + 500, 2800 + 3 * 2500 + 5800 + 1400},
        {6, 4800, 2800 + 3 * 2000 + 4800 + 500, 2800 + 3 * 2000 + 5300 + 1400},
        {13, 115200, 2800 + 3 * 1500 + 4800 + 500, 2800 + 3 * 1500 + 5300 + 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("baud code " + std::to_string(c.baudCode));
        // The cradle runs at the case's rate, so the host must use the matching baud code to be
        // heard. Baud code 5 gives ">!DP2" at 2800 + 7500 + 500 + 4800 + 500 = 16100 and a total
        // of 17500. Code 13 gives 12600 and 13500, the same as the 9600 run above.
        CradleBench bench(17, c.rate);
        DocumentData doc = cradleDocument(17);
        doc.serialPortSettings.baudCode = c.baudCode;
        EXPECT_EQ(bench.importInto(doc).outcome, ImportOutcome::Completed);
        EXPECT_EQ(bench.received().back(), std::make_pair(c.blockDumpAt, std::string(">!DP2")));
        EXPECT_EQ(bench.elapsedMs(), c.total);
    }
}

TEST(CradleImport, SplitReplyIsReadOnWithinOneMoreWait) {
    // The reply to the B request comes in two parts, the second 2000 ms
    // after the first: after the 1500 ms wait the import reads on in 100 ms
    // slices and has it whole at 2100 ms.
    CradleBench bench(19);
    // The reply to the B request arrives in two parts, the second 2000 ms after the first.
    bench.cradle.addFault(Fault("ssi request 2D", Answer::Split, std::nullopt, -1, 10, 2000ms));
    const Bytes ssi = pattern(141, 90);
    holdSsiBlock(bench.cradle, ssi);
    const DocumentData doc = cradleDocument(19);
    EXPECT_EQ(bench.importInto(doc).outcome, ImportOutcome::Completed);
    EXPECT_EQ(Bytes(ssiOf(bench.imported).begin(), ssiOf(bench.imported).end()), ssi);
    // The reply is whole 2100 ms after the request instead of 1500, so the Zentro's 13800 grows by
    // 600.
    EXPECT_EQ(bench.elapsedMs(), 13800 + 600);
}

TEST(CradleImport, FailuresLeaveTheDocumentAsItWas) {
    struct Case {
        std::string name;
        int model;
        Fault fault;
        bool ssiExchanged;  // SSI requests went out
        bool passThroughOffAfter;
    };
    const std::vector<Case> cases = {
        {"pass-through refused", 17, Fault("!DP1", Answer::Refuse), false, false},
        {"pass-through unanswered", 19, Fault("!DP1"), false, false},
        {"reply A with a bad checksum", 17, Fault("ssi request 0A", Answer::Garbled), true, true},
        {"reply A refused", 19, Fault("ssi request 0A", Answer::Refuse), true, true},
        {"reply B never whole", 17, Fault("ssi request 2D", Answer::Short, std::nullopt, -1, 20),
         true, true},
        {"reply B split past the second wait", 19,
         Fault("ssi request 2D", Answer::Split, std::nullopt, -1, 20, 3100ms), true, true},
        {"wide reply missing", 17, Fault("ssi request F022"), true, true},
        {"pass-through off unanswered", 19, Fault("!DP0"), true, true},
        {"pass-through off refused", 17, Fault("!DP0", Answer::Refuse), true, true},
        {"block reply unanswered", 17, Fault("!DP2"), true, false},
        {"block reply short of the block", 19, Fault("!DP2", Answer::Short, std::nullopt, -1, 216),
         true, false},
        {"Moltena version refused", 25, Fault("!VR", Answer::Refuse), false, false},
        {"Moltena dump unanswered", 25, Fault("!DP"), false, false},
        {"Moltena dump short of the block", 25, Fault("!DP", Answer::Short, std::nullopt, -1, 540),
         false, false},
        {"Moltena dump without OK", 25, Fault("!DP", Answer::Garbled), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CradleBench bench(c.model);
        bench.cradle.addFault(c.fault);
        const DocumentData doc = cradleDocument(c.model);
        const auto result = bench.importInto(doc);
        EXPECT_EQ(result.outcome, ImportOutcome::Failed);
        EXPECT_FALSE(result.wroteFields);
        EXPECT_EQ(bench.ui.messages(), std::vector<Event>{kNotReady});
        EXPECT_EQ(bench.imported, doc);
        EXPECT_FALSE(bench.ports.library.isOpen());
        const auto lines = bench.receivedLines();
        const auto requests = ssiRequests();
        // Shows whether the road got past pass-through: the first SSI request is sent only then.
        EXPECT_EQ(std::find(lines.begin(), lines.end(), requests[0]) != lines.end(),
                  c.ssiExchanged);
        // In these cases the import turns pass-through off last. The other cases leave the last
        // line unchecked.
        if (c.passThroughOffAfter) {
            EXPECT_EQ(lines.back(), ">!DP0");
        }
    }
}

TEST(CradleImport, PortThatDoesNotOpenFailsAtOnce) {
    for (const int model : {19, 25}) {
        CradleBench bench(model);
        DocumentData doc = cradleDocument(model);
        // Index 1 names no device, as in the export case; the import fails before any virtual time
        // passes.
        doc.serialPortSettings.portIndex = 1;
        EXPECT_EQ(bench.importInto(doc).outcome, ImportOutcome::Failed);
        EXPECT_EQ(bench.ui.messages(), std::vector<Event>{kNotReady});
        EXPECT_EQ(bench.elapsedMs(), 0);
    }
}

// ---- both ways ----

TEST(CradleRoads, ExportThenImportIntoAFreshDocumentGivesTheSameFile) {
    for (const int model : {17, 19, 25}) {
        SCOPED_TRACE("model " + std::to_string(model));
        CradleBench bench(model);
        DocumentData exported = cradleDocument(model);
        ASSERT_EQ(bench.exportDocument(exported), ExportOutcome::Completed);
        DocumentData fresh = brindle::test::modelDocument(model);
        fresh.serialPortSettings = exported.serialPortSettings;
        // The fresh document must differ from the exported one in the written file. Otherwise the
        // equality below would not show that the import carried the data.
        ASSERT_NE(brindle::writeSettingsFile(fresh), brindle::writeSettingsFile(exported));
        ASSERT_EQ(bench.importInto(fresh).outcome, ImportOutcome::Completed);
        EXPECT_EQ(brindle::writeSettingsFile(bench.imported), brindle::writeSettingsFile(exported));
    }
}

// The Zentro both ways in real time through the termios layer over a
// pseudo-terminal at 115200 bit/s (about 25 s of waits).
TEST(CradleRoadsOnPty, ZentroBothWaysAt115200) {
    // The steady clock makes every wait real, and framing checks are off for the pseudo-terminal.
    sim::CradleScanner::Options options = cradleAt(115200, &platform::steadyClock());
    options.checkFraming = false;
    sim::CradleScanner cradle(19, pattern(214, 200), options);
    sim::PtyRunner runner(cradle);
    brindle::test::PtyPorts ports(runner.path());
    brindle::RecordingInteraction ui;
    brindle::CommandLists lists;

    DocumentData doc = cradleDocument(19);
    doc.serialPortSettings.baudCode = 13;
    ExportSession exporter(
        {ports.library, platform::steadyClock(), ui, lists, brindle::exportTexts(), {}}, &doc,
        "Zentro", 19);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(exporter.OnExport(), ExportOutcome::Completed);
    // Only lower bounds, since real time can run over the virtual timeline but never under it.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 11200ms);
    EXPECT_EQ(heldSsiBlock(cradle), Bytes(ssiOf(doc).begin(), ssiOf(doc).end()));
    EXPECT_EQ(cradle.block(), modelBlockOf(doc));

    DocumentData fresh = brindle::test::modelDocument(19);
    fresh.serialPortSettings = doc.serialPortSettings;
    ImportSession importer(
        {ports.library, platform::steadyClock(), ui, brindle::importTexts(), {}, {}}, fresh,
        "Zentro");
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(importer.OnImport().outcome, ImportOutcome::Completed);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 13800ms);
    EXPECT_EQ(brindle::writeSettingsFile(importer.imported()), brindle::writeSettingsFile(doc));
    // One recorder serves both sessions, so it holds both completion messages in order.
    EXPECT_EQ(ui.messages(), (std::vector<Event>{kCompleteBox, kImportCompleteBox}));
}

// On a line that carries the bytes at its rate the waits for an answer
// start when the last byte is through: the Moltena's block takes 560 ms at
// 9600 bit/s, SSI packet A 612 ms at 2400 bit/s, both longer than the wait
// for their answers.
TEST(CradleExport, WaitsCountFromTheLastByteOnTheLine) {
    struct Case {
        int model;
        int baudCode;
        std::uint32_t rate;
        std::int64_t atLeastMs;
    };
    // 560 ms is the Moltena's 538 bytes at 9600 bit/s; 612 ms is packet A at 2400. Each is added
    // to the run's virtual total on the fast line.
    const Case cases[] = {{25, 7, 9600, 400 + 6 + 560}, {17, 5, 2400, 10000 + 612}};
    for (const Case& c : cases) {
        SCOPED_TRACE("model " + std::to_string(c.model));
        platform::VirtualClock clock;
        sim::CradleScanner cradle(c.model, pattern(sim::CradleScanner::blockSize(c.model), 200),
                                  cradleAt(c.rate, &clock));
        // Every port this library opens is an in-process port to the cradle behind a SlowLinePort,
        // whatever the path. Any port index resolves to the name "slow".
        brindle::SerialPortLibrary library(
            [&](const std::string& path, const std::optional<platform::SerialSettings>& settings,
                platform::SerialAccess) -> std::unique_ptr<platform::SerialPort> {
                return std::make_unique<SlowLinePort>(
                    clock, std::make_unique<sim::InProcessPort>(
                               clock, cradle, path, settings.value_or(platform::SerialSettings{})));
            },
            [](int) { return std::optional<std::string>("slow"); });
        brindle::RecordingInteraction ui;
        brindle::CommandLists lists;
        DocumentData doc = cradleDocument(c.model);
        doc.serialPortSettings.baudCode = c.baudCode;
        ExportSession session({library, clock, ui, lists, brindle::exportTexts(), {}}, &doc,
                              "Scanner", c.model);
        EXPECT_EQ(session.OnExport(), ExportOutcome::Completed);
        EXPECT_EQ(ui.messages(), std::vector<Event>{kCompleteBox});
        EXPECT_EQ(cradle.block(), modelBlockOf(doc));
        EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(clock.elapsed()).count(),
                  c.atLeastMs);
    }
}

TEST(SsiSerial, FailedWriteEndsAtOnce) {
    platform::VirtualClock clock;
    sim::CradleScanner cradle(17, {}, cradleAt(9600, &clock));
    // A read-only port, so no write can reach the cradle.
    brindle::test::SimulatedPorts ports(clock, cradle, platform::SerialAccess::ReadOnly);
    ASSERT_TRUE(brindle::openPortWithRecord(ports.library, {0, 7, 1, 0, 0, 0}));
    brindle::SerialLink link(ports.library, clock);
    brindle::SsiValueBlock block{};
    EXPECT_EQ(brindle::ExportSsiSettingsSerial(link, block), brindle::kSsiWriteFailed);
    // The export gives up after a failed write, 500 ms into virtual time.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(clock.elapsed()).count(), 500);
    block.fill(0x5A);
    EXPECT_EQ(brindle::ImportSsiSettingsSerial(link, block, 7), brindle::kSsiImportFailed);
    // The failed import leaves the caller's block as it was, every byte still 0x5A.
    EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](auto b) { return b == 0x5A; }));
    // Neither road's bytes reached the cradle.
    EXPECT_TRUE(cradle.history().empty());
}
