#pragma once
// KTAG: the engine's tagged-parameter messages. A message is a command name,
// parameters each written as its value and then its name, GS, and data:
//
//   [SYN 0xFE count(uint32 LE) CR] name [P-value "P"] value name ... GS data
//
// A KTAG owns a table of parameter entries (fixed per class), decodes
// messages and replies into it and encodes it into messages. KTAG_IMAGE adds
// the image parameters and the image-header rules; KTAG_IMAGE_SHIP is the
// "IMGSHP" image object whose data is the image the codecs decode.

#include <cstdint>
#include <string>
#include <vector>

#include "codec/image_formats.h"
#include "rellith/imager.h"
#include "rellith/kstring.h"

class KTAG {
public:
    // Decode results.
    enum Result : int {
        kFailed = 0,  // "P" out of range
        kOk = 1,
        kRefused = 2,  // NAK or ENQ, or a malformed image header
        kUnknownName = 3,
        kEmptyName = 4,
        kNoValue = 5,
        kNoGs = 6,
        kNoClosingQuote = 8,
        kNoTarget = 10,
        kNoPacketHeader = 25,
        // Setters.
        kSetOutOfRange = 13,
        kSetWrongKind = 14,
        kTableDiffers = 11,
    };
    // Whether a decode result counts as success (1, 3, or a bad value).
    static bool Succeeded(int result) {
        return result == kOk || result == kUnknownName || result < 0;
    }

    struct Entry {
        std::string name;
        bool text = false;
        int32_t defaultNumber = 0;
        std::string defaultText;
        int32_t minimum = 0;
        int32_t maximum = 0;
        int32_t* number = nullptr;
        KSTRING* string = nullptr;
        bool rangeChecked = false;
        bool alwaysSent = false;
        bool received = false;
    };

    KTAG(KCOMM* link, KTRANSFER_STATUS* status, KCOMMAND_HANDLER* handler, int32_t rspreqDefault);
    virtual ~KTAG();
    KTAG(const KTAG&) = delete;
    KTAG& operator=(const KTAG&) = delete;

    // Adding a name that exists returns its index.
    int AddNumber(const char* name, int32_t* value, int32_t defaultValue, bool rangeChecked,
                  int32_t minimum, int32_t maximum, bool alwaysSent);
    int AddText(const char* name, KSTRING* value, const char* defaultValue, bool alwaysSent);
    int SetNumber(const char* name, int32_t value);
    int SetText(const char* name, const char* value);
    int Reset(const char* name);
    void ResetAll();
    bool Received(const char* name) const;
    // Every value and mark from a table of the same shape; 11 (and nothing
    // copied) when the count, a name, a kind or a range differs.
    int CopyFrom(const KTAG& other);
    int Find(const char* name, size_t length) const;  // -1 when none
    const std::vector<Entry>& Entries() const { return entries_; }

    // Decoding (results above).
    int DecodeParameters(const unsigned char* text, uint32_t length);
    int DecodeReply(const unsigned char* text, uint32_t length, uint32_t* tailLength = nullptr);
    int DecodeWithData(const unsigned char* message, uint32_t length, bool headerRequired);
    // The table as a message: prefix, parameters, GS, data; with the packet
    // header when asked.
    bool Encode(KSTRING* out, const unsigned char* data, uint32_t dataLength, bool packetHeader);

    // Moving the table and data over the link. Sending: the message by the
    // protocol in "P" (3-5 by KModem with compression 7, 0 and 6, the
    // command prefix as start command; else the prefix and the rest written
    // in pieces of at most 2048 bytes). Receiving, after the command name:
    // the protocol ("<digits>P") from the link, then the rest into the
    // target (by KModem, or `expected` raw bytes). False on failure, with
    // the reason in the status text.
    bool SendData(const unsigned char* data, uint32_t length, bool packetHeader);
    bool ReceiveData(KSTRING* target, uint32_t expected);
    const KSTRING& StatusText() const { return statusText_; }
    void SetReadTimeout(uint32_t ms) { readTimeoutMs_ = ms; }

    void SetCommandName(const char* name) { command_.Assign(name); }
    const KSTRING& CommandName() const { return command_; }
    void SetDataTarget(KSTRING* target) { dataTarget_ = target; }

    int32_t P = 2;
    int32_t REQP = -1;
    int32_t CR = 0;
    int32_t RSPREQ = 0;
    int32_t PRSPREQ = 0;
    KSTRING DEVADDR{20, true};
    KSTRING DEVNAME{20, true};

protected:
    // Hooks of the derived classes (KTAG's bodies do nothing).
    virtual void PostDecodeCheck(int& result);
    virtual void PostDecodeComplete(int& result);
    virtual bool PreDecodeWithData(const unsigned char* message, uint32_t length, int& result);
    virtual void AfterDataDecode(int& result);
    virtual bool BuildHeader(KSTRING* out);
    virtual bool ParameterReceived(const Entry& entry, int& result);

    std::vector<Entry> entries_;
    KSTRING command_{20, true};
    KSTRING* dataTarget_ = nullptr;
    KSTRING statusText_{160, true};
    uint32_t readTimeoutMs_ = 1000;  // the link's read time-out
    KCOMM* link_;
    KTRANSFER_STATUS* status_;
    KCOMMAND_HANDLER* handler_;
};

// An image command: the window, depth, subsampling, format and the other
// image parameters, kept partly in the image object's fields (F, D, J).
class KTAG_IMAGE : public KTAG, public rellith::ImageObject {
public:
    KTAG_IMAGE(KCOMM* link, KTRANSFER_STATUS* status, KCOMMAND_HANDLER* handler,
               const char* commandName);

    int32_t L = 0, R = 0, B = 2047, T = 0, M = 0, S = 1;
    int32_t C = 0, E = 0, IR = 0, H = 0, I = 0, IX = 0, IY = 0, Q = 0, V = 0, Z = 0, U = 0, A = 0,
            K = 0, W = 0, G = 0, X = 0, O = 0, Y = 0, IF = 0, IG = 0, Tilde = 0;

    // Extra results of the image hooks.
    static constexpr int kBadWindow = 10001;
    static constexpr int kBadDepth = 10002;
    static constexpr int kBadMargin = 10003;
    static constexpr int kBadSize = 10005;

protected:
    void PostDecodeCheck(int& result) override;
    void PostDecodeComplete(int& result) override;
    bool PreDecodeWithData(const unsigned char* message, uint32_t length, int& result) override;
    bool BuildHeader(KSTRING* out) override;
    bool ParameterReceived(const Entry& entry, int& result) override;
};

// The "IMGSHP" image object whose data target is its image buffer.
class KTAG_IMAGE_SHIP final : public KTAG_IMAGE {
public:
    KTAG_IMAGE_SHIP(KCOMM* link, KTRANSFER_STATUS* status, KCOMMAND_HANDLER* handler);
};
