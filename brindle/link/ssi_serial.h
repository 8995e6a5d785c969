#pragma once
// The SSI value block over the open serial port: the export sends it as
// three parameter packets (SsiParamsA, SsiParamsB, the first 46 wide
// numbers), each acknowledged by the scanner; the import asks for the same
// three tables and fills the block from the replies. The caller opens and
// closes the port.
//
// Waits after a packet count from its last byte leaving the port.
// Export waits: 500 ms before each packet, 500 ms before each read of its
// acknowledgement; an unacknowledged packet is sent again after 1500 ms, up
// to five tries in all.
//
// Import waits: after each request the reply wait of the baud code (2500 ms
// below code 6, 2000 ms at 6, 1500 ms above). A reply still short of the
// L + 2 bytes its length byte announces after that wait is read on, in
// 100 ms slices, for at most one more such wait; a reply that never
// completes, or that a checker refuses, fails the import. No partial reply
// is ever taken.

#include <cstdint>

#include "app/settings_records.h"
#include "link/serial_link.h"

namespace brindle {

inline constexpr int kSsiDone = 0;
inline constexpr int kSsiWriteFailed = -1;      // export: a write failed
inline constexpr int kSsiNotAcknowledged = -2;  // export: five tries without an ack
inline constexpr int kSsiImportFailed = -1;

// 0 done, kSsiWriteFailed, kSsiNotAcknowledged.
int ExportSsiSettingsSerial(SerialLink& link, const SsiValueBlock& block);

// 0 done, kSsiImportFailed. Bytes of the tables read before a failure keep
// their new values.
int ImportSsiSettingsSerial(SerialLink& link, SsiValueBlock& block, int baudCode);

// The wait for a reply to a parameter request at `baudCode`.
std::int64_t ssiReplyWaitMs(int baudCode);

struct SsiSerialTiming {
    static constexpr std::int64_t kBeforeSendMs = 500;
    static constexpr std::int64_t kBeforeAckReadMs = 500;
    static constexpr std::int64_t kBeforeResendMs = 1500;
    static constexpr int kSendTries = 5;
    static constexpr std::int64_t kReadOnSliceMs = 100;
    static constexpr int kReplyMaxBytes = 300;
};

}  // namespace brindle
