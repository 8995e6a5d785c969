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

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "items.h"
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
            views_.push_back({name, tag, [get] { return static_cast<int64_t>(get()); },
                              [maskOf, bit] { return bit == 0 || (maskOf() & bit) != 0; },
                              std::move(decode)});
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

}  // namespace talvane_test
