#pragma once
// What the SDK holds of an engine, held against what the simulated engine
// holds: the SDK's records of the engine's settings (the cached items, the
// current image settings that capture uses, the serial cache, the trigger
// time-out and the last IMGVGA), the host port's line and the handshake.
//
// A call may leave a record of the SDK as it was (it did not learn
// anything), or mark a setting unknown (-1, or a cached field whose mask bit
// it clears); whatever it changed must be what the engine holds. The host's
// line and handshake must be the engine's after every call.
//
// And the scans a hostile engine glues to its answers or sends by itself
// (ScanLedger): each reaches the caller once, in the order sent, and
// nothing else reaches it as a scan (no answer, nor a part of one, nor a
// frame cut short; with decode headers, no bytes outside a frame).

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "async.h"
#include "items.h"
#include "platform/clock.h"
#include "rellith/imager.h"
#include "session.h"
#include "sim/engine_device.h"
#include "symbology_tags.h"
#include "talvane.h"

namespace talvane_test {

class EngineAgreement {
public:
    explicit EngineAgreement(const sim::EngineDevice& engine) : engine_(engine) {
        using namespace talvane;
        auto number = [](const std::string& v) -> int64_t {
            return v.empty() ? -1 : std::strtol(v.c_str(), nullptr, 10);
        };
        auto same = [number](const std::string& v) { return number(v); };
        // A field of a record, with the mask bit that says the record knows
        // it (0: the record has no such mask).
        auto field = [&](const char* name, const char* tag, auto get, uint32_t bit, auto maskOf,
                         std::function<int64_t(const std::string&)> decode) {
            // An unsigned field's -1 (all ones) is the SDK's "unknown" too.
            views_.push_back(
                {name, tag,
                 [get] {
                     const auto v = get();
                     if constexpr (std::is_unsigned_v<decltype(v)>)
                         return v == static_cast<decltype(v)>(-1) ? int64_t{-1}
                                                                  : static_cast<int64_t>(v);
                     else
                         return static_cast<int64_t>(v);
                 },
                 [maskOf, bit] { return bit == 0 || (maskOf() & bit) != 0; }, std::move(decode)});
        };
        auto noMask = [] { return 0xFFFFFFFFu; };
#define CACHED(record, member, tag, bit)                                             \
    field(                                                                           \
        #record "." #member, tag, [] { return session().cache.record.member; }, bit, \
        [] { return session().cache.record.mask; }, same)
        CACHED(beeper, beepOnDecode, "BEPDEC", 0x1);
        CACHED(beeper, shortBeep, "BEPBIP", 0x2);
        CACHED(beeper, beepOnMenuCommand, "MNUBEP", 0x4);
        CACHED(beeper, beeperVolume, "BEPLVL", 0x8);
        CACHED(trigger, triggerMode, "TRGMOD", 0x1);
        CACHED(trigger, triggerTimeout, "TRGSTO", 0x2);
        CACHED(decoder, maxMessageSize, "MSG_MX", 0x1);
        CACHED(decoder, decodeMultiple, "SHOTGN", 0x2);
        CACHED(decoder, aimersDuringDecode, "SCNAIM", 0x4);
        CACHED(decoder, printWeight, "PRTWGT", 0x8);
        CACHED(decoder, decodeMethod, "DECMOD", 0x10);
        CACHED(decoder, centerDecode, "DECWIN", 0x20);
        CACHED(decoder, centerWindowLeft, "DECLFT", 0x40);
        CACHED(decoder, centerWindowBottom, "DECBOT", 0x40);
        CACHED(decoder, upcAddendaDelay, "DLYADD", 0x100);
        CACHED(power, triggerMode, "TRGMOD", 0x1);
        CACHED(power, triggerTimeout, "TRGSTO", 0x2);
        CACHED(power, triggerLowPowerTimeout, "TRGLPT", 0x4);
        CACHED(power, ledIntensityPercent, "PWRLDC", 0x8);
        CACHED(power, aimerDelay, "SCNDLY", 0x80);
        CACHED(power, autoAimerTimeout, "SCNAAM", 0x1000);
        CACHED(power, rs232LowPowerTimeout, "232LPT", 0x200);
        CACHED(imageAcquisition, fixedGain, "SNPGAN", 0x20);
        CACHED(imageAcquisition, frameRate, "SNPFRM", 0x80);
        CACHED(imageAcquisition, forceVga, "IMGVGA", 0x800);
        CACHED(imageTransfer, subsample, "IMGSUB", 0x2);
        CACHED(imageTransfer, windowLeft, "IMGWNL", 0x4);
        CACHED(imageTransfer, jpegQuality, "IMGJQF", 0x20);
        CACHED(sequenceMode, sequenceEnable, "SEQ_EN", 0x1);
#undef CACHED
#define CURRENT(record, member, tag, decode) \
    field(                                   \
        #record "." #member, tag, [] { return session().record.member; }, 0, noMask, decode)
        CURRENT(activeTrigger, triggerMode, "TRGMOD", same);
        CURRENT(activeTrigger, triggerTimeout, "TRGSTO", same);
        CURRENT(imgAcqu, whiteValue, "SNPWHT", same);
        CURRENT(imgAcqu, fixedGain, "SNPGAN", same);
        CURRENT(imgAcqu, fixedExposure, "SNPEXP", same);
        CURRENT(imgAcqu, frameRate, "SNPFRM", same);
        CURRENT(imgAcqu, forceVga, "IMGVGA", same);
        CURRENT(currentTransfer, subsample, "IMGSUB", same);
        CURRENT(currentTransfer, windowLeft, "IMGWNL", same);
        CURRENT(currentTransfer, windowRight, "IMGWNR", same);
        CURRENT(currentTransfer, jpegQuality, "IMGJQF", same);
        CURRENT(currentTransfer, compression, "IMGFMT", [number](const std::string& v) -> int64_t {
            const int64_t n = number(v);
            return n == 9 ? 1 : n == 5 ? 0 : 2;
        });
        CURRENT(currentTransfer, flipImage, "IMGROT",
                [number](const std::string& v) -> int64_t { return number(v) == 2 ? 1 : 0; });
        CURRENT(capabilities, columns, "IMGMXX", same);
        CURRENT(capabilities, rows, "IMGMXY", same);
        CURRENT(serialCache, baudRate, "232BAD", [number](const std::string& v) -> int64_t {
            const int64_t i = number(v);
            return i >= 0 && i < 13 ? kBaudRates[i] : 0xFFFFFFFFll;
        });
        CURRENT(serialCache, dataBits, "232WRD", [number](const std::string& v) -> int64_t {
            const int64_t i = number(v);
            return i >= 0 && i < 15 ? kWordFormats[i].dataBits : -2;
        });
        CURRENT(serialCache, parity, "232WRD", [number](const std::string& v) -> int64_t {
            const int64_t i = number(v);
            return i >= 0 && i < 15 ? static_cast<unsigned char>(kWordFormats[i].parity) : -2;
        });
#undef CURRENT
        field(
            "triggerTimeout of capture", "TRGSTO", [] { return connection().triggerTimeout; }, 0,
            noMask, same);
        field(
            "last IMGVGA", "IMGVGA", [] { return connection().lastImgVga; }, 0, noMask, same);
        // The lengths and enable switches of the cached symbologies.
        for (const SymbologyTags& row : symbologyTable()) {
            auto sub = [at = row.offset] {
                return reinterpret_cast<const SymbologyRecord*>(
                    reinterpret_cast<const char*>(&session().cache.symbology) + at);
            };
            if (row.kind == SubRecord::Lengths) {
                views_.push_back({row.maxTag, row.maxTag,
                                  [sub] { return int64_t{sub()->maxLength}; },
                                  [sub] { return (sub()->mask & 0x4) != 0; }, same});
                views_.push_back({row.minTag, row.minTag,
                                  [sub] { return int64_t{sub()->minLength}; },
                                  [sub] { return (sub()->mask & 0x2) != 0; }, same});
            }
            if (row.kind == SubRecord::Ocr || row.writeFlags.empty())
                continue;
            const FlagTag& first = row.writeFlags.front();
            if (first.kind == FlagKind::Bit && first.bit == 0)
                views_.push_back(
                    {first.tag, first.tag, [sub] { return int64_t{sub()->flags & 1}; },
                     [sub] { return (sub()->mask & 0x1) != 0; },
                     [number](const std::string& v) -> int64_t { return number(v) >= 1 ? 1 : 0; }});
        }
    }

    // Takes what the SDK holds now, before a call.
    void before() {
        held_.clear();
        for (const View& v : views_)
            held_.push_back({v.known(), v.sdk()});
    }

    // Each thing the SDK changed since before() that the engine does not
    // hold, and where the host's line or handshake is not the engine's; empty
    // when they agree.
    std::vector<std::string> after(CImager& driver) const {
        std::vector<std::string> faults;
        for (std::size_t i = 0; i < views_.size(); ++i) {
            const View& v = views_[i];
            const bool known = v.known();
            const int64_t now = v.sdk();
            if (!known || now == -1 ||
                (i < held_.size() && held_[i].known == known && held_[i].value == now))
                continue;
            const int64_t engine = v.engineValue(engine_.value(v.tag));
            if (now != engine)
                faults.push_back(std::string(v.name) + " is " + std::to_string(now) +
                                 ", the engine's " + v.tag + " " + std::to_string(engine));
        }
        _tagRS232_PORT_CONFIG port{};
        if (talvane::session().connected && driver.GetCommPortConfig(&port)) {
            if (port.baudRate != engine_.rate())
                faults.push_back("the host's port is at " + std::to_string(port.baudRate) +
                                 ", the engine at " + std::to_string(engine_.rate()));
            const std::string row = engine_.value("232WRD");
            const long r = row.empty() ? 2 : std::strtol(row.c_str(), nullptr, 10);
            if (r >= 0 && r < 15) {
                const talvane::WordFormat& w = talvane::kWordFormats[r];
                if (port.dataBits != w.dataBits ||
                    port.parity != talvane::DriverParityCode(static_cast<unsigned char>(w.parity)))
                    faults.push_back("the host's word format is not the engine's row " + row);
            }
            const bool engineFlow = engine_.value("232CTS") == "1";
            if (talvane::session().hardwareFlow != engineFlow)
                faults.push_back(std::string("the host's handshake is ") +
                                 (engineFlow ? "off, the engine's on" : "on, the engine's off"));
        }
        return faults;
    }

private:
    struct View {
        std::string name;
        std::string tag;
        std::function<int64_t()> sdk;
        std::function<bool()> known;
        std::function<int64_t(const std::string&)> engineValue;
    };
    struct Held {
        bool known;
        int64_t value;
    };
    const sim::EngineDevice& engine_;
    std::vector<View> views_;
    std::vector<Held> held_;
};

// The scans a hostile engine sends by itself, glued to its answers, and
// what reached the SDK's caller of them. The SDK runs no read thread on
// virtual time: settle() does its work, as the thread would between calls.
class ScanLedger {
public:
    // The ring of results, as a connection has it.
    ScanLedger() {
        talvane::Async& a = talvane::async();
        a.slots = std::make_unique<std::array<DecodeResult, talvane::kRingSlots>>();
        talvane::ClearRing();
    }
    ~ScanLedger() { talvane::async().slots.reset(); }
    ScanLedger(const ScanLedger&) = delete;
    ScanLedger& operator=(const ScanLedger&) = delete;

    // A new scan's decode frame, as the engine sends it.
    std::string next() {
        char data[16];
        std::snprintf(data, sizeof data, "SCAN%04d", ++sent_ % 10000);
        expected_.emplace_back(KVX_RESULT_DECODE, data);
        // The data's length in four digits, its three header bytes, GS, the
        // data: 8 characters each.
        return sim::EngineDevice::packet("MSGGET", std::string("0008Cj0\x1D") + data);
    }
    // A block of decoded data without a frame, its message followed by the
    // message markers ("MSGGET" and ACK): a scan, with decode headers or
    // without them.
    std::string marked() {
        char data[16];
        std::snprintf(data, sizeof data, "MARK%04d", ++sent_ % 10000);
        expected_.emplace_back(KVX_RESULT_DECODE, data);
        return std::string("0008Cj0\x1D") + data + "MSGGET\x06";
    }
    // Bytes outside every frame that the engine sends by itself while no
    // call waits and no answer is owed: decoded data of an engine that
    // sends no decode headers (they reach the caller once, whole, as a raw
    // scan), none of one that sends them.
    std::string raw(std::string bytes, bool reaches) {
        if (reaches) {
            ++sent_;
            expected_.emplace_back(KVX_RESULT_RAW_DECODE, bytes);
        }
        return bytes;
    }
    std::function<std::string()> maker() {
        return [this] { return next(); };
    }

    // Lets what the engine still sends arrive (time moves on until it has
    // sent everything), hands on what it sent by itself as the read thread
    // would, and collects every result: what differs from each scan sent
    // reaching the caller once, in order, and nothing else.
    std::vector<std::string> settle(platform::VirtualClock& clock) {
        std::vector<std::string> faults;
        // As the read thread polls while time passes.
        auto poll = [&] {
            for (int pass = 0; pass < 64; ++pass) {
                const bool busy = talvane::PollPendingDataOnce();
                collect(faults);
                if (!busy)
                    break;
            }
        };
        poll();
        for (int i = 0; i < 6000 && clock.pendingTimers() > 0; ++i) {
            clock.advance(std::chrono::milliseconds(10));
            poll();
        }
        // Until the SDK owes no answer any more and no frame is still
        // coming (what comes next is the engine's own), and past the pause
        // that ends a block.
        auto* driver = dynamic_cast<CComImager*>(talvane::session().driver);
        for (int i = 0; i < 2000 && driver && (driver->AnswerOwed() || driver->readQueueFill() > 0);
             ++i) {
            clock.advance(std::chrono::milliseconds(10));
            poll();
        }
        clock.advance(std::chrono::milliseconds(100));
        poll();
        if (!expected_.empty())
            faults.push_back(std::to_string(expected_.size()) + " scans lost, the first " +
                             printable(expected_.front().second));
        expected_.clear();
        return faults;
    }
    int sent() const { return sent_; }

private:
    void collect(std::vector<std::string>& faults) {
        talvane::Async& a = talvane::async();
        while (a.count > 0) {
            uint32_t type = 99;
            union {
                DecodeResult decode;
                RawDecodeResult raw;
            } record{};
            const uint32_t peekType = a.status[a.readIndex].type;
            record.decode.size =
                peekType == KVX_RESULT_RAW_DECODE ? sizeof(RawDecodeResult) : sizeof(DecodeResult);
            const uint32_t code = kvxGetAsyncResult(&type, &record);
            if (type != KVX_RESULT_DECODE && type != KVX_RESULT_RAW_DECODE) {
                faults.push_back("a result of type " + std::to_string(type) +
                                 " reached the caller");
                continue;
            }
            const std::string data = type == KVX_RESULT_RAW_DECODE
                                         ? std::string(record.raw.data, record.raw.length)
                                         : std::string(record.decode.data, record.decode.length);
            if (code != 0 || expected_.empty() || expected_.front().first != type ||
                data != expected_.front().second) {
                faults.push_back(
                    std::string(type == KVX_RESULT_RAW_DECODE ? "the raw scan \"" : "the scan \"") +
                    printable(data) + "\" (code " + std::to_string(code) +
                    ") reached the caller, expected " +
                    (expected_.empty() ? std::string("none")
                                       : printable(expected_.front().second)));
                continue;
            }
            expected_.pop_front();
        }
    }
    static std::string printable(const std::string& bytes) {
        std::string out;
        for (const char c : bytes) {
            if (c >= 0x20 && c < 0x7F) {
                out += c;
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "<%02x>", static_cast<unsigned char>(c));
                out += hex;
            }
        }
        return out;
    }

    int sent_ = 0;
    std::deque<std::pair<uint32_t, std::string>> expected_;
};

}  // namespace talvane_test
