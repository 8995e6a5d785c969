// A randomised sequence of SDK calls against the engine simulator, one
// answer of each call mutated as a hostile engine would (cut short, other
// tags, another value, any status byte, silent, late, repeated, in small
// letters, without status bytes, garbled), and the stream it travels in
// too (split at any byte with pauses, decode frames glued before, inside or
// after it, late, sent twice, a part of it after the call stopped waiting;
// noise and frames cut short glued to it), and the line around the calls
// (scans, raw scans, noise and frames cut short the engine sends while no
// call waits; the engine's output held up for seconds, in order), with an
// engine that sends decode headers or one that sends none.
// After every call: the call succeeded only where the engine took what was
// asked (a read, only with the values the engine holds), whatever the SDK
// changed of what it holds of the engine is what the engine holds, the host
// is on the engine's line with its handshake, the connection stands, the
// call ended within the waits of the commands the engine heard, the pauses
// the stream added and the waits for answers owed, and (once what the
// engine still sends has come and the read thread's work is done) every
// scan the engine sent reached the caller once, in order, and nothing else
// reached it as a scan: with decode headers no bytes outside a frame do;
// without them each block the engine sent by itself while no call waited
// does, whole.
//
// Lies no host can see through are left out: another value in the answer
// to a query, ACK in place of a refusal (as its status byte, or with the
// value sent), a refusal's status byte removed, a refusal of the decode
// headers the engine took, a part of an answer that
// comes after the SDK stopped owing it (beyond the quiet or the bound after
// its reader gave up), a pause right after a "." of an answer without
// status bytes (where it may end), without decode headers, bytes glued
// after an answer's end (noise, a copy of the answer: an engine without
// headers sends its scans so), and a stall beside another hostile act in
// the same call (the answer the stall holds past its wait is lost to the
// call, and the other would take away what tells the SDK instead).
// Between calls the engine may narrow the rates it takes, as an engine of
// another make would.
//
// Input: a first byte (bit 0: a port that takes any word format, with an
// engine that hears only its own; else a port like a pseudo-terminal,
// 8 data bits without parity; bit 1: stream mutations; bit 2: the line's
// events; bit 3: an engine that sends no decode headers), then for each
// call: the call, the mutation, its argument, which answer of the call
// (0-3) it strikes, the call's own bytes, with bit 1 three bytes of the
// stream mutation of that answer, and with bit 2 two bytes: what the engine
// sends before the call and how long its output is held, and what is glued
// to that answer.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine_agreement.h"
#include "fuzz_support.h"
#include "items.h"
#include "platform/clock.h"
#include "rellith/engine_stream.h"
#include "rellith/imager.h"
#include "session.h"
#include "sim/engine_device.h"
#include "sim/hostile_answers.h"
#include "sim/in_process_port.h"
#include "talvane.h"

namespace {

using namespace talvane;
using Kind = sim::AnswerMutation::Kind;

constexpr auto kExchangeBound = std::chrono::milliseconds(4000);
constexpr int kCalls = 24;

bool asksSomething(std::string_view body) {
    return body == "?" || body == "^" || body == "$" ||
           body.find_first_of("?^*") != std::string_view::npos;
}

bool refuses(const std::string& answer) {
    return answer.find_first_of("\x15\x05") != std::string::npos;
}

// The longest the SDK waits for an answer's first byte and between its
// bytes: a pause within it is one the call waits through.
constexpr auto kReplyWait = std::chrono::milliseconds(2500);

// The mutation, unless it would make the answer a lie no host can check.
sim::EngineDevice::Answer hostileAnswer(const sim::AnswerMutation& m, std::string_view body,
                                        const std::string& answer) {
    // A refusal of the decode headers the engine took: the SDK takes the
    // engine to send none.
    const bool headersRefused = m.kind == Kind::StatusByte && (m.arg == 0x15 || m.arg == 0x05) &&
                                body.find("DECHDR") != std::string_view::npos && !refuses(answer);
    const bool lie =
        ((m.kind == Kind::OtherValue || m.kind == Kind::OtherValueAck) && asksSomething(body)) ||
        (m.kind == Kind::OtherValueAck && refuses(answer)) ||
        (m.kind == Kind::StatusByte && m.arg == 0x06 && refuses(answer)) ||
        (m.kind == Kind::NoStatus && refuses(answer)) || headersRefused;
    return lie ? sim::EngineDevice::Answer{answer, {}} : sim::mutateAnswer(m, body, answer);
}

// The stream mutation of three input bytes: bits of `flags` glue frames
// before (1), inside (2) and after (4) the answer, send it twice (8), make
// up to three splits (bits 4-5), late (6), and a pause or lateness past
// the reply's wait (7); `at` places the splits, `pause` times them.
sim::StreamMutation streamOf(unsigned flags, unsigned at, unsigned pause) {
    using std::chrono::milliseconds;
    sim::StreamMutation m;
    m.frameBefore = flags & 1;
    m.frameBetween = flags & 2;
    m.frameAfter = flags & 4;
    m.twice = flags & 8;
    m.againAfter = milliseconds((at % 32) * 100);
    const unsigned splits = (flags >> 4) & 3;
    for (unsigned i = 0; i < splits; ++i)
        m.splits.push_back({static_cast<std::uint8_t>((at + 71 * i) % 256),
                            milliseconds(((pause + 37 * i) % 256) * 9)});
    const bool beyond = flags & 0x80;
    if (flags & 0x40)
        m.late = milliseconds(beyond ? 2600 + pause * 10 : pause * 9);
    else if (beyond && !m.splits.empty())
        m.splits.front().pause = milliseconds(2600 + pause * 10);
    return m;
}

// What is glued to an answer, from one input byte: noise before it (1) and
// after it (2), a frame cut short before it (4) and after it (8), cut after
// bits 4-7 + 2 of its bytes (a SYN and 0xFE at least: a SYN alone may be
// data).
void glue(sim::StreamMutation& m, unsigned bits, unsigned seed) {
    const auto cut = static_cast<std::uint8_t>((bits >> 4) + 2);
    if (bits & 1)
        m.noiseBefore = sim::noiseBytes(static_cast<std::uint8_t>(seed), 1 + seed % 4);
    if (bits & 2)
        m.noiseAfter = sim::noiseBytes(static_cast<std::uint8_t>(seed + 1), 1 + seed % 3);
    if (bits & 4)
        m.cutFrameBefore = cut;
    if (bits & 8)
        m.cutFrameAfter = cut;
}

// Whether every part of an answer comes while its reader waits for it or
// while the SDK owes it (its reader gave up: until a quiet of kOwedQuietMs
// after its last byte, or kOwedLimitMs after the reader gave up): `parts`
// are the times the answer's bytes come, from the command on.
bool comesWhileAwaited(const std::vector<platform::Clock::Duration>& parts) {
    using std::chrono::milliseconds;
    const milliseconds quiet(CComImager::kOwedQuietMs), limit(CComImager::kOwedLimitMs);
    platform::Clock::Duration deadline = kReplyWait, gaveUp{}, last{};
    bool owed = false;
    for (const auto at : parts) {
        if (!owed && at > deadline) {
            owed = true;
            gaveUp = last = deadline;
        }
        if (owed) {
            if (at >= std::max(last, gaveUp) + quiet || at >= gaveUp + limit)
                return false;
            last = at;
        } else {
            deadline = at + kReplyWait;
        }
    }
    return true;
}

// The answer as the stream carries it, unless a part of it would come
// after the SDK stopped owing it (a lie no host can see through): then the
// splits that cut nothing are left out, every pause and the lateness stay
// within half the wait. Without decode headers nothing comes after the
// answer's end: no copy, no noise (an engine without headers sends its
// scans so).
sim::EngineDevice::Answer hostileStream(sim::StreamMutation m, sim::EngineDevice::Answer answer,
                                        const std::function<std::string()>& scan, bool headers) {
    const std::string& bytes = answer.bytes;
    // A pause right after a "." of an answer without status bytes ends it
    // for any host (the "." may close it): none there.
    for (auto& split : m.splits)
        if (rellith::answerEnd(rellith::AnswerKind::Menu,
                               std::string_view(bytes).substr(0, bytes.size() * split.at / 256)) ==
            rellith::AnswerEnd::EndedIfQuiet)
            split.pause = {};
    // When each part of the answer that holds bytes of it comes: the cuts
    // of the splits and of the answer's own pause, in the order of their
    // bytes, as the stream carries them.
    std::vector<std::pair<std::size_t, platform::Clock::Duration>> cuts;
    if (answer.pauseAt < bytes.size())
        cuts.emplace_back(answer.pauseAt, answer.pause);
    for (const auto& split : m.splits)
        cuts.emplace_back(bytes.size() * split.at / 256, split.pause);
    std::stable_sort(cuts.begin(), cuts.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<platform::Clock::Duration> parts;
    platform::Clock::Duration at = answer.delay + m.late;
    std::size_t from = 0;
    for (const auto& [cut, pause] : cuts) {
        if (cut > from)
            parts.push_back(at);
        from = std::max(from, cut);
        at += pause;
    }
    if (bytes.size() > from)
        parts.push_back(at);
    if (!comesWhileAwaited(parts)) {
        std::vector<sim::StreamMutation::Split> kept;
        std::size_t previous = 0;
        for (auto split : m.splits) {
            const std::size_t cut = bytes.size() * split.at / 256;
            if (cut == previous || cut >= bytes.size())
                continue;
            split.pause = std::min<platform::Clock::Duration>(split.pause, kReplyWait / 4);
            kept.push_back(split);
            previous = cut;
        }
        m.splits = kept;
        m.late = {};
        answer.delay = std::min<platform::Clock::Duration>(answer.delay, kReplyWait / 2);
        answer.pause = std::min<platform::Clock::Duration>(answer.pause, kReplyWait / 4);
    }
    if (!headers) {
        m.twice = false;
        m.noiseAfter.clear();
    }
    return sim::streamAnswer(m, std::move(answer), scan);
}

// The time a stream mutation adds to a call at most.
platform::Clock::Duration addedTime(const sim::StreamMutation& m) {
    platform::Clock::Duration added = m.late;
    for (const auto& split : m.splits)
        added += split.pause;
    return added;
}

// What a call asked the engine to hold, where it succeeds (a read: what it
// says the engine holds): tag and value.
using Asked = std::vector<std::pair<std::string, std::string>>;

// What the engine sends by itself before a call, while no call waits and
// no answer is owed, from bits 0-2 of an input byte.
enum class Idle : unsigned {
    None,
    Scan,          // a decode frame
    RawScan,       // decoded data without a frame
    Noise,         // bytes of no shape
    CutFrame,      // the start of a decode frame whose rest never comes
    AnswerShaped,  // data without a frame that looks like an answer
    RawThenScan,
    ScanThenRaw,
};

struct Bench {
    platform::VirtualClock clock;
    sim::EngineDevice engine;
    std::unique_ptr<CComImager> driver;
    std::unique_ptr<talvane_test::EngineAgreement> agreement;
    std::unique_ptr<talvane_test::ScanLedger> scans;
    bool headers = true;

    bool open(bool anyFraming, bool withHeaders) {
        resetSession();
        setSdkClock(&clock);
        headers = withHeaders;
        engine.setHearsWordFormat(anyFraming);
        // An engine that does not know decode headers: it refuses them, and
        // sends its scans without a frame.
        if (!withHeaders)
            engine.forget("DECHDR");
        driver = std::make_unique<CComImager>();
        driver->setClock(&clock);
        driver->setPortOpener([this, anyFraming](const std::string& name) {
            return std::make_unique<sim::InProcessPort>(
                clock, engine, name, platform::SerialSettings{}, platform::SerialAccess::ReadWrite,
                anyFraming ? sim::InProcessPort::LineCheck()
                           : sim::InProcessPort::LineCheck(sim::eightBitsWithoutParityOnly));
        });
        if (driver->OpenDriver("COM3:") != 1)
            return false;
        _tagRS232_PORT_CONFIG port{115200, 0, 0, 8, 0, 1};
        if (driver->SetCommPortConfig(&port) != 1)
            return false;
        attachDriver(driver.get());
        SetBufferedMode(0, true);
        if (driver->DecodeHeaders() != (withHeaders ? 1 : 0))
            return false;
        connection().imageBuffer.assign(16384, 0);
        if (IdentifyDevice() != 1 || CheckFirmwareFeatures() != 1)
            return false;
        session().symbologyCount = 47;
        ImagerCapabilities caps{sizeof caps, 0, 0, 0, 0, 0};
        TriggerConfig trigger{sizeof trigger, 0x3, 0, 0};
        if (kvxReadImagerCapabilities(&caps) != 0 ||
            kvxReadConfigItem(1, KVX_ITEM_TRIGGER, &trigger) != 0)
            return false;
        connection().triggerTimeout = trigger.triggerTimeout;
        // The hardware line pulls the trigger: no decode comes back to stand
        // in the next command's answer (no read thread runs here).
        session().hardwareTrigger = [](int) {};
        agreement = std::make_unique<talvane_test::EngineAgreement>(engine);
        scans = std::make_unique<talvane_test::ScanLedger>();
        return true;
    }
    void close() {
        scans.reset();
        detachDriver();
        driver.reset();
        setSdkClock(nullptr);
        resetSession();
    }

    // What the engine sends by itself before a call: each scan of it goes
    // to the ledger, to reach the caller once (a raw one only from an
    // engine without decode headers, which sends its scans so).
    void sendIdle(Idle idle, unsigned arg) {
        static constexpr const char* kShaped[] = {"APP,4711", "BOOT,42",      "...",  "LOT\x06;7",
                                                  "AB\x06.",  "BEPLVL2\x06.", "\x06", "9\x15."};
        char raw[16];
        std::snprintf(raw, sizeof raw, "RAW%04u", ++rawScans % 10000);
        std::string bytes;
        switch (idle) {
            case Idle::None:
                return;
            case Idle::Scan:
                bytes = scans->next();
                break;
            case Idle::RawScan:
                bytes = scans->raw(raw, !headers);
                break;
            case Idle::Noise:
                bytes = scans->raw(sim::noiseBytes(static_cast<std::uint8_t>(arg), 1 + arg % 4),
                                   !headers);
                break;
            case Idle::CutFrame:
                bytes = sim::cutFrameSource().substr(0, (arg >> 4) + 2);
                break;
            case Idle::AnswerShaped:
                bytes = scans->raw(kShaped[arg % std::size(kShaped)], !headers);
                break;
            case Idle::RawThenScan:
                bytes = scans->raw(raw, !headers);
                bytes += scans->next();
                break;
            case Idle::ScanThenRaw:
                bytes = scans->next();
                bytes += scans->raw(raw, !headers);
                break;
        }
        engine.sendRaw(bytes);
        // They have come, and some time before the call begins.
        driver->readQueueFill();
        clock.advance(std::chrono::milliseconds(1));
    }

    // Runs a call with one of its answers mutated, after what the engine
    // sends by itself, with the engine's output held up `stall` from the
    // call's start, and holds the SDK to the engine after it.
    void run(const sim::AnswerMutation& m, const sim::StreamMutation& stream, int which, Idle idle,
             unsigned idleArg, platform::Clock::Duration stall,
             const std::function<uint32_t(Asked&)>& call) {
        sendIdle(idle, idleArg);
        auto count = std::make_shared<int>(0);
        const auto stallEnd = clock.now() + stall;
        engine.setAnswerRule(
            [m, stream, which, count, stallEnd, this](std::string_view body, const std::string& a) {
                // The output held up: what the engine answers now goes out once
                // the stall ends, in order.
                const auto held = std::max<platform::Clock::Duration>(stallEnd - clock.now(), {});
                if ((*count)++ != which)
                    return sim::EngineDevice::Answer{a, held};
                sim::EngineDevice::Answer answer = hostileAnswer(m, body, a);
                answer.delay += held;
                return hostileStream(stream, std::move(answer), scans->maker(), headers);
            });
        agreement->before();
        const int headersBefore = driver->DecodeHeaders();
        const std::size_t heard = engine.commands().size();
        const auto start = clock.now();
        Asked asked;
        const uint32_t result = call(asked);
        const auto took = clock.now() - start;
        engine.setAnswerRule(nullptr);
        const std::size_t frames = engine.commands().size() - heard;
        // What differs, said before the run ends.
        std::vector<std::string> faults = agreement->after(*driver);
        const int headersAfter = driver->DecodeHeaders();
        if (headersAfter != headersBefore && headersAfter != (engine.value("DECHDR") == "1"))
            faults.push_back(
                "the SDK takes the engine to send decode headers: " + std::to_string(headersAfter) +
                ", the engine's DECHDR is \"" + engine.value("DECHDR") + "\"");
        // Each command's waits, and the wait for an answer owed before it.
        const auto perCommand =
            kExchangeBound + std::chrono::milliseconds(CComImager::kOwedLimitMs);
        if (took > perCommand * static_cast<long>(frames + 1) + addedTime(stream) + stall)
            faults.push_back("the call outlived the waits of its " + std::to_string(frames) +
                             " commands");
        for (std::string& fault : scans->settle(clock))
            faults.push_back(std::move(fault));
        if (kvxEngineConnected() != 1)
            faults.push_back("the connection ended");
        if (result == KVX_SUCCESS)
            for (const auto& [tag, value] : asked)
                if (engine.value(tag) != value)
                    faults.push_back("success, but the engine's " + tag + " is " +
                                     engine.value(tag) + ", not " + value);
        for (const std::string& fault : faults)
            std::fprintf(stderr, "call %d (%s; %s; idle %u, stall %lld ms; result %u): %s\n", calls,
                         sim::describe(m).c_str(), sim::describe(stream).c_str(),
                         static_cast<unsigned>(idle),
                         static_cast<long long>(
                             std::chrono::duration_cast<std::chrono::milliseconds>(stall).count()),
                         result, fault.c_str());
        fuzz::check(faults.empty());
        ++calls;
    }
    int calls = 0;
    unsigned rawScans = 0;
};

std::string str(int64_t v) {
    return std::to_string(v);
}

// The defaults of an item's tags, as the engine holds them after a
// defaults call that succeeded.
void askDefaults(const sim::EngineDevice& e, Asked& asked,
                 std::initializer_list<const char*> tags) {
    for (const char* tag : tags)
        asked.emplace_back(tag, e.defaultValue(tag));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    fuzz::Input in{data, size};
    Bench s;
    const unsigned first = in.take();
    const bool anyFraming = first & 1;
    const bool streams = first & 2;
    const bool lineEvents = first & 4;
    if (!s.open(anyFraming, !(first & 8))) {
        s.close();
        std::abort();  // the engine as it is must connect
    }
    for (int n = 0; n < kCalls && in.size >= 4; ++n) {
        const unsigned op = in.take() % 23;
        sim::AnswerMutation m;
        m.kind = static_cast<Kind>(in.take() % static_cast<unsigned>(Kind::Count));
        m.arg = static_cast<uint8_t>(in.take());
        const int which = static_cast<int>(in.take() % 4);
        const unsigned a = in.take(), b = in.take(), c = in.take();
        sim::StreamMutation carried;
        if (streams) {
            const unsigned flags = in.take(), at = in.take(), pause = in.take();
            carried = streamOf(flags, at, pause);
        }
        Idle idle = Idle::None;
        unsigned idleArg = 0;
        platform::Clock::Duration stall{};
        if (lineEvents) {
            const unsigned line = in.take(), glued = in.take();
            idle = static_cast<Idle>(line & 7);
            idleArg = glued;
            // Held up at most as long as an answer is awaited or owed
            // (2.5 s and a quiet of 3.5 s after it).
            stall = std::chrono::milliseconds(((line >> 3) & 7) * 700);
            glue(carried, glued, line);
        }
        if (stall > platform::Clock::Duration::zero()) {
            // The stall is the call's one hostile act: an answer it holds
            // past its wait is lost to the call (the SDK drops it as owed),
            // and the others must tell what it did not.
            m = {};
            carried = {};
        }
        sim::EngineDevice& e = s.engine;
        // Each call's answer `which`, mutated and carried by the stream.
        const auto run = [&](const std::function<uint32_t(Asked&)>& call) {
            s.run(m, carried, which, idle, idleArg, stall, call);
        };
        switch (op) {
            case 0:
                run([&](Asked& read) {
                    BeeperConfig r{sizeof r, (a % 15) + 1, 0, 0, 0, 0};
                    const uint32_t result = kvxReadConfigItem(b & 1, KVX_ITEM_BEEPER, &r);
                    // What a read of the current values gives is the engine's
                    // (-1: a setting it answered without a value).
                    const char* tags[] = {"BEPDEC", "BEPBIP", "MNUBEP", "BEPLVL"};
                    const int32_t values[] = {r.beepOnDecode, r.shortBeep, r.beepOnMenuCommand,
                                              r.beeperVolume};
                    for (int i = 0; i < 4; ++i)
                        if ((b & 1) && (r.mask & (1u << i)) && values[i] != -1)
                            read.emplace_back(tags[i], str(values[i]));
                    return result;
                });
                break;
            case 1:
                run([&](Asked& asked) {
                    BeeperConfig r{sizeof r,
                                   (a % 15) + 1,
                                   static_cast<int32_t>(b & 1),
                                   static_cast<int32_t>(b >> 1 & 1),
                                   static_cast<int32_t>(b >> 2 & 1),
                                   static_cast<int32_t>(c % 5)};
                    const char* tags[] = {"BEPDEC", "BEPBIP", "MNUBEP", "BEPLVL"};
                    const int32_t values[] = {r.beepOnDecode, r.shortBeep, r.beepOnMenuCommand,
                                              r.beeperVolume};
                    for (int i = 0; i < 4; ++i)
                        if (r.mask & (1u << i))
                            asked.emplace_back(tags[i], str(values[i]));
                    return kvxWriteConfigItem(KVX_ITEM_BEEPER, &r);
                });
                break;
            case 2:
                run([&](Asked& read) {
                    TriggerConfig r{sizeof r, (a % 3) + 1, 0, 0};
                    const uint32_t result = kvxReadConfigItem(b & 1, KVX_ITEM_TRIGGER, &r);
                    if ((b & 1) && (r.mask & 1) && r.triggerMode != -1)
                        read.emplace_back("TRGMOD", str(r.triggerMode));
                    if ((b & 1) && (r.mask & 2) && r.triggerTimeout != -1)
                        read.emplace_back("TRGSTO", str(r.triggerTimeout));
                    return result;
                });
                break;
            case 3:
                run([&](Asked& asked) {
                    TriggerConfig r{sizeof r, (a % 3) + 1, static_cast<int32_t>(b % 4),
                                    static_cast<int32_t>(c * 1500)};
                    if (r.mask & 1)
                        asked.emplace_back("TRGMOD", str(r.triggerMode));
                    if (r.mask & 2)
                        asked.emplace_back("TRGSTO", str(r.triggerTimeout));
                    return kvxWriteConfigItem(KVX_ITEM_TRIGGER, &r);
                });
                break;
            case 4:
                run([&](Asked&) {
                    DecoderConfig r{};
                    r.size = sizeof r;
                    r.mask = ((a << 8 | b) % 0x7FF) + 1;
                    return kvxReadConfigItem(c & 1, KVX_ITEM_DECODER, &r);
                });
                break;
            case 5:
                run([&](Asked& asked) {
                    DecoderConfig r{};
                    r.size = sizeof r;
                    r.mask = (a & 0x1E) | 0x40;
                    r.decodeMultiple = static_cast<int32_t>(b & 1);
                    r.aimersDuringDecode = static_cast<int32_t>(b >> 1 & 1);
                    r.printWeight = static_cast<int32_t>(c % 12);
                    r.decodeMethod = static_cast<int32_t>(b >> 2 & 3);
                    r.centerWindowLeft = static_cast<int32_t>(c);
                    r.centerWindowTop = 10;
                    r.centerWindowRight = 400;
                    r.centerWindowBottom = 300;
                    if (r.mask & 0x8)
                        asked.emplace_back("PRTWGT", str(r.printWeight));
                    asked.emplace_back("DECLFT", str(r.centerWindowLeft));
                    return kvxWriteConfigItem(KVX_ITEM_DECODER, &r);
                });
                break;
            case 6:
                run([&](Asked&) {
                    PowerConfig r{};
                    r.size = sizeof r;
                    r.mask = ((a << 8 | b) % 0x13FF) + 1;
                    return kvxReadConfigItem(c & 1, KVX_ITEM_POWER, &r);
                });
                break;
            case 7:
                run([&](Asked& asked) {
                    PowerConfig r{};
                    r.size = sizeof r;
                    r.mask = 0x88 | (a & 0x200);
                    r.ledIntensityPercent = static_cast<int32_t>(b % 120);
                    r.aimerDelay = static_cast<int32_t>(c * 10);
                    r.rs232LowPowerTimeout = static_cast<int32_t>(b);
                    asked.emplace_back("PWRLDC", str(r.ledIntensityPercent));
                    asked.emplace_back("SCNDLY", str(r.aimerDelay));
                    return kvxWriteConfigItem(KVX_ITEM_POWER, &r);
                });
                break;
            case 8:
                run([&](Asked&) {
                    SerialPortConfig r{sizeof r, 0, 0, 0, 0, 0};
                    return kvxReadConfigItem(a & 1, KVX_ITEM_SERIAL_PORT, &r);
                });
                break;
            case 9:
                run([&](Asked& asked) {
                    const unsigned rate = 4 + a % 9, row = b % 15;
                    const WordFormat& w = kWordFormats[row];
                    SerialPortConfig r{sizeof r,   kBaudRates[rate],
                                       w.dataBits, static_cast<unsigned char>(w.parity),
                                       w.stopBits, 0};
                    asked.emplace_back("232BAD", str(rate));
                    asked.emplace_back("232WRD", str(row));
                    return kvxWriteConfigItem(KVX_ITEM_SERIAL_PORT, &r);
                });
                break;
            case 10:
                run([&](Asked&) {
                    ImageAcquisitionConfig r{};
                    r.size = sizeof r;
                    r.mask = ((a << 8 | b) % 0xFFF) + 1;
                    return kvxReadConfigItem(c & 1, KVX_ITEM_IMAGE_ACQUISITION, &r);
                });
                break;
            case 11:
                run([&](Asked& asked) {
                    ImageAcquisitionConfig r{};
                    r.size = sizeof r;
                    r.mask = 0xA0 | (a & 0x800);
                    r.fixedGain = static_cast<int32_t>(b % 6);
                    r.frameRate = static_cast<int32_t>(c % 40);
                    r.forceVga = static_cast<int32_t>(a & 1);
                    asked.emplace_back("SNPGAN", str(r.fixedGain));
                    asked.emplace_back("SNPFRM", str(r.frameRate));
                    return kvxWriteConfigItem(KVX_ITEM_IMAGE_ACQUISITION, &r);
                });
                break;
            case 12:
                run([&](Asked&) {
                    ImageTransferConfig r{};
                    r.size = KVX_SIZEOF_IMAGE_TRANSFER_CONFIG;
                    r.mask = ((a << 8 | b) % 0x3FFF) + 1;
                    return kvxReadConfigItem(c & 1, KVX_ITEM_IMAGE_TRANSFER, &r);
                });
                break;
            case 13:
                run([&](Asked& asked) {
                    ImageTransferConfig r{};
                    r.size = KVX_SIZEOF_IMAGE_TRANSFER_CONFIG;
                    r.mask = 0x2E;
                    r.subsample = static_cast<int32_t>(a % 12);
                    r.windowLeft = static_cast<int32_t>(b * 3);
                    r.windowTop = 0;
                    r.windowRight = 639;
                    r.windowBottom = 479;
                    r.compression = static_cast<int32_t>(c % 3);
                    r.jpegQuality = static_cast<int32_t>(c % 101);
                    asked.emplace_back("IMGSUB", str(r.subsample));
                    asked.emplace_back("IMGWNL", str(r.windowLeft));
                    asked.emplace_back("IMGJQF", str(r.jpegQuality));
                    return kvxWriteConfigItem(KVX_ITEM_IMAGE_TRANSFER, &r);
                });
                break;
            case 14:
                run([&](Asked& asked) {
                    SequenceModeConfig r{};
                    r.size = sizeof r;
                    r.mask = (a & 1) ? 0x3 : 0x1;
                    r.sequenceEnable = static_cast<int32_t>(b & 1);
                    if (c & 1) {
                        r.mask = (a % 3) + 1;
                        return kvxReadConfigItem(1, KVX_ITEM_SEQUENCE_MODE, &r);
                    }
                    asked.emplace_back("SEQ_EN", str(r.sequenceEnable));
                    return kvxWriteConfigItem(KVX_ITEM_SEQUENCE_MODE, &r);
                });
                break;
            case 15:
                run([&](Asked& asked) {
                    static constexpr int kLengths[] = {0, 2, 3, 4, 5, 12, 16, 18, 32};
                    const int index = kLengths[a % std::size(kLengths)];
                    const SymbologyTags& row = symbologyTable()[static_cast<std::size_t>(index)];
                    SymbologyRecord r{20, (b % 7) + 1, c & 1, static_cast<int32_t>(c % 20),
                                      static_cast<int32_t>(20 + c % 40)};
                    if (b & 2) {
                        if (r.mask & 0x4)
                            asked.emplace_back(row.maxTag, str(r.maxLength));
                        if (r.mask & 0x2)
                            asked.emplace_back(row.minTag, str(r.minLength));
                        return kvxWriteSymbologyConfig(index, &r);
                    }
                    return kvxReadSymbologyConfig(c & 2, index, &r);
                });
                break;
            case 16:
                run([&](Asked& asked) {
                    const unsigned item = a % 11;
                    if (item == KVX_ITEM_BEEPER)
                        askDefaults(e, asked, {"BEPDEC", "BEPBIP", "MNUBEP", "BEPLVL"});
                    if (item == KVX_ITEM_TRIGGER)
                        askDefaults(e, asked, {"TRGMOD", "TRGSTO"});
                    if (item == KVX_ITEM_SERIAL_PORT)
                        askDefaults(e, asked, {"232BAD", "232WRD"});
                    return kvxSetConfigItemToDefaults(item);
                });
                break;
            case 17:
                run([&](Asked& asked) {
                    const unsigned rate = 4 + a % 9;
                    const std::string message = "232BAD" + str(rate);
                    asked.emplace_back("232BAD", str(rate));
                    if (b & 1) {
                        char reply[64];
                        uint32_t length = 0;
                        return kvxSendMessage(message.data(), static_cast<uint32_t>(message.size()),
                                              0, reply, sizeof reply, &length);
                    }
                    return kvxSendMessage(message.data(), static_cast<uint32_t>(message.size()), 0,
                                          nullptr, 0, nullptr);
                });
                break;
            case 18:
                run([&](Asked& asked) {
                    const std::string message =
                        (a & 1) ? "232CTS" + str(b & 1) : "232WRD" + str(b % 15);
                    asked.emplace_back(message.substr(0, 6), message.substr(6));
                    return kvxSendMessage(message.data(), static_cast<uint32_t>(message.size()), 0,
                                          nullptr, 0, nullptr);
                });
                break;
            case 19:
                run([&](Asked& asked) {
                    const std::string stream =
                        "BEPLVL" + str(b % 5) + ((a & 1) ? ";232BAD" + str(4 + c % 9) : "");
                    asked.emplace_back("BEPLVL", str(b % 5));
                    if (a & 1)
                        asked.emplace_back("232BAD", str(4 + c % 9));
                    return kvxWriteConfigStream(stream.data(),
                                                static_cast<uint32_t>(stream.size()));
                });
                break;
            case 20:
                run([&](Asked&) {
                    switch (a % 5) {
                        case 0: {
                            ImagerCapabilities caps{sizeof caps, 0, 0, 0, 0, 0};
                            return kvxReadImagerCapabilities(&caps);
                        }
                        case 1: {
                            static AllConfig all;
                            all = {};
                            all.size = KVX_SIZEOF_ALL_CONFIG;
                            return kvxReadConfigItem(b & 1, KVX_ITEM_ALL, &all);
                        }
                        case 2: {
                            std::vector<char> stream(16384);
                            uint32_t length = 0;
                            return kvxReadConfigStream(stream.data(), 16384, &length);
                        }
                        case 3: {
                            EngineInfo_t info{};
                            info.size = sizeof info;
                            return kvxReadEngineInfo(&info);
                        }
                        default: {
                            int32_t min[47], max[47];
                            return kvxReadSymbologyRangeMaxMin(100, min, max);
                        }
                    }
                });
                break;
            case 22:
                // The engine's own make-up: the rates it takes (it refuses
                // the others), nothing said to the SDK.
                e.setRange("232BAD", static_cast<long>(a % 13), 12);
                break;
            default:
                run([&](Asked&) {
                    return (a & 1) ? kvxCaptureRawBarcode(nullptr, static_cast<int32_t>(b * 100), 0)
                                   : kvxEnableDisableSymbology(static_cast<int32_t>(c % 47), b & 1);
                });
                break;
        }
    }
    s.close();
    return 0;
}
