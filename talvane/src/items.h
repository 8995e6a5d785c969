#pragma once
// The configuration items' readers and writers, and the helpers they share
// with the exported functions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "menu.h"
#include "talvane.h"

namespace talvane {

// A reply to queries, read for the tags asked: its whole entries that name
// one of them with a status byte (ACK a value, NAK or ENQ none), each tag
// once (a tag the reply answers twice, differently, is not answered). Their
// values are stored into the caches.
struct QueryReply {
    bool exchanged = false;  // the exchange brought a reply
    uint32_t length = 0;     // of the reply in the command buffer
    std::vector<ReplyEntry> entries;
    const ReplyEntry* find(std::string_view tag) const;
    bool answers(std::string_view tag) const;   // with a value or a refusal
    bool refuses(std::string_view tag) const;   // NAK or ENQ
    bool hasValue(std::string_view tag) const;  // answered, not refused
    // Stores what the reply says of the settings asked into the caches: by
    // a reader once the reply answers all it needs. A reply that does not
    // (cut short, naming other settings) leaves nothing of itself behind:
    // the SDK does not claim what it could not read.
    void keep() const;
};
// Sends a body of queries (framed by the driver, or here) and reads its
// reply to the end.
QueryReply askEngine(std::string_view body, bool framedHere = false, uint32_t capacity = 16384);
// The reply to `body` that lies in the command buffer.
QueryReply readQueryReply(std::string_view body, uint32_t length);

// Through a read of the engine's defaults ("^"), the SDK's records of what
// the engine holds (the cached items, the current acquisition, transfer
// and trigger settings, the serial cache, the capabilities) keep what they
// held: the defaults are handed to the caller, not taken for the engine's.
class KeepCurrentSettings {
public:
    explicit KeepCurrentSettings(char query);
    ~KeepCurrentSettings();
    KeepCurrentSettings(const KeepCurrentSettings&) = delete;
    KeepCurrentSettings& operator=(const KeepCurrentSettings&) = delete;

private:
    bool active_;
    AllConfig cache_{};
    SerialPortConfig serial_{};
    ImagerCapabilities capabilities_{};
    ImageAcquisitionConfig acquisition_{};
    ImageTransferConfig transfer_{};
    TriggerConfig trigger_{};
};

// Common checks of the exports: 14 without an engine, 15 for a pointer
// that is null or unreadable; 0 when both pass.
uint32_t checkConnectedPointer(const void* record);
// The pointer test alone: 15 for null or unreadable.
uint32_t checkPointer(const void* record);

// Clears one cached item (0-9) or all but the serial item (10).
void ResetConfigItems(uint32_t item);
void BuildSymbologySupport();

// The revision rule: the text between the ": " after the first "$" and the
// next "$"; empty when no ":" follows the "$"; the text itself without "$".
std::string RevisionText(std::string_view text);

// SEQBLK text of a sequence record; 15 when the text would not fit in 256
// characters.
uint32_t FormatSequenceBlocks(const SequenceModeConfig& record, std::string& text);
// Fills the record's blocks from SEQBLK text; 15 on a malformed text
// (blockCount 0 then).
uint32_t ParseSequenceBlocks(std::string_view text, SequenceModeConfig& record);

uint32_t ReadBeeperConfig(BeeperConfig* record, char query);
uint32_t WriteBeeperConfig(const BeeperConfig* record);
uint32_t ReadTriggerConfig(TriggerConfig* record, char query);
uint32_t WriteTriggerConfig(const TriggerConfig* record);
uint32_t ReadSequenceModeConfig(void* record, char query);
uint32_t WriteSequenceModeConfig(const void* record);
uint32_t ReadDecoderConfig(DecoderConfig* record, char query);
uint32_t WriteDecoderConfig(DecoderConfig* record);
uint32_t ReadPowerConfig(PowerConfig* record, char query);
uint32_t WritePowerConfig(const PowerConfig* record);
uint32_t ReadVersionInfo(VersionInfo* record);
uint32_t ReadImageAcquisitionConfig(ImageAcquisitionConfig* record, char query);
uint32_t WriteImageAcquisitionConfig(ImageAcquisitionConfig* record);
uint32_t ReadImageTransferConfig(void* record, char query);
uint32_t WriteImageTransferConfig(const void* record);
uint32_t ReadSerialPortConfig(SerialPortConfig* record, char query);
// `moved`, when given, tells whether the engine took the rate or the word
// format (its line moved, whatever the result says).
uint32_t WriteSerialPortConfig(const SerialPortConfig* record, bool* moved = nullptr);
uint32_t ReadSymbologyItem(int32_t symbology, void* record, char query);
uint32_t WriteSymbologyItem(int32_t symbology, const void* record);

// The engine's working mode: buffered (1) or not (0); the driver frames
// the command when driverFrames is set. Lets the read thread poll in
// unbuffered mode.
void SetBufferedMode(int mode, bool driverFrames);

// Starts (on) or stops the engine's reading: through the hardware-line
// library's trigger when it has one, else SYN "T"/"U" CR "." sent raw.
// Nonzero on success.
int SetSoftwareTrigger(int on);

// Older transfer layouts: direction 1 fills `full` from `older`, 0 writes
// `full` back into `older` (whose size says its layout).
void ConvertImageTransferLayout(ImageTransferConfig& full, void* older, int direction);

// Identification at connect: nonzero when the device answered its name.
int IdentifyDevice();
// Compares the firmware revision with the feature table; 1 when at least
// two revision numbers were found.
int CheckFirmwareFeatures();
// Sets the feature flags from a revision text; 1 when it held two numbers.
int ApplyFirmwareRevision(std::string_view revision);

// The serial settings' tables.
extern const uint32_t kBaudRates[13];
struct WordFormat {
    uint32_t dataBits;
    char parity;
    uint32_t stopBits;
};
extern const WordFormat kWordFormats[15];

// The line a menu body asks the engine to take: the rate of "232BAD", the
// word format of "232WRD", the RTS/CTS handshake of "232CTS" (the last
// entry of each; a query asks nothing).
struct LineRequest {
    std::optional<uint32_t> baudRate;
    std::optional<WordFormat> word;
    std::optional<bool> hardwareFlow;
    // A line tag set to a value outside its table: no line the host could
    // follow.
    bool strayRate = false, strayWord = false, strayFlow = false;
    bool empty() const {
        return !baudRate && !word && !hardwareFlow && !strayRate && !strayWord && !strayFlow;
    }
    std::vector<std::string> tags() const;  // of the parts asked
};
LineRequest LineRequestOf(std::string_view body);
// Whether the host's port can carry the line asked: 0, else the code that
// names what it cannot (268 the rate, 269 the word format, 16 RTS/CTS).
// Asked before the engine is told, so that a line this port cannot carry
// strands neither side.
uint32_t HostCanCarry(const LineRequest& request);
// Moves the host's port, the serial cache and the connection's handshake
// to what the engine's answer shows it took of the request, so that the
// link lives through the change; what it refused stays as it is. Where the
// answer does not tell (silence, a reply cut short or none), the engine is
// looked for with the probe on the host's line, then on the line asked, and
// asked its handshake. ok is false when the port could not follow (where
// the driver closed it, the connection has ended); moved, when the host's
// rate or word format moved.
struct LineFollowed {
    bool ok = true;
    bool moved = false;
};
LineFollowed FollowEngineLine(const LineRequest& request, const SettingsAnswer& answer);
// Connect: asks the engine for RTS/CTS where the port has it; whether the
// engine runs it now.
bool RequestHardwareFlow();

// A parity letter ('N', 'O', 'E', 'S', 'M') in the driver's numbering.
uint32_t DriverParityCode(uint32_t letter);
// A port name's number: the last up-to-three digits, modulo 256.
uint32_t PortNumberFromName(const char* name);

}  // namespace talvane
