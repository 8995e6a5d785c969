#pragma once
// The RS-232 import of the image models (13-16 and 18-24): check the
// scanner's identity (">!VR", a reply of 17-36 bytes naming the model),
// read its image (">!DP", at least 739 bytes) and decode bytes 0-719 into
// the document.
//
// The dump is decoded only when its header (3 bytes, 15 for models 20, 23
// and 24) holds "OK" and, when the reply is long enough to hold it, the
// trailer after the 736 image bytes reads AA 55 AA 55. Every failure shows
// "Device not ready." with the caption "Data Import" and leaves the
// document untouched.
//
// Waits: the query wait after each command (SerialLink::sleepQueryWait).
// Progress (0-46): 1 when the dump is accepted, 2-7 before group rows 2-7,
// 8 after the texts and rules, 9 after row A, 46 at the end.

#include <span>
#include <string>

#include "app/document_data.h"
#include "app/interaction.h"
#include "link/import_session.h"
#include "link/serial_link.h"

namespace brindle {

// The escape text of a text slot: bytes 0x20-0x7F as themselves, any other
// byte but zero as "\x" and two upper-case digits; a zero byte ends it.
std::string EscapeReplyText(std::span<const std::uint8_t> bytes);

class ParamImageImport {
public:
    ParamImageImport(SerialLink& link, Interaction& ui, const ImportTexts& texts)
        : link_(link), ui_(ui), texts_(texts) {}

    // Runs the road on the link's open port into `work` (whose model says
    // which scanner is expected). Closes the port before it returns.
    ImportResult run(DocumentData& work, const SerialPortSettings& record);

    static constexpr int kDumpReplyMaxBytes = 1026;
    static constexpr int kProgressEnd = 46;

private:
    ImportResult fail();

    SerialLink& link_;
    Interaction& ui_;
    const ImportTexts& texts_;
    std::string reply_;
};

}  // namespace brindle
