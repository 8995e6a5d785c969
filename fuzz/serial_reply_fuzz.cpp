// Fuzzes the scanner replies that Brindle's serial link judges: whatever a
// scanner answers, and however it is cut, SendSerialCommandExpectOk and
// WaitSerialOk succeed exactly when the bytes they read hold "OK", and never
// keep more than they were allowed to read. On virtual time.
//
// Input: records of an operation byte and an argument byte; for the first
// two operations the argument is a length and that many bytes follow.
//   op % 4 == 0  the scanner answers the next line with the bytes
//             1  the scanner sends the bytes now
//             2  SendSerialCommandExpectOk of a command line
//             3  WaitSerialOk with tries and a chunk size from the argument
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "link/serial_link.h"
#include "platform/clock.h"
#include "sim/in_process_port.h"
#include "sim/replay_device.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::VirtualClock clock;
    sim::ReplayDevice scanner;
    brindle::SerialPortLibrary library(
        [&](const std::string& path, const std::optional<platform::SerialSettings>& settings,
            platform::SerialAccess) -> std::unique_ptr<platform::SerialPort> {
            return std::make_unique<sim::InProcessPort>(
                clock, scanner, path, settings.value_or(platform::SerialSettings{}));
        },
        [](int index) -> std::optional<std::string> {
            return index == 0 ? std::optional<std::string>("sim:COM1") : std::nullopt;
        });
    if (!brindle::openPortWithRecord(library, brindle::SerialPortSettings{}))
        std::abort();
    brindle::SerialLink link(library, clock);

    std::size_t at = 0;
    for (int ops = 0; ops < 64 && at + 2 <= size; ++ops) {
        const std::uint8_t op = data[at];
        const std::uint8_t arg = data[at + 1];
        const std::size_t length = op % 4 < 2 ? std::min<std::size_t>(arg, size - at - 2) : 0;
        const std::string bytes(reinterpret_cast<const char*>(data + at + 2), length);
        at += 2 + length;
        std::string reply;
        switch (op % 4) {
            case 0:
                scanner.queueAnswer(bytes);
                break;
            case 1:
                scanner.sendNow(bytes);
                break;
            case 2: {
                const int result = link.SendSerialCommandExpectOk(">!DP", reply);
                fuzz::check(reply.size() <= brindle::SerialLink::kCommandReplyBytes);
                fuzz::check((result == 1) == brindle::replyHoldsOk(reply));
                break;
            }
            default: {
                const int tries = arg % 8;
                const int chunk = 1 + arg / 8;
                const int result = link.WaitSerialOk(tries, reply, chunk);
                fuzz::check(reply.size() <= static_cast<std::size_t>(tries * chunk));
                fuzz::check((result == 1) == brindle::replyHoldsOk(reply));
                break;
            }
        }
    }
    library.PortClose_Entry();
    return 0;
}
