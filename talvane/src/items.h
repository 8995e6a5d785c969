#pragma once
// The configuration items' readers and writers, and the helpers they share
// with the exported functions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "talvane.h"

namespace talvane {

struct SettingsAnswer;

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
// entry of each; values outside the tables ask nothing).
struct LineRequest {
    std::optional<uint32_t> baudRate;
    std::optional<WordFormat> word;
    std::optional<bool> hardwareFlow;
    bool empty() const { return !baudRate && !word && !hardwareFlow; }
};
LineRequest LineRequestOf(std::string_view body);
// Moves the host's port, the serial cache and the connection's handshake
// to what the engine's answer shows it took of the request, so that the
// link lives through the change; what it did not take stays as it is.
// False when the port could not follow.
bool FollowEngineLine(const LineRequest& request, const SettingsAnswer& answer);

// A parity letter ('N', 'O', 'E', 'S', 'M') in the driver's numbering.
uint32_t DriverParityCode(uint32_t letter);
// A port name's number: the last up-to-three digits, modulo 256.
uint32_t PortNumberFromName(const char* name);

}  // namespace talvane
