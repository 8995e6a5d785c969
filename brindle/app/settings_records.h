/*
 * Plain data records, one struct per settings group, symbology, rules block, PC serial port and
 * imager region. Each has a defaulted operator== that compares every member in declaration order,
 * so a member added later is compared with no further change. SettingsRecords gathers the eight
 * general groups and 26 symbology records, so two documents' records compare in one expression.
 * The settings file reaches the group and symbology members through field tables and FieldRef
 * indices. The imager arrays are read and written by word position, so their sizes and the word
 * places in kAllItemsLayout are part of the file layout.
 */
#pragma once
// The records of the settings document: the general settings groups, the
// string settings, the 26 symbology records, the editing rules, the serial
// record, the imager region of the Xandrel model and the raw device blocks.
//
// Every group and symbology record has a field table (settings_fields.h) that
// names its fields in order; the file, the defaults and the snapshot walk
// those tables. Whole numbers are 32-bit signed; texts are byte strings kept
// exactly as typed (escape texts: a non-printable byte is "\x" and two hex
// digits), never converted through a locale.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace brindle {

// ---- General settings groups (each ends with its group flag) ----

struct TransmissionSettings {
    // The zero initialisers hold only for a default-constructed record. When a file is read,
    // fields the file does not carry take what applyModelDefaults and readRecord's whenAbsent
    // values give them.
    std::int32_t preambleTransmission = 0;
    std::int32_t postambleTransmission = 0;
    std::int32_t dataGroup1Position = 0;
    std::int32_t dataGroup2Position = 0;
    std::int32_t dataGroup3Position = 0;
    std::int32_t dataGroup4Position = 0;
    std::int32_t codeIdPosition = 0;
    std::int32_t codeIdTransmission = 0;
    std::int32_t codeLengthTransmission = 0;
    std::int32_t codeNameTransmission = 0;
    std::int32_t caseConversion = 0;
    std::int32_t ibmCode39Conversion = 0;
    std::int32_t ibmUsbDeviceUsage = 0;
    std::int32_t maxTransmitMessage = 0;
    std::int32_t ibmSliceControl = 0;
    std::int32_t ibmMaxSliceLength = 0;
    std::int32_t gtinEnable = 0;
    std::int32_t charConversion1From = 0;
    std::int32_t charConversion1To = 0;
    std::int32_t charConversion2From = 0;
    std::int32_t charConversion2To = 0;
    // Like every general group but InterfaceSettings, this one ends with its flag; the generic
    // payload moves these groups field by field through their tables, skipping what inFile
    // excludes for the file's version and layout.
    std::int32_t transmissionGroupFlag = 0;
    // Defaulted, so it compares all members in order; SettingsRecords' own defaulted operator==
    // needs one on each member type.
    bool operator==(const TransmissionSettings&) const = default;
};

struct IndicationSettings {
    std::int32_t powerOnAlert = 0;
    std::int32_t ledIndication = 0;
    std::int32_t beeperIndication = 0;
    std::int32_t beepLoudness = 0;       // 0-7
    // Counted in steps of 100 Hz, so a stored 25 stands for 2500 Hz.
    std::int32_t beepToneFrequency = 0;  // 100 Hz
    std::int32_t beepToneDuration = 0;   // 10 ms
    std::int32_t beepLampOption1 = 0;
    std::int32_t beepLampOption2 = 0;
    std::int32_t beepLampOption3 = 0;
    std::int32_t inquiryBeep = 0;
    std::int32_t cradleBeepLoudness = 0;
    std::int32_t indicationGroupFlag = 0;
    bool operator==(const IndicationSettings&) const = default;
};

struct ScanSettings {
    std::int32_t scanningMode = 0;
    // Whole seconds, unlike doubleReadTimeout beside it, where 50 means 500 ms.
    std::int32_t standbyDuration = 0;    // seconds
    std::int32_t doubleReadTimeout = 0;  // 10 ms
    std::int32_t doubleConfirm = 0;
    std::int32_t supplementCheckCount = 0;
    std::int32_t globalMinCodeLength = 0;
    std::int32_t globalMaxCodeLength = 0;
    std::int32_t invertedImageScan = 0;
    std::int32_t ctsTrigger = 0;
    std::int32_t powerSaving = 0;
    std::int32_t positionIndication = 0;
    std::int32_t standMode = 0;
    std::int32_t handcuffAlarmDuration = 0;
    std::int32_t batchMode = 0;
    std::int32_t isbtConcatenationTimeout = 0;
    std::int32_t scanGroupFlag = 0;
    bool operator==(const ScanSettings&) const = default;
};

struct KeyboardSettings {
    std::int32_t keyboardType = 0;
    std::int32_t keyboardLayout = 0;
    std::int32_t keyboardSpeed = 0;
    std::int32_t functionKey = 0;
    std::int32_t numericKey = 0;
    std::int32_t capsLock = 0;
    std::int32_t powerOnSimulation = 0;
    // The two keyboard delays use different steps: 5 here is 5 ms, while 5 in keyboardBlockDelay
    // is 50 ms.
    std::int32_t keyboardInterCharDelay = 0;  // ms
    std::int32_t keyboardBlockDelay = 0;      // 10 ms
    std::int32_t keyboardGroupFlag = 0;
    bool operator==(const KeyboardSettings&) const = default;
};

// The scanner's own serial port.
struct Rs232Settings {
    std::int32_t flowControl = 0;
    std::int32_t rs232InterCharDelay = 0;  // ms
    std::int32_t rs232BlockDelay = 0;      // 10 ms
    // Counted in steps of 100 ms, so 3 stands for 300 ms, ten times the step of rs232BlockDelay.
    std::int32_t responseDelay = 0;        // 100 ms
    // These codes start at 0 = 300, while SerialPortSettings::baudCode for the PC's port starts at
    // 2 = 300, so a value cannot pass between the two structs unchanged.
    std::int32_t baudRate = 0;             // 0 = 300 ... 7 = 38400, 8 = 57600, 9 = 115200
    std::int32_t parity = 0;
    std::int32_t dataBits = 0;
    std::int32_t stopBits = 0;
    std::int32_t rs232GroupFlag = 0;
    bool operator==(const Rs232Settings&) const = default;
};

struct WandSettings {
    std::int32_t barSpacePolarity = 0;
    std::int32_t initialPolarity = 0;
    std::int32_t outputSpeed = 0;    // 0 = 620 ... 5 = 20000 pps
    std::int32_t marginDelay = 0;    // 10 pixels
    std::int32_t transmitDelay = 0;  // 10 ms
    std::int32_t supplementAutoDiscrimination = 0;
    std::int32_t supplementPrefix378_379 = 0;
    std::int32_t supplementPrefix414_419 = 0;
    std::int32_t supplementPrefix434_439 = 0;
    std::int32_t supplementPrefix977 = 0;
    std::int32_t supplementPrefix978 = 0;
    std::int32_t supplementPrefix979 = 0;
    std::int32_t wandGroupFlag = 0;
    bool operator==(const WandSettings&) const = default;
};

struct InterfaceSettings {
    // 0 keyboard wedge, 1 RS-232, 2 wand emulation, 3 USB, 4 automatic, 5 IBM
    std::int32_t interfaceSelection = 0;
    std::int32_t bluetoothConnection = 0;
    std::int32_t bluetoothReconnect = 0;
    std::int32_t interfaceRowItem4 = 0;
    std::int32_t interfaceRowItem5 = 0;
    std::int32_t interfaceReserved1 = 0;
    std::int32_t interfaceReserved2 = 0;
    std::int32_t interfaceReserved3 = 0;
    std::int32_t upgradeMode = 0;
    std::int32_t interfaceSpare1 = 0;
    std::int32_t interfaceSpare2 = 0;
    std::int32_t interfaceSpare3 = 0;
    std::int32_t interfaceSpare4 = 0;
    std::int32_t interfaceSpare5 = 0;
    std::int32_t interfaceSpare6 = 0;
    std::int32_t interfaceSpare7 = 0;
    std::int32_t interfaceGroupFlag = 0;
    // The only general-group member placed after its group's flag, so this group does not end with
    // its flag.
    std::int32_t interfaceExtra = 0;
    bool operator==(const InterfaceSettings&) const = default;
};

// Escape texts. Short layout: slot 9 = configuration ID, slot 10 = GTIN ID,
// slots 11-17 unused. Long layout: slots 9-14 = insert groups 5-10, slot 15 =
// configuration ID, slot 16 = GTIN ID, slot 17 = UCC/EAN ID.
struct StringSettings {
    // Kept as raw bytes. In the file each text is a counted text, and wide texts are narrowed to
    // Windows-1252 on reading, so none of these strings ever hold 16-bit characters.
    std::string prefix;
    std::string suffix;
    std::string preamble;
    std::string postamble;
    std::string insertGroup1;
    std::string insertGroup2;
    std::string insertGroup3;
    std::string insertGroup4;
    // Files before version 2050 carry none of slots 9-17, so when such a file is read these nine
    // texts take their whenAbsent values from the field table.
    std::string stringSlot9;
    std::string stringSlot10;
    std::string stringSlot11;
    std::string stringSlot12;
    std::string stringSlot13;
    std::string stringSlot14;
    std::string stringSlot15;
    std::string stringSlot16;
    std::string stringSlot17;
    // The one word in this record; every other member is a text.
    std::int32_t stringGroupFlag = 0;
    bool operator==(const StringSettings&) const = default;
};

// ---- Symbology records (each ends with its `selected` flag) ----
// On models 13-16 and 18-24 (and 26 for EAN-8/EAN-13) `checkDigitVerify`
// holds the combined check-digit mode and `checkDigitTransmit` the
// symbology's Morvellan flag; see the symbology pages.

struct Code11Settings {
    // The symbology records share an opening but not a fixed layout. Ean8, Ean13, UpcA, UpcE,
    // Pdf417, Code16k, MicroPdf and Code45 have no maxLength or minLength, and DataBar14 and
    // DataBarLimited keep checkDigitTransmit without checkDigitVerify. Code that walks the records
    // by position must therefore follow each record's own field table.
    std::int32_t readingEnabled = 0;
    std::int32_t checkDigitVerify = 0;
    std::int32_t checkDigitTransmit = 0;
    std::int32_t maxLength = 0;
    std::int32_t minLength = 0;
    std::int32_t truncateLeading = 0;
    std::int32_t truncateEnding = 0;
    // Texts and words sit in one field sequence; writeRecord and readRecord pick a word or a
    // counted text for each field by its kind.
    std::string codeId;
    std::int32_t insertGroupSelect1 = 0;
    std::int32_t insertGroupSelect2 = 0;
    std::int32_t selected = 0;
    bool operator==(const Code11Settings&) const = default;
};

struct Code39Settings {
    std::int32_t readingEnabled = 0;
    std::int32_t checkDigitVerify = 0;
    std::int32_t checkDigitTransmit = 0;
    std::int32_t maxLength = 0;
    std::int32_t minLength = 0;
    std::int32_t truncateLeading = 0;
    std::int32_t truncateEnding = 0;
    std::string codeId;
    std::int32_t insertGroupSelect1 = 0;
    std::int32_t insertGroupSelect2 = 0;
    std::int32_t format = 0;
    std::int32_t append = 0;
    std::int32_t spare = 0;
    std::int32_t startStopTransmit = 0;
    std::int32_t selected = 0;
    bool operator==(const Code39Settings&) const = default;
};

struct Code93Settings {
    std::int32_t readingEnabled = 0;
    std::int32_t checkDigitVerify = 0;
    std::int32_t checkDigitTransmit = 0;
    std::int32_t maxLength = 0;
    std::int32_t minLength = 0;
    std::int32_t truncateLeading = 0;
    std::int32_t truncateEnding = 0;
    std::string codeId;
    std::int32_t insertGroupSelect1 = 0;
    std::int32_t insertGroupSelect2 = 0;
    std::int32_t selected = 0;
    bool operator==(const Code93Settings&) const = default;
};

struct Code128Settings {
    std::int32_t readingEnabled = 0;
    std::int32_t checkDigitVerify = 0;
    std::int32_t checkDigitTransmit = 0;
    std::int32_t maxLength = 0;
    std::int32_t minLength = 0;
    std::int32_t truncateLeading = 0;
    std::int32_t truncateEnding = 0;
    std::string codeId;
    std::int32_t insertGroupSelect1 = 0;
    std::int32_t insertGroupSelect2 = 0;
    std::int32_t format = 0;
    std::int32_t append = 0;
    // Code128 carries three more texts besides codeId, interleaved with words; each one takes its
    // place in the sequence as a counted text.
    std::string ucc128IdText;
    std::string fieldSeparator;
    std::int32_t isbt = 0;
    std::string ucc128IdTextB;
    std::int32_t selected = 0;
    bool operator==(const Code128Settings&) const = default;
};

struct CodabarSettings {
    std::int32_t readingEnabled = 0;
    std::int32_t checkDigitVerify = 0;
    std::int32_t checkDigitTransmit = 0;
    std::int32_t maxLength = 0;
    std::int32_t minLength = 0;
    std::int32_t truncateLeading = 0;
    std::int32_t truncateEnding = 0;
    std::string codeId;
    std::int32_t insertGroupSelect1 = 0;
    std::int32_t insertGroupSelect2 = 0;
    std::int32_t startStopType = 0;
    std::int32_t startStopTransmit = 0;
    std::int32_t selected = 0;
    bool operator==(const CodabarSettings&) const = default;
};

struct Ean8Settings {
    std::int32_t readingEnabled = 0;
    std::int32_t checkDigitVerify = 0;
    std::int32_t checkDigitTransmit = 0;
    std::int32_t truncateLeading = 0;
    std::int32_t truncateEnding = 0;
    std::string codeId;
    std::int32_t insertGroupSelect1 = 0;
    std::int32_t insertGroupSelect2 = 0;
    std::int32_t supplementDigits = 0;
    std::int32_t truncationExpansion = 0;
    std::int32_t expansion = 0;
    std::int32_t selected = 0;
    bool operator==(const Ean8Settings&) const = default;
};

struct Ean13Settings {
    std::int32_t readingEnabled = 0;
    std::int32_t checkDigitVerify = 0;
    std::int32_t checkDigitTransmit = 0;
    std::int32_t truncateLeading = 0;
    std::int32_t truncateEnding = 0;
    std::string codeId;
    std::int32_t insertGroupSelect1 = 0;
    std::int32_t insertGroupSelect2 = 0;
    std::int32_t supplementDigits = 0;
    std::int32_t spare = 0;
    std::int32_t isbnConversion = 0;
    // A second text in this record, written as a counted text between the words around it.
    std::string isbnId;
    std::int32_t selected = 0;
    bool operator==(const Ean13Settings&) const = default;
};

struct Industrial25Settings {
    std::int32_t readingEnabled = 0;
    // Sits where most records keep checkDigitVerify, with morvellanEnabled in the place of
    // checkDigitTransmit, so these two members are not check-digit fields by position.
    std::int32_t spare = 0;
    std::int32_t morvellanEnabled = 0;
    std::int32_t maxLength = 0;
    std::int32_t minLength = 0;
    std::int32_t truncateLeading = 0;
    std::int32_t truncateEnding = 0;
    std::string codeId;
    std::int32_t insertGroupSelect1 = 0;
    std::int32_t insertGroupSelect2 = 0;
    std::int32_t selected = 0;
    bool operator==(const Industrial25Settings&) const = default;
};

struct Interleaved25Settings {
    std::int32_t readingEnabled = 0;
    std::int32_t checkDigitVerify = 0;
    std::int32_t checkDigitTransmit = 0;
    std::int32_t maxLength = 0;
    std::int32_t minLength = 0;
    std::int32_t truncateLeading = 0;
    std::int32_t truncateEnding = 0;
    std::string codeId;
    std::int32_t insertGroupSelect1 = 0;
    std::int32_t insertGroupSelect2 = 0;
    std::int32_t spare = 0;
    // A text among the trailing words, read and written as a counted text like codeId.
    std::string spareText;
    std::int32_t fixedLength1 = 0;
    std::int32_t fixedLength2 = 0;
    std::int32_t selected = 0;
    bool operator==(const Interleaved25Settings&) const = default;
};

struct Standard25Settings {
    std::int32_t readingEnabled = 0;
    std::int32_t checkDigitVerify = 0;
    std::int32_t checkDigitTransmit = 0;
    std::int32_t maxLength = 0;
    std::int32_t minLength = 0;
    std::int32_t truncateLeading = 0;
    std::int32_t truncateEnding = 0;
    std::string codeId;
    std::int32_t insertGroupSelect1 = 0;
    std::int32_t insertGroupSelect2 = 0;
    std::int32_t selected = 0;
    bool operator==(const Standard25Settings&) const = default;
};

struct MsiPlesseySettings {
    std::int32_t readingEnabled = 0;
    std::int32_t checkDigitVerify = 0;
    std::int32_t checkDigitTransmit = 0;
    std::int32_t maxLength = 0;
    std::int32_t minLength = 0;
    std::int32_t truncateLeading = 0;
    std::int32_t truncateEnding = 0;
    std::string codeId;
    std::int32_t insertGroupSelect1 = 0;
    std::int32_t insertGroupSelect2 = 0;
    std::int32_t selected = 0;
    bool operator==(const MsiPlesseySettings&) const = default;
};

struct UkPlesseySettings {
    std::int32_t readingEnabled = 0;
    std::int32_t checkDigitVerify = 0;
    std::int32_t checkDigitTransmit = 0;
    std::int32_t maxLength = 0;
    std::int32_t minLength = 0;
    std::int32_t truncateLeading = 0;
    std::int32_t truncateEnding = 0;
    std::string codeId;
    std::int32_t insertGroupSelect1 = 0;
    std::int32_t insertGroupSelect2 = 0;
    std::int32_t selected = 0;
    bool operator==(const UkPlesseySettings&) const = default;
};

struct TelepenSettings {
    std::int32_t readingEnabled = 0;
    std::int32_t checkDigitVerify = 0;
    std::int32_t checkDigitTransmit = 0;
    std::int32_t maxLength = 0;
    std::int32_t minLength = 0;
    std::int32_t truncateLeading = 0;
    std::int32_t truncateEnding = 0;
    std::string codeId;
    std::int32_t insertGroupSelect1 = 0;
    std::int32_t insertGroupSelect2 = 0;
    std::int32_t format = 0;
    std::int32_t selected = 0;
    bool operator==(const TelepenSettings&) const = default;
};

struct UpcASettings {
    std::int32_t readingEnabled = 0;
    std::int32_t checkDigitVerify = 0;
    std::int32_t checkDigitTransmit = 0;
    std::int32_t truncateLeading = 0;
    std::int32_t truncateEnding = 0;
    std::string codeId;
    std::int32_t insertGroupSelect1 = 0;
    std::int32_t insertGroupSelect2 = 0;
    std::int32_t supplementDigits = 0;
    std::int32_t truncationExpansion = 0;
    std::int32_t selected = 0;
    bool operator==(const UpcASettings&) const = default;
};

struct UpcESettings {
    std::int32_t readingEnabled = 0;
    std::int32_t checkDigitVerify = 0;
    std::int32_t checkDigitTransmit = 0;
    std::int32_t truncateLeading = 0;
    std::int32_t truncateEnding = 0;
    std::string codeId;
    std::int32_t insertGroupSelect1 = 0;
    std::int32_t insertGroupSelect2 = 0;
    std::int32_t supplementDigits = 0;
    std::int32_t truncationExpansion = 0;
    std::int32_t expansion = 0;
    std::int32_t upcE1 = 0;
    std::int32_t selected = 0;
    bool operator==(const UpcESettings&) const = default;
};

struct Matrix25Settings {
    std::int32_t readingEnabled = 0;
    std::int32_t checkDigitVerify = 0;
    std::int32_t checkDigitTransmit = 0;
    std::int32_t maxLength = 0;
    std::int32_t minLength = 0;
    std::int32_t truncateLeading = 0;
    std::int32_t truncateEnding = 0;
    std::string codeId;
    std::int32_t insertGroupSelect1 = 0;
    std::int32_t insertGroupSelect2 = 0;
    std::int32_t selected = 0;
    bool operator==(const Matrix25Settings&) const = default;
};

struct ChinaPostSettings {
    std::int32_t readingEnabled = 0;
    // Second member, where records with check digits keep checkDigitVerify.
    std::int32_t morvellanEnabled = 0;
    std::int32_t maxLength = 0;
    std::int32_t minLength = 0;
    std::int32_t truncateLeading = 0;
    std::int32_t truncateEnding = 0;
    std::string codeId;
    std::int32_t insertGroupSelect1 = 0;
    std::int32_t insertGroupSelect2 = 0;
    std::int32_t selected = 0;
    bool operator==(const ChinaPostSettings&) const = default;
};

struct DataBar14Settings {
    std::int32_t readingEnabled = 0;
    std::int32_t checkDigitTransmit = 0;
    std::int32_t maxLength = 0;
    std::int32_t minLength = 0;
    std::int32_t truncateLeading = 0;
    std::int32_t truncateEnding = 0;
    std::string codeId;
    std::int32_t insertGroupSelect1 = 0;
    std::int32_t insertGroupSelect2 = 0;
    std::int32_t ucc128Emulation = 0;
    std::int32_t selected = 0;
    bool operator==(const DataBar14Settings&) const = default;
};

struct DataBarLimitedSettings {
    std::int32_t readingEnabled = 0;
    std::int32_t checkDigitTransmit = 0;
    std::int32_t maxLength = 0;
    std::int32_t minLength = 0;
    std::int32_t truncateLeading = 0;
    std::int32_t truncateEnding = 0;
    std::string codeId;
    std::int32_t insertGroupSelect1 = 0;
    std::int32_t insertGroupSelect2 = 0;
    std::int32_t ucc128Emulation = 0;
    std::int32_t selected = 0;
    bool operator==(const DataBarLimitedSettings&) const = default;
};

struct DataBarExpandedSettings {
    std::int32_t readingEnabled = 0;
    std::int32_t morvellanEnabled = 0;
    std::int32_t maxLength = 0;
    std::int32_t minLength = 0;
    std::int32_t truncateLeading = 0;
    std::int32_t truncateEnding = 0;
    std::string codeId;
    std::int32_t insertGroupSelect1 = 0;
    std::int32_t insertGroupSelect2 = 0;
    std::int32_t ucc128Emulation = 0;
    std::int32_t selected = 0;
    bool operator==(const DataBarExpandedSettings&) const = default;
};

struct ItalianPharmaSettings {
    std::int32_t readingEnabled = 0;
    std::int32_t morvellanEnabled = 0;
    std::int32_t maxLength = 0;
    std::int32_t minLength = 0;
    std::int32_t truncateLeading = 0;
    std::int32_t truncateEnding = 0;
    std::string codeId;
    std::int32_t insertGroupSelect1 = 0;
    std::int32_t insertGroupSelect2 = 0;
    std::int32_t leadingA = 0;
    std::int32_t selected = 0;
    bool operator==(const ItalianPharmaSettings&) const = default;
};

struct Pdf417Settings {
    std::int32_t readingEnabled = 0;
    std::int32_t morvellanEnabled = 0;
    std::int32_t truncateLeading = 0;
    std::int32_t truncateEnding = 0;
    std::string codeId;
    std::int32_t insertGroupSelect1 = 0;
    std::int32_t insertGroupSelect2 = 0;
    std::int32_t escapeSequence = 0;
    std::int32_t selected = 0;
    bool operator==(const Pdf417Settings&) const = default;
};

struct Code16kSettings {
    std::int32_t readingEnabled = 0;
    std::int32_t morvellanEnabled = 0;
    std::int32_t truncateLeading = 0;
    std::int32_t truncateEnding = 0;
    std::string codeId;
    std::int32_t insertGroupSelect1 = 0;
    std::int32_t insertGroupSelect2 = 0;
    std::int32_t selected = 0;
    bool operator==(const Code16kSettings&) const = default;
};

struct MicroPdfSettings {
    std::int32_t readingEnabled = 0;
    std::int32_t morvellanEnabled = 0;
    std::int32_t truncateLeading = 0;
    std::int32_t truncateEnding = 0;
    std::string codeId;
    std::int32_t insertGroupSelect1 = 0;
    std::int32_t insertGroupSelect2 = 0;
    std::int32_t escapeSequence = 0;  // 0 none, 1 GLI, 2 ECI
    std::int32_t selected = 0;
    bool operator==(const MicroPdfSettings&) const = default;
};

struct EanUccSettings {
    std::int32_t readingEnabled = 0;
    std::int32_t morvellanEnabled = 0;
    std::int32_t maxLength = 0;
    std::int32_t minLength = 0;
    std::int32_t truncateLeading = 0;
    std::int32_t truncateEnding = 0;
    std::string codeId;
    std::int32_t insertGroupSelect1 = 0;
    std::int32_t insertGroupSelect2 = 0;
    std::int32_t spare = 0;
    std::int32_t ucc128Emulation = 0;
    std::int32_t selected = 0;
    bool operator==(const EanUccSettings&) const = default;
};

// The shortest symbology record: no check-digit, length or truncation fields, just five words and
// one text.
struct Code45Settings {
    std::int32_t readingEnabled = 0;
    std::string codeId;
    std::int32_t insertGroupSelect1 = 0;
    std::int32_t insertGroupSelect2 = 0;
    std::int32_t dataFormat = 0;  // 0 hex, 1 decimal
    std::int32_t selected = 0;
    bool operator==(const Code45Settings&) const = default;
};

// Every record that has a field table, in document order. The defaults
// snapshot is a second instance of this record.
struct SettingsRecords {
    // This is document order only. The file order comes from generalFileOrder() and
    // symbologyFileOrder() in settings_file.cpp, with the rules block written between the two
    // lists in the long layout.
    TransmissionSettings transmissionSettings;
    IndicationSettings indicationSettings;
    ScanSettings scanSettings;
    KeyboardSettings keyboardSettings;
    Rs232Settings rs232Settings;
    WandSettings wandSettings;
    InterfaceSettings interfaceSettings;
    StringSettings stringSettings;
    Code11Settings code11Settings;
    Code39Settings code39Settings;
    Code93Settings code93Settings;
    Code128Settings code128Settings;
    CodabarSettings codabarSettings;
    Ean8Settings ean8Settings;
    Ean13Settings ean13Settings;
    Industrial25Settings industrial25Settings;
    Interleaved25Settings interleaved25Settings;
    Standard25Settings standard25Settings;
    MsiPlesseySettings msiPlesseySettings;
    UkPlesseySettings ukPlesseySettings;
    TelepenSettings telepenSettings;
    UpcASettings upcASettings;
    UpcESettings upcESettings;
    Matrix25Settings matrix25Settings;
    ChinaPostSettings chinaPostSettings;
    DataBar14Settings dataBar14Settings;
    DataBarLimitedSettings dataBarLimitedSettings;
    DataBarExpandedSettings dataBarExpandedSettings;
    ItalianPharmaSettings italianPharmaSettings;
    Pdf417Settings pdf417Settings;
    Code16kSettings code16kSettings;
    MicroPdfSettings microPdfSettings;
    EanUccSettings eanUccSettings;
    Code45Settings code45Settings;
    // One comparison covers all 34 records, every text included, so a difference in any field
    // makes two instances unequal.
    bool operator==(const SettingsRecords&) const = default;
};

// ---- Editing rules ----

struct DataRuleRow {
    // Row i is stored at bytes 3i to 3i+2 of the rules block, so row 4, for example, fills bytes
    // 12-14.
    std::uint8_t operation = 0;  // 0-9, or 255 = rule off
    std::uint8_t operandA = 0;
    std::uint8_t operandB = 0;
    bool operator==(const DataRuleRow&) const = default;
};

// Must stay 10. writeRules places row i at byte 3i of a 32-byte array, so an eleventh row would
// reach bytes 30-32, over the spare and enable bytes and past the array's end.
inline constexpr int kDataRuleCount = 10;
// Stored as-is in a row's operation byte, so a row that is off starts with FF in the file.
inline constexpr std::uint8_t kRuleOff = 255;

// Stored in the settings file as 32 bytes: the ten rows (bytes 0-29), the
// spare byte 30, and `dataRulesEnable` at byte 31.
struct DataRules {
    // Value-initialised, so a fresh block has operation 0 in every row, not kRuleOff.
    std::array<DataRuleRow, kDataRuleCount> rows{};
    std::uint8_t spare = 0;
    // Read from a file only in the long layout at version 2050 or later; otherwise it keeps the
    // value held before reading.
    std::uint8_t dataRulesEnable = 0;  // the rules' group flag
    bool operator==(const DataRules&) const = default;
};

// ---- The PC's serial port used to reach the scanner ----

struct SerialPortSettings {
    // By the codes noted on each member, the defaults give COM1, 8 data bits, no parity, one stop
    // bit and no flow control.
    std::int32_t portIndex = 0;         // 0 = COM1
    std::int32_t baudCode = 6;          // 2 = 300 ... 7 = 9600, 9 = 19200, 10 = 38400, 12, 13
    std::int32_t dataBitsIndex = 1;     // 0 = 7, 1 = 8
    std::int32_t parityIndex = 0;       // 0 none, 1 even, 2 odd
    std::int32_t stopBitsIndex = 0;     // 0 = 1, 1 = 2
    std::int32_t flowControlIndex = 0;  // 0 none, 1 RTS/CTS, 2 Xon/Xoff
    bool operator==(const SerialPortSettings&) const = default;
};

// ---- Imager region of the Xandrel model ----
// Kept as the imager SDK's size-first records, one 32-bit word per position,
// because the settings file stores words by position.

// Word counts of the records.
inline constexpr int kRawDataResultWords = 4104 / 4;
// Each byte size divides by 4: 24 gives 6 words here, 52 gives 13, 4104 gives 1026 and 4108 gives
// 1027.
inline constexpr int kSerialPortConfigWords = 24 / 4;
inline constexpr int kImageRecordWords = 52 / 4;
inline constexpr int kDecodeResultWords = 4108 / 4;
inline constexpr int kAllItemsWords = 8236 / 4;  // 2059
// The settings file stores option words 0-105 through kImagerOptionsBefore and
// kImagerOptionsAfter, which between them name every index below 106, with 61 named twice.
inline constexpr int kImagerOptionWords = 106;
// Leaves 511 bytes for text, the length imagerTextContent cuts to.
inline constexpr int kImagerTextSize = 512;  // including the terminating zero

// Where each configuration item's record starts inside the all-items record
// (word 0 is the all-items record's own size word) and its size in bytes.
// Item 6, the serial-port record, is held outside the all-items record.
struct ConfigItemPlace {
    // item is the configuration item's number, firstWord an index into ImagerRegion::allItems, and
    // sizeBytes / 4 the record's word count.
    int item;
    int firstWord;
    int sizeBytes;
};
// The records sit end to end. BeeperConfig's 24 bytes are words 1-6, and TriggerConfig starts at
// 7. VersionInfo's 856 bytes (214 words) end at 255, where SymbologyConfig begins.
// SequenceModeConfig's 136 words end at 824, just before the tail.
inline constexpr std::array<ConfigItemPlace, 9> kAllItemsLayout{{
    {0, 1, 24},      // BeeperConfig
    {1, 7, 16},      // TriggerConfig
    {2, 11, 64},     // DecoderConfig
    {3, 27, 60},     // PowerConfig
    {4, 42, 856},    // VersionInfo (read only; its size word is not set)
    {5, 256, 1600},  // SymbologyConfig
    {7, 656, 56},    // ImageAcquisitionConfig
    {8, 670, 76},    // ImageTransferConfig
    {9, 689, 544},   // SequenceModeConfig
}};
// The last record of the all-items record: 4936 bytes from word 825.
inline constexpr int kAllItemsTailFirstWord = 825;
// 4936 bytes are 1234 words, 825-2058, so the tail ends on the last word of the 2059-word record,
// and word 0 plus the records cover the array whole.
inline constexpr int kAllItemsTailSizeBytes = 4936;

// Seven fixed-size word arrays, all zeroed by {}; of these, writeImager and readImager touch only
// allItems.
struct ImagerRegion {
    // 1026 words.
    std::array<std::int32_t, kRawDataResultWords> rawDataResult{};
    // The connection record of the Export and Import dialogs.
    std::array<std::int32_t, kSerialPortConfigWords> connectionConfig{};
    // The same six-word size as connectionConfig.
    std::array<std::int32_t, kSerialPortConfigWords> serialPortConfig2{};
    std::array<std::int32_t, kImageRecordWords> imageRecord{};
    // Each decode result is 1027 words, one word longer than rawDataResult.
    std::array<std::int32_t, kDecodeResultWords> decodeResult1{};
    std::array<std::int32_t, kDecodeResultWords> decodeResult2{};
    // The settings file's word ranges index straight into this array, so moving a record's words
    // inside it changes what a file's words mean.
    std::array<std::int32_t, kAllItemsWords> allItems{};
    // Compares all seven arrays word by word, 5164 words in all.
    bool operator==(const ImagerRegion&) const = default;
};

// ---- Raw device blocks ----

using LumivoModelBlock = std::array<std::uint8_t, 226>;   // model 17
using ZentroModelBlock = std::array<std::uint8_t, 214>;   // model 19
using SsiValueBlock = std::array<std::uint8_t, 141>;      // models 17 and 19
using MoltenaImageBlock = std::array<std::uint8_t, 538>;  // model 25

}  // namespace brindle
