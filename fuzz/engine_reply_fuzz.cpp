// Fuzzes what an engine sends the link driver: replies to commands, status
// bytes and unsolicited packets, through the reader thread and the read
// queue, as the public calls see them (WriteReadBulkData, WriteBulkData
// waiting for its status, DataPending, ReadBulkData). On virtual time, so
// every time-out passes at once.
//
// Input: records of an operation byte and a length byte, followed by that
// many bytes for the operations that send bytes.
//   (op & 0x7F) % 6 == 0  the engine sends the bytes now (unsolicited)
//                      1  the engine answers the host's next write with the bytes
//                      2  WriteReadBulkData of a menu command (raw when op has
//                         bit 7) of up to `length` reply bytes
//                      3  WriteBulkData of the bytes, waiting for the status bytes
//                      4  DataPending into a buffer of `length` bytes
//                      5  ReadBulkData of up to `length` bytes
// The first byte, when odd, turns the wake-up byte before commands off.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/clock.h"
#include "rellith/imager.h"
#include "sim/in_process_port.h"
#include "sim/replay_device.h"

namespace {

// A buffer of exactly `size` bytes on the heap, so that the sanitizer sees
// any write past it.
std::unique_ptr<unsigned char[]> buffer(std::size_t size) {
    return std::make_unique<unsigned char[]>(size == 0 ? 1 : size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    platform::VirtualClock clock;
    sim::ReplayDevice engine;
    auto driver = std::make_unique<CComImager>();
    driver->setClock(&clock);
    driver->setPortOpener([&](const std::string& name) {
        return std::make_unique<sim::InProcessPort>(clock, engine, name);
    });
    driver->SetSendWakeupChar(data[0] & 1 ? 0 : 1);
    if (driver->OpenDriver("COM3:") != 1)
        return 0;

    static const char kCommand[] = "REVINF";
    std::size_t at = 1;
    for (int ops = 0; ops < 64 && at + 2 <= size; ++ops) {
        const std::uint8_t op = data[at];
        const std::uint32_t room = data[at + 1];  // the size of the caller's buffer
        const int operation = (op & 0x7F) % 6;
        const bool sends = operation == 0 || operation == 1 || operation == 3;
        const std::size_t length = sends ? std::min<std::size_t>(room, size - at - 2) : 0;
        const std::string bytes(reinterpret_cast<const char*>(data + at + 2), length);
        at += 2 + length;
        // Left as it is when a call takes no bytes.
        std::uint32_t got = 0;
        switch (operation) {
            case 0:
                engine.sendNow(bytes);
                clock.advance(std::chrono::milliseconds(1));
                break;
            case 1:
                engine.queueAnswer(bytes);
                break;
            case 2: {
                auto reply = buffer(room + 1);  // the reply and its NUL
                if (driver->WriteReadBulkData(kCommand, sizeof kCommand - 1, reply.get(), room,
                                              &got, op & 0x80 ? 1 : 0)) {
                    fuzz::check(got <= room);
                }
                break;
            }
            case 3:
                driver->WriteBulkData(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 1);
                break;
            case 4: {
                auto pending = buffer(room);
                DataType_t type = DATA_TYPE_OTHER;
                if (driver->DataPending(pending.get(), room, &got, &type)) {
                    fuzz::check(got <= room);
                    fuzz::check(type >= DATA_TYPE_MESSAGE && type <= DATA_TYPE_OTHER);
                }
                break;
            }
            default: {
                auto read = buffer(room + 1);  // the bytes and their NUL
                if (driver->ReadBulkData(read.get(), room, &got))
                    fuzz::check(got <= room);
                break;
            }
        }
    }
    driver.reset();  // closes the port before the engine and the clock go
    return 0;
}
