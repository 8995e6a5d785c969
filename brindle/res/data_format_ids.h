#pragma once
// Resource ids of the Xandrel data-format page, its two editors and the
// command dialog. Control ids repeat from one dialog to the next, as in
// the dialog templates, so each dialog has its own namespace.

namespace brindle::res {

namespace dlg {
inline constexpr int kDataFormatPage = 278;
inline constexpr int kPrefixSuffix = 289;
inline constexpr int kDataFormat = 291;
inline constexpr int kDataFormatCommand = 297;
}  // namespace dlg

namespace ctl::dataFormatPage {
inline constexpr int kSequence = 1100;
inline constexpr int kSequenceDisabled = 1408;  // radio group 1408-1410
inline constexpr int kSequenceEnabled = 1409;
inline constexpr int kSequenceRequired = 1410;
inline constexpr int kPrefixOn = 1413;
inline constexpr int kSuffixOn = 1414;
inline constexpr int kFormatterOff = 1416;  // radio group 1416-1418
inline constexpr int kFormatterOn = 1417;
inline constexpr int kFormatterRequired = 1418;
inline constexpr int kPrefixSuffixEditor = 1505;
inline constexpr int kDataFormatEditor = 1506;
}  // namespace ctl::dataFormatPage

namespace ctl::dataFormat {
inline constexpr int kList = 1552;
inline constexpr int kInPlaceEdit = 1100;
inline constexpr int kFormat = 1415;
inline constexpr int kTerminal = 1550;
inline constexpr int kSymbol = 1559;
inline constexpr int kLength = 1558;
inline constexpr int kCommand = 1101;
inline constexpr int kCommandList = 1557;
inline constexpr int kInsertCommand = 1556;
inline constexpr int kAdd = 1553;
inline constexpr int kDelete = 1554;
inline constexpr int kDeleteAll = 1555;
}  // namespace ctl::dataFormat

namespace ctl::dataFormatCommand {
inline constexpr int kHelp = 1100;
inline constexpr int kNumberCaption = 1570;
inline constexpr int kNumber = 1101;
inline constexpr int kFirstCaption = 1571;
inline constexpr int kFirst = 1102;
inline constexpr int kSecondCaption = 1572;
inline constexpr int kSecond = 1103;
inline constexpr int kControlGroup = 1573;
inline constexpr int kControlList = 1574;
inline constexpr int kInsert = 1551;
}  // namespace ctl::dataFormatCommand

namespace ctl::prefixSuffix {
inline constexpr int kList = 1542;
inline constexpr int kInPlaceEdit = 1100;
inline constexpr int kPrefix = 1547;  // radio group 1547-1548
inline constexpr int kSuffix = 1548;
inline constexpr int kSymbol = 1549;
inline constexpr int kData = 1101;
inline constexpr int kControlList = 1550;
inline constexpr int kInsert = 1551;
inline constexpr int kAdd = 1544;
inline constexpr int kDelete = 1545;
inline constexpr int kDeleteAll = 1546;
}  // namespace ctl::prefixSuffix

}  // namespace brindle::res
