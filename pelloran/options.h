#pragma once
// The wedge's options and the tables of its settings choices.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/codepage.h"

namespace pelloran {

// How received bytes become characters; the values are the Options combo's
// item indexes.
enum class Encoding : int { Ascii = 0, Utf8 = 1, Big5 = 2, Gbk = 3, ShiftJis = 4, Thai = 5 };

struct EncodingInfo {
    Encoding encoding;
    std::string_view name;  // as the Options dialog lists it
    int codePage;           // 0: not a code page
};

inline constexpr std::array<EncodingInfo, 6> kEncodings = {{
    {Encoding::Ascii, "ASCII", 0},
    {Encoding::Utf8, "UTF-8", 0},
    {Encoding::Big5, "BIG5", 950},
    {Encoding::Gbk, "GBK", 936},
    {Encoding::ShiftJis, "Shift-JIS", 932},
    {Encoding::Thai, "Thai(CP 874)", 874},
}};

// A decoder for the encoding (each byte as itself for an unknown one).
std::unique_ptr<platform::TextDecoder> makeDecoder(Encoding encoding);

// Items of the end-character combo: values 1-31 in order.
inline constexpr std::array<std::string_view, 31> kEndCharacterItems = {
    "SOH [01]",   "STX  [02] ", "ETX  [03]",   "EOT  [04]",   "ENQ [05]",    "ACK  [06]",
    "BEL  [07]",  "BS    [08]", "HT    [09]",  "LF     [0A]", "VT     [0B]", "FF     [0C]",
    "CR    [0D]", "SO    [0E]", "SI     [0F]", "DLE  [10]",   "DC1  [11]",   "DC2  [12]",
    "DC3  [13]",  "DC4  [14]",  "NAK  [15]",   "SYN  [16]",   "ETB  [17]",   "CAN  [18]",
    "EM    [19]", "SUB  [1A]",  "ESC  [1B]",   "FS     [1C]", "GS    [1D]",  "RS    [1E]",
    "US    [1F]",
};

inline constexpr int kMinReconnectDelayMs = 500;
inline constexpr int kMaxReconnectDelayMs = 5000;

// Options, shared by the dialog (which writes them) and every reader (which
// reads them on every pass). Each is a single value read and written whole.
struct Options {
    std::atomic<bool> portPrefix{false};  // "ComInfo display"
    std::atomic<bool> sendEnter{false};
    std::atomic<int> reconnectDelayMs{1000};
    std::atomic<int> endCharacter{13};
    std::atomic<int> encoding{0};  // an Encoding value
};

}  // namespace pelloran
