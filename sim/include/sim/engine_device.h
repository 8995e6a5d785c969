#pragma once
// An imager engine as the link driver sees it: it takes the wake byte (NUL)
// and framed commands, answers menu commands entry by entry with a status
// byte (ACK accepted, NAK refused, ENQ unknown) and "." at the end, answers
// the probe, switches its rate on "232BAD", records the special commands,
// and sends a decode result when triggered. It hears the host only at its
// own rate (115200 until "232BAD" moves it, and again after a download):
// bytes at another rate are noise.
// It can be told to be silent, slow or wrong.
//
// Frames it understands:
//   SYN "M" CR body "." or "!"   menu command; entries separated by ";",
//                                tags in either case:
//   SYN "Y" CR body "."            tag + "?" (current value), tag + "^"
//                                (default), tag + "*" (accepted range "low-high"),
//                                tag + value (set; refused with NAK when out of
//                                range or read-only, the current value kept;
//                                the OCR texts come between double quotes,
//                                which the engine does not keep),
//                                a group prefix + "?" or "^" (every tag of the
//                                group), "?" / "^" / "$" alone (every tag),
//                                P + "DFT", "SEQDFT", "DEFALT" (defaults),
//                                "ALLENA" + 0/1 (every enable switch),
//                                "PRECA2", "SUFCA2", "DFMCA3" (clear the
//                                prefixes, suffixes, data formats)
//   SYN "C" CR                   probe: answers ACK NAK and two bytes
//   SYN "N," word CR             special command ("N,RESET", ...): recorded;
//                                "N,DEVICETYPE" answers "APP," or "BOOT," and
//                                the device type; "N,NEWAPP" and "N,NEWBOOT"
//                                receive a KModem download (below);
//                                "N,SETBOOTCODEDOWNLOADMODE" is acknowledged
//   SYN "T" CR "." / SYN "U" CR "."  trigger on (with decode headers,
//                                "DECHDR1", one MSGGET packet with the decode
//                                result; without, the decoded data alone) / off
// A NUL outside a frame is the wake byte; other stray bytes are ignored.
// The tags and their values: sim/engine_tags.h.
//
// A KModem download: after "N,NEWAPP" or "N,NEWBOOT" the engine asks with
// "C", takes the header and the blocks (checking numbers, inverse numbers
// and CRCs; a failed block is NAKed and input is ignored until the ETX
// recovery), confirms the end, decompresses the data with the codecs and
// accepts it when it carries the right file mark for its device type; it
// then restarts at 115200 bit/s, whatever rate it had, and says so (an ACK
// after the restart time). A refused download leaves it as it was. Faults on request: a block
// NAKed as if corrupted, an acknowledgement lost, a cancel, a silent end, an
// image announced and never sent.

#include "sim/device.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

class EngineDevice final : public Device {
public:
    // How the engine answers.
    enum class Mode {
        Normal,
        Silent,   // no answer at all
        Nak,      // every entry refused
        Enq,      // every entry unknown
        Garbage,  // bytes without any status byte
    };

    // The rates of the "232BAD" index, 0 to 12.
    static constexpr uint32_t kRates[13] = {300,   600,   1200,   2400,   4800,   9600,  19200,
                                            38400, 57600, 115200, 230400, 460800, 921600};

    EngineDevice();

    void receive(std::string_view bytes, Line& line) override;
    void attach(Line& line) override;
    void detach(Line& line) override;

    // --- behaviour ---
    void setMode(Mode mode);
    // Every answer goes out after this delay (slow).
    void setReplyDelay(platform::Clock::Duration delay);
    // Answers go out one byte at a time, this far apart (slow).
    void setByteGap(platform::Clock::Duration gap);
    // The engine's own rate, one of kRates (its "232BAD" setting follows):
    // it hears and answers only while the host's line runs at it. False for
    // a rate outside the table.
    bool setRate(uint32_t baudRate);
    uint32_t rate() const;
    // A menu setting's current value; an unknown tag becomes a setting
    // without a range. The range a number must be in to be taken.
    void setValue(const std::string& tag, const std::string& value);
    void setRange(const std::string& tag, long low, long high);
    // Removes a setting: the engine then answers ENQ to its tag.
    void forget(const std::string& tag);
    // How an answer names its entries, as engines differ (both off by
    // default): a refused or unknown entry as its status byte alone, without
    // tag or value; each entry's six-character tag as the host wrote it,
    // small letters kept, instead of in capitals.
    void setUnnamedRefusals(bool on);
    void setTagsAsSent(bool on);
    std::string value(const std::string& tag) const;
    std::string defaultValue(const std::string& tag) const;
    // What a trigger decodes: the data and its three header bytes (AIM
    // identifier, code identifier, modifier).
    void setDecodeData(std::string data);
    void setDecodeHeader(char aimId, char codeId, char modifier);
    // The body of the MSGGET packet a trigger sends: the data's length as
    // four decimal digits, the three header bytes, GS (0x1D), the data.
    std::string decodeMessage() const;

    // --- hostile answers ---
    // A rule that rewrites the engine's answer to each menu command (the
    // identification query and the picture commands included) before it
    // goes out: given the command's body and the answer the engine would
    // give, the bytes to send instead (none: silence) and how much later.
    // The engine's own state follows each command as it always does,
    // whatever the rule makes of the answer. Null: every answer as it is.
    struct Answer {
        std::string bytes;
        platform::Clock::Duration delay{};
        // The bytes from `pauseAt` on come `pause` later than those before.
        std::size_t pauseAt = std::string::npos;
        platform::Clock::Duration pause{};
        // Further bytes after those, each piece `gap` after the piece before
        // it: more parts of the answer, a decode frame glued after it, the
        // answer sent again. They go out also after an empty answer.
        struct Piece {
            std::string bytes;
            platform::Clock::Duration gap{};
        };
        std::vector<Piece> then{};
    };
    using AnswerRule = std::function<Answer(std::string_view body, const std::string& answer)>;
    void setAnswerRule(AnswerRule rule);
    // The engine hears the host only while the host's data bits, parity and
    // stop bits are its own "232WRD" row too (off: the rate alone decides,
    // as on a pseudo-terminal, which carries no parity).
    void setHearsWordFormat(bool on);

    // --- pictures ---
    // A picture set here replaces the test pattern below: the engine takes
    // it on "IMGSNP" (acknowledged with ACK ".") and sends it on "IMGSHP" or
    // "IMGBOX": 8-bit grey, rows top to bottom, sent raw (form '2') as an
    // uncompressed image message. An empty picture makes an engine that takes
    // none: "IMGSNP" is refused (NAK ".").
    void setPicture(uint32_t width, uint32_t height, std::string pixels);
    // The image message of the picture: "IMGSHP" and its parameters, GS,
    // the pixels.
    std::string pictureMessage() const;
    // The whole image packet of the picture, as the engine sends it for
    // "IMGSHP" and as it may send it by itself (sendRaw).
    std::string picturePacket() const;

    // --- unsolicited data ---
    // SYN, 0xFE, the length of type word and body (uint32 little-endian),
    // CR, the 6-character type word, the body.
    static std::string packet(std::string_view typeWord, std::string_view body);
    // Sends a packet, or any bytes, to the host on the attached line; false
    // when no line is attached.
    bool sendPacket(std::string_view typeWord, std::string_view body,
                    platform::Clock::Duration delay = platform::Clock::Duration::zero());
    bool sendRaw(std::string_view bytes,
                 platform::Clock::Duration delay = platform::Clock::Duration::zero());

    // --- downloads ---
    void setDeviceType(uint32_t type);
    void setRunningBootCode(bool on);  // answers "BOOT," to the device-type command
    struct KmodemFaults {
        // Blocks by their place in the transfer (1 = the first; 0 = none).
        int nakBlock = 0;          // NAK this block once, as if it came corrupted
        int loseAckOfBlock = 0;    // do not acknowledge this block once
        int cancelAtBlock = 0;     // ESC instead of acknowledging this block
        bool silentEnd = false;    // never acknowledge the end
        int corruptSentBlock = 0;  // an image block sent with a wrong CRC once
        // An image's reply header goes out, its blocks never do.
        bool withholdImage = false;
    };
    void setKmodemFaults(const KmodemFaults& faults);
    // The last download the engine took whole and accepted (decompressed),
    // and how many it refused (wrong mark or device type, bad data).
    std::string firmware() const;
    std::string bootCode() const;
    int refusedDownloads() const;
    bool kmodemActive() const;

    // --- images ---
    // Until a picture is set, "IMGSNP" takes a picture (acknowledged);
    // "IMGSHP" sends it: the reply
    // header (SYN, 0xFE, length, CR, "IMGSHP", '2' or '3', 'P'), then the
    // tagged image message ("IMGSHP", its parameters, GS, the image encoded
    // in the asked format F over the asked window L, T, R, B and step S),
    // raw ("2P") or in KModem blocks ("3P"). The picture is a pattern of
    // 640 x 480 pixels; pixel(x, y) gives it.
    static unsigned char pixel(int x, int y);
    // The pixels of the last image sent (window and step applied).
    std::string lastImage() const;

    // --- what the engine saw ---
    // Every byte, in order, and each complete frame as received (the newest
    // kTranscriptBytes and kTranscriptEntries).
    std::string received() const;
    std::vector<std::string> commands() const;
    int wakeBytes() const;  // NULs outside frames

private:
    void handleFrame(const std::string& frame, Line& line);
    struct Setting {
        std::string current;
        std::string initial;
        long low = 0;
        long high = 0;
        bool ranged = false;
        unsigned flags = 0;
    };
    std::string menuReply(const std::string& body, uint32_t& newRate);
    std::string entryReply(const std::string& entry, uint32_t& newRate);
    std::string settingReply(const std::string& tag, const std::string& value, char status) const;
    std::string decodeBody() const;
    void resetGroup(std::string_view prefix);
    void answer(std::string_view bytes, Line& line);
    // A menu command's answer through the answer rule.
    void answerMenu(std::string_view body, const std::string& bytes, Line& line);
    bool hearsWordFormat(const platform::SerialSettings& host) const;
    AnswerRule answerRule_;
    bool hearsWordFormat_ = false;
    void setRateLocked(uint32_t baudRate);  // one of kRates

    mutable std::mutex mutex_;
    Line* line_ = nullptr;
    Mode mode_ = Mode::Normal;
    bool unnamedRefusals_ = false;
    bool tagsAsSent_ = false;
    platform::Clock::Duration replyDelay_{};
    platform::Clock::Duration byteGap_{};
    uint32_t rate_ = 115200;
    std::map<std::string, Setting> settings_;
    std::string decodeData_ = "0123456789";
    uint32_t pictureWidth_ = 0;
    uint32_t pictureHeight_ = 0;
    std::string picture_;
    bool pictureSet_ = false;
    std::string pictureMessageLocked() const;
    std::string picturePacketLocked() const;
    bool pictureCommand(const std::string& body, Line& line);
    char decodeHeader_[3] = {'C', 'j', '0'};  // Code 128
    std::string received_;
    std::vector<std::string> commands_;
    int wakeBytes_ = 0;
    std::string frame_;  // a frame being received, from its SYN

    // A KModem download in progress.
    struct Kmodem {
        bool active = false;
        bool boot = false;
        std::string input;  // bytes not yet handled
        bool headerNext = false;
        bool hasHeader = false;
        uint32_t length = 0;
        uint32_t mode = 0;
        uint32_t flags = 0;
        uint8_t expected = 1;
        std::vector<uint32_t> blockSizes;
        std::string data;
        bool skipUntilEtx = false;
        bool etxSeen = false;
        bool eotSeen = false;
        bool escSeen = false;
    };
    void startKmodem(bool boot, Line& line);
    void kmodemInput(Line& line);
    void finishKmodem(Line& line);
    bool acceptDownload(const std::string& image, bool boot) const;
    void imageCommand(const std::string& body, Line& line);
    // A KModem send of an image to the host.
    struct KmodemOut {
        enum Stage {
            WaitReady,
            HeaderOffered,
            HeaderSent,
            Blocks,
            Recover,
            RecoverAgain,
            End,
            EndAgain
        };
        bool active = false;
        Stage stage = WaitReady;
        std::string data;
        std::size_t pos = 0;
        uint8_t number = 1;
        int place = 1;  // the current block's place in the transfer
    };
    void kmodemOutInput(std::string_view bytes, Line& line);
    void sendImageBlock(Line& line);
    KmodemOut kmodemOut_;
    std::string lastImage_;
    Kmodem kmodem_;
    KmodemFaults faults_;
    uint32_t deviceType_ = 7;
    bool runningBootCode_ = false;
    std::string firmware_;
    std::string bootCode_;
    int refused_ = 0;
};

}  // namespace sim
