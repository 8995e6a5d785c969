#pragma once
// The pages of the Xandrel imager (model 10): the three enable pages, whose
// check boxes are the enable flags of the document, the symbology and OCR
// pages, which edit the symbology record of the imager's configuration, and
// the setup pages, which edit its item records and option words.

#include <vector>

#include "pages/page_table.h"

namespace brindle::models {

// "Linear Barcode setup": the enable page, then the eight symbology pages.
std::vector<const pages::PageSpec*> xandrelLinearPages();
// "2D Barcode": the enable page, Stack Linears, 2D Barcode, OCR.
std::vector<const pages::PageSpec*> xandrel2DPages();
// "Scanner Setup": the enable page, Communications, Device Settings and
// Scanning Options; then the data-format page and Image Transfer Options.
std::vector<const pages::PageSpec*> xandrelSetupPagesBeforeDataFormat();
const pages::PageSpec& xandrelImageTransferPage();

// The first word of a symbology sub-record inside the all-items record
// (its size word; mask, flags, minimum and maximum length follow).
namespace xandrel_record {
inline constexpr int kSymbologyConfig = 256;
enum SubRecord : int {
    kCodabar = 257,
    kCode11 = 262,
    kCode128 = 267,
    kCode39 = 272,
    kCode49 = 277,
    kCode93 = 282,
    kComposite = 287,
    kDataMatrix = 292,
    kEan8 = 297,
    kEan13 = 300,
    kIata25 = 303,
    kInterleaved25 = 308,
    kIsbt128 = 313,
    kMsi = 316,
    kUpcA = 321,
    kUpcE = 324,
    kAustralianPost = 327,
    kBritishPost = 330,
    kCanadianPost = 333,
    kKixPost = 336,
    kJapanesePost = 339,
    kPlanetCode = 342,
    kPostnet = 345,
    kAztec = 348,
    kAztecMesa = 353,
    kCodablockF = 356,
    kMaxiCode = 361,
    kMicroPdf = 366,
    kPdf417 = 371,
    kQrCode = 376,
    kGs1DataBar = 381,
    kTlc39 = 386,
    kOcr = 389,
    kMatrix25 = 601,
    kKoreaPost = 606,
    kTriopticCode = 611,
    kCode32 = 614,
    kCode25 = 617,
    kPlesseyCode = 622,
    kChinaPost = 627,
    kTelepen = 632,
    kCode16K = 637,
    kPosiCode = 642,
    kCouponCode = 647,
    kUpuIdTag = 650,
    kFourCb = 653,
};
inline constexpr int kMask = 1;
inline constexpr int kFlags = 2;
inline constexpr int kMinLength = 3;
inline constexpr int kMaxLength = 4;
}  // namespace xandrel_record

}  // namespace brindle::models
