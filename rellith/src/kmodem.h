#pragma once
// KMODEM: the engine's block transfer, XMODEM-1K with CRC-16 and additions.
//
// The receiver asks with "C"; the transmitter may first offer a header block
// (NUL, then 128 bytes of tag/size/value entries and their CRC) that
// announces the padded and unpadded lengths, a compression mode and flags;
// then numbered 128-byte (SOH) or 1024-byte (STX) blocks follow, each
// acknowledged, the transmitter running at most one block ahead of the
// acknowledgements; EOT ends the transfer. A failed block is recovered with
// an ETX handshake and sent again; either side cancels with ESC, a read and
// a second ESC.
//
// The object works over any KCOMM link, reports progress and asks whether
// it may go on through a KTRANSFER_STATUS, and wakes the device through a
// KCOMMAND_HANDLER before a send. A transfer runs in the caller's thread.

#include <cstdint>
#include <functional>

#include "rellith/imager.h"
#include "rellith/kstring.h"

class KMODEM {
public:
    // Results of a transfer (24-26 are internal answers of a wait).
    enum Result : int {
        kNothing = 0,          // no data to send
        kSuccess = 4,          //
        kUnresponsive = 7,     // receiver silent during the transfer or at its end
        kNoStart = 8,          // receiver never sent "C"
        kOtherCancelled = 10,  // the other side sent ESC
        kWeCancelled = 11,     // MayContinue said no
        kNumberTimeout = 12,   // receiver: no block number
        kNumberWrong = 13,     // receiver: wrong block number
        kInverseTimeout = 14,  // receiver: no inverse block number
        kInverseWrong = 15,    // receiver: wrong inverse block number
        kTypeTimeout = 16,     // receiver: no block type
        kTypeIllegal = 17,     // receiver: illegal block type
        kDataTimeout = 18,     // receiver: block data or header short
        kCrcTimeout = 19,      // receiver: no CRC
        kCrcWrong = 20,        // receiver: CRC wrong
        kModeUnknown = 21,     // compression mode unknown
        kTooLarge = 22,        // data larger than the receiver accepts
        kHeaderRefused = 23,   // header not acknowledged; the data went uncompressed
        kAnswerAck = 24,       //
        kAnswerNak = 25,       //
        kAnswerTimeout = 26,   //
    };

    // Header tags.
    static constexpr uint16_t kTagPaddedLength = 100;
    static constexpr uint16_t kTagLength = 101;
    static constexpr uint16_t kTagMode = 200;
    static constexpr uint16_t kTagFlags = 300;
    static constexpr uint32_t kFlagConfirmEot = 1;

    KMODEM(KCOMM* link, KTRANSFER_STATUS* status, KCOMMAND_HANDLER* handler);
    KMODEM(const KMODEM&) = delete;
    KMODEM& operator=(const KMODEM&) = delete;

    void SetRetries(uint32_t n) { retries_ = n; }
    void SetStartWait(uint32_t seconds) { startWait_ = seconds; }
    void SetCharacterTimeout(uint32_t ms) { characterTimeout_ = ms; }
    void SetAckWait(uint32_t seconds) { ackWait_ = seconds; }
    void SetFinalAckWait(uint32_t seconds) { finalAckWait_ = seconds; }
    // 23,040,000 / baud ms, kept between 200 and 2000.
    void SetCharacterTimeoutForBaudRate(uint32_t baud);
    void SetStreaming(bool on) { streaming_ = on; }
    void SetStopStreamingAfterError(bool on) { stopStreamingAfterError_ = on; }
    void SetShortBlocks(bool on) { shortBlocks_ = on; }
    void SetFallBackToShortBlocks(bool on) { fallBackToShortBlocks_ = on; }

    // Sends data after the start command (may be empty): waits for "C",
    // offers the header when asked (compressing the data with a non-zero
    // mode first), sends the blocks and EOT. A result of the table.
    int Send(const unsigned char* data, uint32_t length, const unsigned char* command,
             uint32_t commandLength, bool waitForSecondAck, bool header, int mode);
    int Send(KSTRING* data, KSTRING* command, bool waitForSecondAck, bool header, int mode);

    // Receives into a buffer of `maximum` bytes (the length out is what it
    // holds afterwards) or into a string (growable ones grow to the header's
    // lengths). `perBlock` gets each good block's data; false stops.
    using BlockCallback = std::function<bool(const unsigned char* data, uint32_t length)>;
    int Receive(unsigned char* buffer, uint32_t maximum, uint32_t* length,
                const BlockCallback& perBlock = {});
    int Receive(KSTRING* target, uint32_t maximum, const BlockCallback& perBlock = {});

    // The length on the wire after padding.
    static uint32_t PaddedLength(uint32_t length, bool shortBlocks);
    // The 130-byte header block: the four entries, zeros, CRC high byte first.
    static void BuildHeader(uint32_t paddedLength, uint32_t length, int mode, uint32_t flags,
                            unsigned char out[130]);
    // A data block of 128 or 1024 bytes: type, number, inverse, the data
    // padded with 0x00, CRC high byte first. `count` is at most `size`.
    static uint32_t BuildBlock(uint8_t number, const unsigned char* data, uint32_t count,
                               uint32_t size, unsigned char* out);

    const KSTRING& StatusText() const { return statusText_; }
    uint32_t AnnouncedTotal() const { return announcedTotal_; }

private:
    struct Received;
    int send(KSTRING& data, const unsigned char* command, uint32_t commandLength,
             bool waitForSecondAck, bool header, int mode);
    int receive(Received& into, uint32_t maximum, const BlockCallback& perBlock);
    int waitForAnswer(uint32_t seconds, uint32_t total);
    void abortSend();
    int cancelled(int answer);
    void cancelReceive();
    int readByte(uint32_t ms);  // the byte, or -1
    uint32_t readBytes(unsigned char* out, uint32_t count, uint32_t ms);
    void drainInput(uint32_t ms, uint32_t chunk);
    void write(const unsigned char* bytes, uint32_t count);
    void writeByte(unsigned char byte);
    void status(const char* text);
    void retryWarning(const char* format, ...);

    bool streaming_ = true;
    bool stopStreamingAfterError_ = false;
    bool shortBlocks_ = false;
    bool fallBackToShortBlocks_ = false;
    uint32_t characterTimeout_ = 200;
    uint32_t retries_ = 3;
    uint32_t startWait_ = 10;
    uint32_t announcedTotal_ = 0;
    uint32_t ackWait_ = 6;
    uint32_t finalAckWait_ = 60;
    KCOMM* link_;
    KTRANSFER_STATUS* transferStatus_;
    KCOMMAND_HANDLER* handler_;
    KSTRING statusText_{160, true};
};
