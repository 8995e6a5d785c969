// The DFU protocol, memory layouts and DFU files.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "memory_stream.h"
#include "platform/clock.h"
#include "platform/dfu.h"
#include "sim/dfu_device.h"

namespace platform::usb {
namespace {

// A missing or unreadable file yields an empty vector, because the stream iterators then give
// nothing, so the callers' size assertions catch a wrong data folder.
std::vector<std::uint8_t> dataFile(const std::string& name) {
    const char* dir = std::getenv("FENNICK_TEST_DATA");
    std::ifstream in(std::string(dir ? dir : "tests/data") + "/dfu/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Copies a span into a vector so gtest can compare it by value and print both sides.
std::vector<std::uint8_t> bytesOf(std::span<const std::uint8_t> s) {
    return {s.begin(), s.end()};
}

// The file with its suffix's CRC made to hold again.
std::vector<std::uint8_t> resealed(std::vector<std::uint8_t> f) {
    // The CRC covers every byte but the last four and is stored low byte first, so a CRC of
    // 0xAABBCCDD becomes DD CC BB AA; f must hold at least four bytes.
    const auto crc = dfuCrc(std::span(f).first(f.size() - 4));
    for (int i = 0; i < 4; ++i)
        f[f.size() - 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
    return f;
}

// Each of the four reference files must yield the same 3000-byte payload: a raw image, one with a
// suffix, one with a prefix carrying an address, and one read as lpc.bin.
TEST(DfuFile, ReadsWhatDfuUtilsToolsWrite) {
    const auto image = dataFile("image.bin");
    ASSERT_EQ(image.size(), 3000u);

    const auto plain = readDfuFile(image);
    ASSERT_TRUE(plain.content);
    EXPECT_FALSE(plain.content->suffix);
    EXPECT_EQ(bytesOf(plain.content->payload), image);

    const auto suffixed = dataFile("suffix.bin");
    const auto s = readDfuFile(suffixed);
    ASSERT_TRUE(s.content && s.content->suffix);
    EXPECT_EQ(bytesOf(s.content->payload), image);
    EXPECT_EQ(s.content->suffix->vendor, 0x1234);
    EXPECT_EQ(s.content->suffix->product, 0x5678);
    EXPECT_EQ(s.content->suffix->device, 0x0102);

    const auto stellarisFile = dataFile("stellaris.bin");
    const auto stellaris = readDfuFile(stellarisFile);
    ASSERT_TRUE(stellaris.content);
    EXPECT_EQ(bytesOf(stellaris.content->payload), image);
    EXPECT_EQ(stellaris.content->prefixAddress, 0x20000u);

    const auto lpcFile = dataFile("lpc.bin");
    const auto lpc = readDfuFile(lpcFile);
    ASSERT_TRUE(lpc.content);
    EXPECT_EQ(bytesOf(lpc.content->payload), image);

    // A suffix whose CRC does not hold is no suffix: the bytes stay data.
    auto damaged = suffixed;
    // Byte 100 lies in the payload, so the suffix's CRC no longer matches.
    damaged[100] ^= 1;
    const auto d = readDfuFile(damaged);
    ASSERT_TRUE(d.content);
    EXPECT_FALSE(d.content->suffix);
    EXPECT_TRUE(d.content->damagedSuffix);
    // No byte is cut off, so the payload is the whole damaged file, suffix bytes included.
    EXPECT_EQ(d.content->payload.size(), damaged.size());
    // The two intact reads carry no damage flag, so the flag comes only from a suffix that fails,
    // not from a file having or lacking one.
    EXPECT_FALSE(plain.content->damagedSuffix);
    EXPECT_FALSE(s.content->damagedSuffix);

    // The suffix the tests append is the one dfu-suffix writes.
    auto appended = image;
    // Appending the same ids to the raw image must reproduce suffix.bin byte for byte.
    appendDfuSuffix(appended, {.device = 0x0102, .product = 0x5678, .vendor = 0x1234});
    EXPECT_EQ(appended, suffixed);
}

// A suffix that does not hold, whatever its CRC says, is no suffix: the
// file is marked damaged and no byte of it is cut off as suffix.
TEST(DfuFile, ASuffixWhoseLengthDoesNotHoldIsDamaged) {
    std::vector<std::uint8_t> file = {1, 2, 3};
    appendDfuSuffix(file, {.product = 0x5678, .vendor = 0x1234});
    // Three data bytes plus the 16-byte suffix make 19.
    ASSERT_EQ(file.size(), 19u);
    const auto whole = readDfuFile(file);
    ASSERT_TRUE(whole.content && whole.content->suffix);
    // The length byte is the fifth from the end.
    for (const int length : {0, 15, 20}) {
        SCOPED_TRACE(length);
        auto damaged = file;
        damaged[damaged.size() - 5] = static_cast<std::uint8_t>(length);
        // Resealing keeps the CRC valid, so only the wrong length can cause the refusal.
        damaged = resealed(damaged);
        const auto r = readDfuFile(damaged);
        ASSERT_TRUE(r.content);
        EXPECT_FALSE(r.content->suffix);
        EXPECT_TRUE(r.content->damagedSuffix);
        EXPECT_EQ(r.content->payload.size(), damaged.size());
    }
}

// In either field, 0xFFFF matches any id and every other value must match exactly; so FFFF:0000
// fails on its product.
TEST(DfuFile, SuffixIdsNameTheDeviceOrAny) {
    struct Case {
        std::uint16_t vendor, product;
        bool fits;
    };
    // The device is 1234:DF00.
    for (const Case& c :
         {Case{0x1234, 0xDF00, true}, Case{0xFFFF, 0xFFFF, true}, Case{0xFFFF, 0xDF00, true},
          Case{0x1234, 0xFFFF, true}, Case{0x1235, 0xDF00, false}, Case{0x1234, 0xDF01, false},
          Case{0xFFFF, 0x0000, false}, Case{0x0000, 0xFFFF, false}}) {
        // Only the ids are set; the suffix's other fields keep their defaults.
        const DfuSuffix suffix{.product = c.product, .vendor = c.vendor};
        EXPECT_EQ(suffixFitsDevice(suffix, 0x1234, 0xDF00), c.fits)
            << std::hex << c.vendor << ":" << c.product;
    }
}

// One target holding two elements: 5 bytes at 0x08000800 and 300 bytes of 0xA5 at 0x08004000.
std::vector<std::uint8_t> sampleDfuSe() {
    static const std::vector<std::uint8_t> a = {1, 2, 3, 4, 5};
    static const std::vector<std::uint8_t> b(300, 0xA5);
    DfuTarget t;
    t.name = "PV-01.06 firmware";
    t.elements = {{0x08000800, a}, {0x08004000, b}};
    return writeDfuSeFile({t});
}

TEST(DfuFile, DfuSeTargetsAndElements) {
    const auto file = sampleDfuSe();
    const auto r = readDfuFile(file);
    ASSERT_TRUE(r.content) << r.error;
    ASSERT_TRUE(r.content->dfuse);
    ASSERT_EQ(r.content->targets.size(), 1u);
    const auto& t = r.content->targets[0];
    EXPECT_EQ(t.name, "PV-01.06 firmware");
    ASSERT_EQ(t.elements.size(), 2u);
    EXPECT_EQ(t.elements[0].address, 0x08000800u);
    EXPECT_EQ(bytesOf(t.elements[0].data), (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(t.elements[1].data.size(), 300u);
}

TEST(DfuFile, DamagedDfuSeFilesAreRefused) {
    const auto file = sampleDfuSe();
    // Every cut is refused (the suffix, then the prefix's size, no longer hold).
    for (std::size_t n = 5; n < file.size(); ++n) {
        const auto r = readDfuFile(std::span(file).first(n));
        EXPECT_FALSE(r.content && r.content->dfuse) << n;
    }
    // Damage inside, with a suffix that holds again.
    struct Damage {
        std::size_t at;
        std::uint8_t value;
    };
    // 11-byte prefix, target prefix at 11 (size at 277, count at 281),
    // first element at 285.
    for (const Damage& dmg :
         {Damage{5, 2}, Damage{6, 0}, Damage{10, 2}, Damage{11, 'X'}, Damage{277, 0xFF},
          Damage{281, 3}, Damage{289, 6}, Damage{292, 0x80}}) {
        auto f = file;
        f[dmg.at] = dmg.value;
        // Resealing makes the suffix hold, so the refusal must come from the damaged header byte.
        const auto r = readDfuFile(resealed(f));
        // Unlike the cuts, damage inside refuses the file altogether, and the refusal comes with a
        // message.
        EXPECT_FALSE(r.content) << "byte " << dmg.at;
        EXPECT_FALSE(r.error.empty());
    }
}

TEST(DfuMemoryLayout, Parses) {
    // 4 pages of 16 KiB from 0x08000000 span 0x10000, so the second segment starts at 0x08010000.
    // The third starts at 0x08020000, and its 7 pages of 128 KiB end at 0x08100000.
    const auto l = parseMemoryLayout("@Internal Flash  /0x08000000/04*016Kg,01*064Kg,07*128Kg");
    ASSERT_TRUE(l);
    EXPECT_EQ(l->name, "Internal Flash");
    ASSERT_EQ(l->segments.size(), 3u);
    EXPECT_EQ(l->segments[1].start, 0x08010000u);
    EXPECT_EQ(l->segments[1].pageSize, 65536u);
    EXPECT_EQ(l->segments[2].end(), 0x08100000u);
    EXPECT_TRUE(l->segments[0].erasable && l->segments[0].writable && l->segments[0].readable);
    EXPECT_EQ(l->find(0x08020000)->pageSize, 131072u);
    // A segment's end is exclusive: the address just past the last segment finds nothing.
    EXPECT_EQ(l->find(0x08100000), nullptr);

    // The address segment may appear twice, and a unit of a space means bytes, so "1*4 e" is one
    // 4-byte page.
    const auto two = parseMemoryLayout("@Mixed/0x00000000/02*001Ka/0x20000000/1*4 e");
    ASSERT_TRUE(two);
    ASSERT_EQ(two->segments.size(), 2u);
    EXPECT_TRUE(two->segments[0].readable && !two->segments[0].writable);
    EXPECT_EQ(two->segments[1].start, 0x20000000u);
    EXPECT_EQ(two->segments[1].pageSize, 4u);

    // Refused: empty input, a missing '@', no address, "0x" without digits, an unknown flag, a
    // zero count, an unknown unit, a range past 32 bits, and no flag letter.
    for (const char* bad : {"", "Flash/0x0/1*1Kg", "@F", "@F/0x/1*1Kg", "@F/0x0/1*1Kz",
                            "@F/0x0/0*1Kg", "@F/0x0/1*1Xg", "@F/0xFFFFFFFF/2*1Kg", "@F/0x0/1*1K"})
        EXPECT_FALSE(parseMemoryLayout(bad)) << bad;
}

// Each test gets a fresh VirtualClock. The host's waits advance it, not real time, so elapsed
// times can be checked exactly.
struct ProtocolFixture : testing::Test {
    VirtualClock clock;
};

TEST_F(ProtocolFixture, DownloadPollsWhileBusy) {
    sim::DfuDeviceSim dev({.dfuse = false, .pollMs = 40});
    DfuDevice host(dev, clock);
    ASSERT_TRUE(host.bringToIdle());
    const std::vector<std::uint8_t> block(64, 7);
    const auto before = clock.elapsed();
    ASSERT_TRUE(host.download(0, block)) << host.lastError();
    // The simulated device asks for a 40 ms poll once, so the clock moves by exactly 40 ms.
    EXPECT_EQ(clock.elapsed() - before, std::chrono::milliseconds(40));
    ASSERT_TRUE(host.download(1, block));
    // Two 64-byte blocks make the 128 bytes of memory, and the empty block 2 ends the transfer,
    // after which the simulation manifests.
    ASSERT_TRUE(host.download(2, {})) << host.lastError();
    EXPECT_TRUE(dev.manifested());
    EXPECT_EQ(dev.memory().size(), 128u);
}

TEST_F(ProtocolFixture, FaultsAreReported) {
    const std::vector<std::uint8_t> block(16, 1);
    {
        sim::DfuDeviceSim dev({.dfuse = false, .stallAtDownload = 1});
        DfuDevice host(dev, clock);
        // Block 0 passes, so stallAtDownload counts downloads from 0.
        ASSERT_TRUE(host.download(0, block));
        EXPECT_FALSE(host.download(1, block));
        EXPECT_NE(host.lastError().find("refused block 1"), std::string::npos) << host.lastError();
        // A clear brings it back.
        EXPECT_TRUE(host.bringToIdle());
    }
    {
        sim::DfuDeviceSim dev({.dfuse = false, .errorAtDownload = 0});
        DfuDevice host(dev, clock);
        EXPECT_FALSE(host.download(0, block));
        EXPECT_NE(host.lastError().find("status 3"), std::string::npos) << host.lastError();
    }
    {
        sim::DfuDeviceSim dev({.dfuse = false, .pollMs = 100, .stayBusy = true});
        DfuDevice host(dev, clock);
        const auto before = clock.elapsed();
        EXPECT_FALSE(host.download(0, block, std::chrono::seconds(2)));
        // Busy polls of 100 ms each never carry the host past the 2-second bound it was given.
        EXPECT_LE(clock.elapsed() - before, std::chrono::seconds(2));
        EXPECT_EQ(host.lastError(), "the device stayed busy");
    }
    {
        sim::DfuDeviceSim dev({.neverIdle = true});
        DfuDevice host(dev, clock);
        EXPECT_FALSE(host.bringToIdle(5));
        EXPECT_EQ(host.lastError(), "the device did not become idle");
    }
    {
        sim::DfuDeviceSim dev({.gone = true});
        DfuDevice host(dev, clock);
        EXPECT_FALSE(host.getStatus());
        EXPECT_EQ(host.lastError(), "the device is gone");
    }
}

TEST_F(ProtocolFixture, DfuSeEraseWriteLeave) {
    sim::DfuDeviceSim dev({});
    // Preloads 16 bytes that upload block 0 returns: a version and a zero-terminated name at
    // offset 8.
    dev.setUploadBlock(0, {'V', '1', 0, 0, 0, 0, 0, 0, 'P', 'u', 'l', 'v', 'a', 'n', 'e', 0});
    DfuDevice host(dev, clock);
    ASSERT_TRUE(host.bringToIdle());
    std::array<std::uint8_t, 16> id{};
    ASSERT_EQ(host.upload(0, id), 16u);
    EXPECT_EQ(id[8], 'P');

    const std::vector<std::uint8_t> data(100, 0x5A);
    // Writing into a page not erased is refused by the device.
    ASSERT_TRUE(host.setAddress(0x08000400));
    // Data follows setAddress in block 2, the first data block, so it lands at the set address
    // itself.
    EXPECT_FALSE(host.download(2, data));
    // The refused download leaves the device in an error state; bringToIdle clears it before the
    // erase.
    ASSERT_TRUE(host.bringToIdle());
    ASSERT_TRUE(host.erasePage(0x08000400));
    ASSERT_TRUE(host.setAddress(0x08000400));
    ASSERT_TRUE(host.download(2, data)) << host.lastError();
    // Memory index 0x400 is address 0x08000400. The byte before it keeps 0xFF, outside the data
    // written.
    EXPECT_EQ(dev.memory()[0x400], 0x5A);
    EXPECT_EQ(dev.memory()[0x3FF], 0xFF);
    // An address outside the memory.
    EXPECT_FALSE(host.setAddress(0x09000000));
    ASSERT_TRUE(host.bringToIdle());
    EXPECT_TRUE(host.leave(0x08000000));
    EXPECT_TRUE(dev.left());
}

// A device that manifests forever, asking for the longest poll time-out
// each time, holds the leave no longer than its bound.
TEST_F(ProtocolFixture, LeaveWaitsAtMostItsBound) {
    // A device written inline: it counts Dnload requests and answers every status request with six
    // bytes, idle until the second download, then busy with the longest poll time-out.
    struct Manifesting final : DfuInterface {
        int downloads = 0;
        DfuFunctional functional() const override { return {}; }
        std::string alternateName(std::uint8_t) override { return {}; }
        TransferResult controlOut(DfuRequest request, std::uint16_t,
                                  std::span<const std::uint8_t> data) override {
            downloads += request == DfuRequest::Dnload;
            return {TransferCode::Ok, data.size()};
        }
        TransferResult controlIn(DfuRequest, std::uint16_t, std::span<std::uint8_t> data) override {
            // Idle after the address, then manifesting with 0xFFFFFF ms.
            const std::array<std::uint8_t, 6> idle = {0, 0, 0, 0, 5, 0};
            const std::array<std::uint8_t, 6> busy = {0, 0xFF, 0xFF, 0xFF, 7, 0};
            std::copy_n((downloads < 2 ? idle : busy).begin(), 6, data.begin());
            return {TransferCode::Ok, 6};
        }
    } dev;
    DfuDevice host(dev, clock);
    // 0xFFFFFF ms is about 16777 s, far past the 30 s bound, so the host must cap the wait itself.
    EXPECT_TRUE(host.leave(0x08000000, std::chrono::seconds(30)));
    // Exactly two downloads: the address, then the one that starts manifestation, with no retries.
    EXPECT_EQ(dev.downloads, 2);
    EXPECT_LE(clock.elapsed(), std::chrono::seconds(30));
}

// libusb is loaded when the bus is asked for and every function the bus
// calls is found; the machine's DFU interfaces (usually none) are listed
// and a path that names none opens nothing.
TEST(LibusbDfuBus, LoadsLibusbAndListsTheMachinesInterfaces) {
    // MemoryStream gathers what libusbDfuBus reports, so empty text means every step succeeded.
    test_support::MemoryStream problems;
    const std::unique_ptr<DfuBus> bus = libusbDfuBus(kLibusbLibrary, problems.file());
    EXPECT_EQ(problems.text(), "");
    ASSERT_NE(bus, nullptr);
    for (const DfuDeviceInfo& info : bus->list())
        EXPECT_EQ(info.path.rfind("USB:", 0), 0u) << info.path;
    EXPECT_EQ(bus->open("USB:999-9:0"), nullptr);
    // The call without arguments must also give a bus.
    EXPECT_NE(libusbDfuBus(), nullptr);
}

// Without libusb, with a library that lacks its functions, or with one
// that does not start, there is no bus, and the call says, after the
// program's name, which library and why (libusb's error when it does not
// start).
TEST(LibusbDfuBus, WithoutLibusbThereIsNoBusAndTheCallSaysWhy) {
    struct Case {
        std::string library;
        std::string problem;
    };
    for (const Case& c : {Case{"libusb-nowhere.so.0",
                               "libusb-nowhere.so.0 could not be loaded: "
                               "libusb-nowhere.so.0: cannot open shared object file"},
                          Case{"libc.so.6", "libc.so.6 lacks libusb_init: "},
                          Case{START_FAILS_LIBRARY, "libusb_init failed in " START_FAILS_LIBRARY
                                                    ": LIBUSB_ERROR_ACCESS\n"}}) {
        SCOPED_TRACE(c.library);
        test_support::MemoryStream problems;
        EXPECT_EQ(libusbDfuBus(c.library, problems.file()), nullptr);
        const std::string text = problems.text();
        // <cerrno> supplies program_invocation_short_name, glibc's short name for the running
        // program, which each message starts with.
        const std::string start = std::string(program_invocation_short_name) + ": " + c.problem;
        // Only a prefix is compared, since the loader's and libusb's wording may go on.
        EXPECT_EQ(text.substr(0, start.size()), start) << text;
        // The only newline is the last character, so the report is a single line.
        EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
    }
}

}  // namespace
}  // namespace platform::usb
