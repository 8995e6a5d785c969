#pragma once
// Names of the 106 option words of the Xandrel model (DocumentData::
// imagerOptions): the seven setup group flags, the 33 symbology flags, then
// one word per imager menu tag, in the order the settings file keeps them.
// A group flag or a symbology flag counts as set when it is not zero.

#include "app/settings_records.h"

namespace brindle::imager_option {

enum Word : int {
    kCommunicationsGroupFlag = 0,
    kDeviceSettingsGroupFlag = 1,
    kScanningOptionsGroupFlag = 2,
    kOutputSequenceGroupFlag = 3,
    kPrefixSuffixGroupFlag = 4,
    kDataFormatGroupFlag = 5,
    kImageTransferGroupFlag = 6,
    // Codabar, Code 11, Code 128, Code 39, Code 93, UPCA, UPCE, EAN-8, EAN-13,
    // IATA 2 of 5, Interleaved 2 of 5, Matrix 2 of 5, Code 2 of 5, MSI,
    // Plessey, Telepen, GS1 DataBar, PosiCode, Trioptic Code, Postal Codes,
    // PDF417, Micro PDF, Composite Code, Code 16K, Code 49, Codablock F,
    // EAN-UCC Emulation, TLC39, Aztec, MaxiCode, Data Matrix, QR Code, OCR.
    kFirstSymbologyFlag = 7,
    // The menu words. kMenu232Handshake serves the three serial handshake tags
    // (0 None, 1 RTS/CTS, 2 Xon/Xoff, 3 ACK/NAK).
    kMenuCBRCCT = 40,
    kMenuE13ISB = 41,
    kMenuOCRENA = 42,
    kMenuEANEMU = 43,
    kMenuC39DCP = 44,
    kMenu128DCP = 45,
    kMenuC93DCP = 46,
    kMenuPDFDCP = 47,
    kMenuCOMDCP = 48,
    kMenuAZTDCP = 49,
    kMenuIDMDCP = 50,
    kMenuVIDREV = 51,
    kMenuSCNLED = 52,
    kMenuROTATN = 53,
    kMenuDLYCHR = 54,
    kMenuDLYFNC = 55,
    kMenuDLYMSG = 56,
    kMenuBEPRPT = 57,
    kMenuBEPFQ1 = 58,
    kMenuBEPLED = 59,
    kMenuRMVFNC = 60,
    kMenuBEPBEP = 61,
    kMenuSCNAIM = 62,
    kMenuTRGPTO = 63,
    kMenuDLYRRD = 64,
    kMenuDLYGRD = 65,
    kMenuTRGPCK = 66,
    kMenuTRGPMS = 67,
    kMenuPWRLDC = 68,
    kPrefixEnabled = 69,
    kSuffixEnabled = 70,
    kDataFormatterState = 71,
    kMenuTERMID = 72,
    kMenu232BAD = 73,
    kMenu232WRD = 74,
    kMenu232Handshake = 75,
    kMenuUSBCTS = 76,
    kMenuUSBACK = 77,
    kMenuIMGVGA = 78,
    kMenuIMGCOR = 79,
    kMenuIMGEDG = 80,
    kMenuIMGHIS = 81,
    kMenuIMGJQF = 82,
    kMenuIMGGAM = 83,
    kMenuIMGWNL = 84,
    kMenuIMGWNR = 85,
    kMenuIMGWNT = 86,
    kMenuIMGWNB = 87,
    kMenuIMGMAR = 88,
    kMenuIMGSUB = 89,
    kMenuIMGUSH = 90,
    kMenuIMGHST = 91,
    kMenuIMGINF = 92,
    kMenuIMGFMT = 93,
    kMenuIMGXFR = 94,
    kMenuIMGROT = 95,
    kMenuSNPSTY = 96,
    kMenuSNPLED = 97,
    kMenuSNPDEL = 98,
    kMenuSNPTRY = 99,
    kMenuSNPWHT = 100,
    kMenuSNPEXP = 101,
    kMenuSNPGAN = 102,
    kMenuSNPPCT = 103,
    kMenuSNPBEP = 104,
    kMenuSNPTRG = 105,
};

// The sequence mode of the imager's sequence-mode record: a word of the
// document's all-items record (ImagerRegion::allItems), behind the record's
// size and field mask.
inline constexpr int kSequenceModeWord = kAllItemsLayout[8].firstWord + 2;
static_assert(kAllItemsLayout[8].item == 9);

}  // namespace brindle::imager_option
