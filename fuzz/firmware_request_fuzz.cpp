// Fuzzes what a device sends during a serial firmware download: the part
// requests of the whole-set road, read by RequestReader however they are
// cut, and the whole road of models 20, 23 and 24 against a device that
// answers with arbitrary bytes. The reader never keeps more than a partial
// request and gives no more requests than its bytes hold, and the road ends
// (on virtual time) whatever the device asks for, reporting success exactly
// when it set its done flag.
//
// Input: a byte choosing the part (and the road's kind), then
//   reader  pieces (a length byte, then the bytes) appended one by one;
//   road    the device's answers to the road's writes, as pieces.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/interaction.h"
#include "firmware/firmware_checks.h"
#include "firmware/serial_firmware.h"
#include "fuzz_support.h"
#include "link/serial_link.h"
#include "link_test_support.h"
#include "platform/clock.h"
#include "sim/replay_device.h"

namespace {

using brindle::firmware::RequestReader;

void fuzzReader(fuzz::Input& in) {
    RequestReader reader;
    std::size_t appended = 0;
    while (in.size > 0) {
        const std::string_view piece = in.takePiece(32);
        reader.append({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()});
        appended += piece.size();
        while (const auto request = reader.next()) {
            fuzz::check(request->offset <= 0xFFFFFF && request->length <= 0xFFFF);
            fuzz::check(appended >= 10);
            appended -= 10;
        }
        // Between requests only a beginning of one is kept.
        fuzz::check(reader.pending() < 10);
    }
}

// A whole-set firmware file of model 20 (the head, the payload the device
// asks for, the tail), removed when the process ends.
struct FirmwareFile {
    std::filesystem::path path;
    FirmwareFile() : path(fuzz::scratchPath("firmware-request-fuzz", ".bin")) {
        std::vector<char> bytes(brindle::firmware::kWholeSetOverhead + 4096);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 7);
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    ~FirmwareFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

const std::filesystem::path& firmwareFile() {
    static const FirmwareFile file;
    return file.path;
}

void fuzzRoad(fuzz::Input& in, int kind) {
    platform::VirtualClock clock;
    sim::ReplayDevice device;
    while (in.size > 0)
        device.queueAnswer(std::string(in.takePiece()));
    brindle::test::SimulatedPorts ports(clock, device);
    brindle::SerialPortLibrary& library = ports.library;
    fuzz::check(brindle::openPortWithRecord(library, brindle::SerialPortSettings{}));
    brindle::RecordingInteraction ui;
    brindle::firmware::SerialFirmwareRoad road(
        library, clock, ui, brindle::firmware::firmwareTexts(), firmwareFile().parent_path());
    const bool done = road.wholeSetTransfer(kind, 20, firmwareFile());
    fuzz::check(done == (road.progress().done == 1));
    library.PortClose_Entry();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in{data, size};
    switch (in.take() % 3) {
        case 0:
            fuzzReader(in);
            break;
        case 1:
            fuzzRoad(in, brindle::firmware::kKindAllScanner);
            break;
        default:
            fuzzRoad(in, brindle::firmware::kKindAllCradle);
            break;
    }
    return 0;
}
