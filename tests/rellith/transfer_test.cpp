// The driver's transfers against the engine simulator on virtual time:
// KModem sends, their progress and their cancel.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "codec/image_formats.h"
#include "engine_fixture.h"

using namespace rellith;
using namespace rellith_test;
using namespace std::chrono_literals;
using Mode = sim::EngineDevice::Mode;

namespace {

unsigned char kNewApp[] = "\x16N,NEWAPP\r";

// The cancel flag outlives an idle driver only until the next transfer starts, so the first call
// must run its full no-answer wait and the second call must be the one the cancel stops.
TEST_F(EngineLink, EachTransferStartsWithTheCancelCleared) {
    driver->SetMessageHwnd(&window);
    open();
    engine.setMode(Mode::Silent);  // a receiver that never asks for data
    unsigned char data[100] = {};

    // A cancel made while nothing runs does not stop the next transfer: it
    // waits its 10 s for the receiver.
    driver->CancelCurrentIo();
    // The clock is virtual, so the 10 s wait shows as 10000 to 10499 ms of elapsed time; the upper
    // bound catches a wait that runs on past the receiver timeout.
    int64_t start = elapsedMs();
    EXPECT_EQ(driver->WriteDataXmodem(data, sizeof data, kNewApp, 0, 1, 1), 0);
    EXPECT_EQ(driver->GetLastError(), kErrorKmodemSendNoAnswer);
    EXPECT_GE(elapsedMs() - start, 10000);
    EXPECT_LT(elapsedMs() - start, 10500);
    // kNewApp is searched for up to its terminating NUL, so only its visible bytes have to appear
    // on the wire.
    EXPECT_NE(wire().find(std::string(reinterpret_cast<char*>(kNewApp))), std::string::npos)
        << "the start command went out";
    EXPECT_EQ(window.log().front(), (RecordingSink::Message{kMessageTransferProgress, 0, 0, false}))
        << "a transfer with progress starts with (0, 0)";

    // A cancel during a transfer stops it with the two-ESC abort.
    mark();
    // The callback fires 3 s into the virtual wait, from inside WriteDataXmodem; the 3000 to 4999
    // ms window leaves room for the abort to go out after it.
    clock.schedule(3s, [&] { driver->CancelCurrentIo(); });
    start = elapsedMs();
    EXPECT_EQ(driver->WriteDataXmodem(data, sizeof data, kNewApp, 0, 1, 1), 0);
    EXPECT_EQ(driver->GetLastError(), kErrorKmodemSendOther);
    EXPECT_GE(elapsedMs() - start, 3000);
    EXPECT_LT(elapsedMs() - start, 5000);
    EXPECT_EQ(wire().substr(wire().size() - 2), "\x1B\x1B");
    EXPECT_TRUE(driver->MayContinue(0, 0)) << "the cancel was used up";
}

// ------------------------------------------------------------ downloads

std::string le32(uint32_t v) {
    // Little-endian: byte i holds bits 8i to 8i+7, so le32(0x01020304) gives the bytes 04 03 02
    // 01.
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

std::string padded(const std::string& word) {
    // Fills the word out with NULs to 12 bytes; every word used here has at most 10 letters, so
    // the subtraction stays positive.
    return word + std::string(12 - word.size(), '\0');
}

// A firmware file: code, the mark, the table of device types, more code.
std::string firmwareFile(std::vector<uint32_t> types, uint32_t tableBytes, size_t codeBytes) {
    // Type t sets bit (t-1)%8 of byte (t-1)/8. Type 7 is bit 6 of byte 0, type 16 is bit 7 of byte
    // 1, and type 17 would need a third byte. Callers keep every type within tableBytes.
    std::string table(tableBytes, '\0');
    for (uint32_t t : types)
        table[(t - 1) / 8] = static_cast<char>(table[(t - 1) / 8] | 1 << ((t - 1) % 8));
    std::string code(codeBytes, '\0');
    for (size_t i = 0; i < codeBytes; ++i)
        code[i] = static_cast<char>("\x12\x34 firmware"[i % 11] + (i / 512) % 3);
    // Layout: the first half of the code, the 12-byte mark, the 12-byte DEVICETYPE word, the table
    // length, the table, then the rest of the code. The size is codeBytes + 28 + tableBytes. For
    // example, firmwareFile({7}, 1, 5000) is 5029 bytes.
    return code.substr(0, codeBytes / 2) + padded("NORVIXAPP") + padded("DEVICETYPE") +
           le32(tableBytes) + table + code.substr(codeBytes / 2);
}

std::string bootFile(uint32_t type, size_t codeBytes) {
    // The code comes first, followed by 28 bytes: two padded words and the type as le32. A call
    // with 16385 - 28 code bytes therefore gives a 16,385-byte file.
    return std::string(codeBytes, '\x5A') + padded("NORVIXBOOT") + padded("DEVICETYPE") +
           le32(type);
}

// Adds a private temporary folder to the engine fixture. file() and fifo() reuse one path inside
// it, so at most one entry exists there at any time, and TearDown can remove that entry and then
// the folder.
class Download : public EngineLink {
protected:
    void SetUp() override {
        EngineLink::SetUp();
        // mkdtemp rewrites the XXXXXX in place, which is why the template is a writable array and
        // not a literal.
        char dir[] = "/tmp/rellith-download-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    void TearDown() override {
        EngineLink::TearDown();
        // The file goes first because rmdir only removes an empty folder. Removing a path that was
        // never made just fails quietly.
        std::remove(path_.c_str());
        ::rmdir(dir_.c_str());
    }
    const char* file(const std::string& bytes) {
        path_ = dir_ + "/image.bin";
        // A FIFO or a mode-0 file left by an earlier row is removed first, so the new content
        // lands in a fresh regular file.
        std::remove(path_.c_str());
        // The unnamed ofstream is closed at the end of this statement, so the whole image is on
        // disk before the path is returned.
        std::ofstream(path_, std::ios::binary) << bytes;
        // The pointer stays valid until the next file() or fifo() call reassigns path_.
        return path_.c_str();
    }
    const char* fifo() {
        path_ = dir_ + "/image.bin";
        std::remove(path_.c_str());
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0) << std::strerror(errno);
        return path_.c_str();
    }
    std::string dir_, path_;
};

TEST_F(Download, FirmwareReachesTheEngineThatItsTableNames) {
    driver->SetMessageHwnd(&window);
    open();
    // Every row's table includes type 7, so all three downloads must be accepted.
    engine.setDeviceType(7);
    struct Row {
        const char* name;
        int mode;
        std::string image;
    };
    const std::vector<Row> rows = {
        {"plain", 0, firmwareFile({7}, 2, 20000)},
        {"compressed (mode 8 goes as LZSS)", 8, firmwareFile({3, 7, 16}, 2, 60000)},
        {"row delta and Huffman", 2, firmwareFile({7}, 1, 20000)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        mark();
        EXPECT_EQ(
            driver->DownloadFirmware(file(row.image), static_cast<IMAGE_COMPRESS_MODES>(row.mode)),
            1)
            << std::hex << driver->GetLastError();
        // The strings are compared inside EXPECT_TRUE so that a mismatch prints only the received
        // size, not two images of tens of kilobytes.
        EXPECT_TRUE(engine.firmware() == row.image) << engine.firmware().size() << " bytes";
        if (row.mode != 0) {
            // With mark() just before, wire() holds only this download's bytes. For the compressed
            // modes these must add up to less than the file itself.
            EXPECT_LT(wire().size(), row.image.size()) << "it went compressed";
        }
    }
    // The messages of the last download: its start, the transfer's progress,
    // then the completion wait, ended by the restarted engine's ACK.
    const auto log = window.log();
    // The first (0, 1, true) progress message in the log marks the start of a download.
    const auto start = std::find(log.begin(), log.end(),
                                 RecordingSink::Message{kMessageTransferProgress, 0, 1, true});
    ASSERT_NE(start, log.end());
    // Searching from the end finds the last download's wait start, not the first. The distance
    // from rbegin counts the messages logged from it to the end.
    const auto waitStart = std::find(log.rbegin(), log.rend(),
                                     RecordingSink::Message{kMessageDownloadWait, 1, 0, false});
    ASSERT_NE(waitStart, log.rend());
    EXPECT_EQ(log.back(), (RecordingSink::Message{kMessageDownloadWait, 0, 0, false}));
    EXPECT_LT(waitStart - log.rbegin(), 12) << "ended early by the engine's ACK";
}

TEST_F(Download, AFileForAnotherEngineIsRefusedBeforeTheTransfer) {
    open();
    struct Row {
        const char* name;
        uint32_t engineType;
        std::string image;
    };
    // The first two rows fail the table lookup, the next two have no application mark, and the
    // last has a table length of 9999 with only 2 bytes after it. Each is expected to fail with
    // the device-type error and to send no NEWAPP.
    const std::vector<Row> rows = {
        {"type 17 beyond a 2-byte table", 17, firmwareFile({1, 16}, 2, 4000)},
        {"type 9 not in the table", 9, firmwareFile({1, 7, 16}, 2, 4000)},
        {"no mark", 7, std::string(5000, 'x')},
        {"a boot-code file", 7, bootFile(7, 4000)},
        {"a table longer than the file", 7,
         padded("NORVIXAPP") + padded("DEVICETYPE") + le32(9999) + std::string("\x40\x00", 2)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        engine.setDeviceType(row.engineType);
        mark();
        EXPECT_EQ(driver->DownloadFirmware(file(row.image), static_cast<IMAGE_COMPRESS_MODES>(0)),
                  0);
        EXPECT_EQ(driver->GetLastError(), kErrorFirmwareDeviceType);
        EXPECT_EQ(wire().find("NEWAPP"), std::string::npos) << "no transfer";
    }
    engine.setDeviceType(16);
    // Type 16 is bit 7 of byte 1, the last bit a 2-byte table holds. Accepting it while type 17 is
    // refused checks both sides of the boundary.
    EXPECT_EQ(driver->DownloadFirmware(file(firmwareFile({1, 16}, 2, 4000)),
                                       static_cast<IMAGE_COMPRESS_MODES>(0)),
              1)
        << "type 16, the table's last bit";
}

// A terminal (TERMID other than 0) keeps its port through the completion
// wait, which then runs its whole length; any other engine ends it with its
// ACK. Only the engine's own answer to TERMID makes a terminal: not another
// setting's answer that happens to have a digit where TERMID's value is.
// The answer counts in small letters too, and whatever its stream: split
// with a pause, a decode result glued to it (which the download hands on
// as the engine's, once).
TEST_F(Download, OnlyTheEnginesTermidAnswerMakesATerminal) {
    using namespace std::chrono_literals;
    open();
    engine.setDeviceType(7);
    // A decode result in the engine's packet form. The last row glues it before and after the
    // split TERMID answer.
    const std::string scan = sim::EngineDevice::packet("MSGGET", "0004Cj0\x1DSCAN");
    const struct {
        const char* name;
        const char* termid;
        std::string answer;  // to "TERMID?"; empty: the engine's own
        bool terminal;
        // The fields left empty here leave the answer plain; only the last row fills them in, with
        // pieces sent after pauses.
        sim::EngineDevice::Answer stream = {};  // its bytes after the answer's first
        int scans = 0;                          // decode results glued to it
    } rows[] = {
        {"a terminal", "3", "", true},
        {"no terminal", "0", "", false},
        {"another setting's answer", "0", "TRGSTO1000\x06.", false},
        {"a refusal", "0", "TERMID1\x15.", false},
        {"a terminal in small letters", "0", "termid3\x06.", true},
        {"a terminal's answer split, a decode before it and after it",
         "0",
         scan + "TERM",
         true,
         {"", {}, std::string::npos, {}, {{"ID3", 400ms}, {"\x06." + scan, 1000ms}}},
         2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        engine.setValue("TERMID", row.termid);
        // For a TERMID query the row's answer replaces the engine's own one, unless the row gives
        // none. Any other query keeps the engine's answer a and loses the row's delayed pieces, so
        // only the TERMID answer is split.
        engine.setAnswerRule([&](std::string_view body, const std::string& a) {
            sim::EngineDevice::Answer answer = row.stream;
            answer.bytes = body.starts_with("TERMID") && !row.answer.empty() ? row.answer : a;
            if (!body.starts_with("TERMID"))
                answer.then.clear();
            return answer;
        });
        const int64_t start = elapsedMs();
        EXPECT_EQ(driver->DownloadFirmware(file(firmwareFile({7}, 1, 4000)),
                                           static_cast<IMAGE_COMPRESS_MODES>(0)),
                  1);
        const int64_t took = elapsedMs() - start;
        if (row.terminal) {
            // A terminal must keep the port for at least 35000 ms of virtual time.
            EXPECT_GE(took, 35000) << "the whole wait";
        } else {
            EXPECT_LT(took, 10000) << "ended by the restarted engine's ACK";
        }
        // Each glued decode result must come out of DataPending once, as a message, with the
        // packet's body bytes.
        for (int n = 0; n < row.scans; ++n) {
            std::vector<unsigned char> buffer(64);
            uint32_t length = 0;
            DataType_t type = DATA_TYPE_OTHER;
            ASSERT_EQ(driver->DataPending(buffer.data(), 64, &length, &type), 1);
            EXPECT_EQ(type, DATA_TYPE_MESSAGE);
            EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + length),
                      "MSGGET0004Cj0\x1DSCAN");
        }
        // Settling between rows keeps one row's leftover replies out of the next row's download.
        settleAndFlush();
    }
    // Later downloads in this test object get the engine's default answers again.
    engine.setAnswerRule(nullptr);
}

// Only a download the engine takes restarts it at 115200 bit/s: one it
// refuses (here data without a file mark) leaves it at its rate, where it
// still answers.
TEST_F(EngineLink, ARefusedDownloadLeavesTheEngineAtItsRate) {
    // The engine starts at 57600, and the port is set to match, so any restart at another rate
    // would show in rate() and break the exchange at the end.
    ASSERT_TRUE(engine.setRate(57600));
    open();
    _tagRS232_PORT_CONFIG config{57600, 0, 0, 8, 0, 1};
    ASSERT_EQ(driver->SetCommPortConfig(&config), 1);
    // 3000 bytes of 0x5A with no file mark: the transfer succeeds, but the engine refuses what it
    // received.
    std::vector<unsigned char> data(3000, 0x5A);
    ASSERT_EQ(
        driver->WriteDataXmodem(data.data(), static_cast<uint32_t>(data.size()), kNewApp, 0, 1, 0),
        1)
        << std::hex << driver->GetLastError();
    clock.advance(5s);  // longer than a restart takes
    EXPECT_EQ(engine.refusedDownloads(), 1);
    EXPECT_EQ(engine.rate(), 57600u) << "a refused download does not restart the engine";
    settleAndFlush();
    // The exchange only works if the engine and the port still agree on 57600.
    EXPECT_EQ(exchange("BEPLVL?"), "BEPLVL2\x06.") << "answered at 57600";
}

TEST_F(Download, FileProblemsFailBeforeAnythingIsSent) {
    open();
    struct Row {
        const char* name;
        std::function<int()> call;
        uint32_t error;
    };
    std::vector<Row> rows = {
        {"firmware: no name",
         [&] { return driver->DownloadFirmware("", static_cast<IMAGE_COMPRESS_MODES>(0)); },
         kErrorFirmwareNoFileName},
        {"firmware: no file",
         [&] {
             return driver->DownloadFirmware("/nonexistent/x.bin",
                                             static_cast<IMAGE_COMPRESS_MODES>(0));
         },
         kErrorFirmwareFileNotFound},
        {"firmware: empty",
         [&] { return driver->DownloadFirmware(file(""), static_cast<IMAGE_COMPRESS_MODES>(0)); },
         kErrorFirmwareSize},
        {"firmware: over 917,504 bytes",
         [&] {
             // One byte over the 917,504-byte limit named in the row.
             return driver->DownloadFirmware(file(std::string(917505, 'x')),
                                             static_cast<IMAGE_COMPRESS_MODES>(0));
         },
         kErrorFirmwareSize},
        {"boot code: no name", [&] { return driver->DownloadBootCode(nullptr); },
         kErrorBootCodeNoFileName},
        {"boot code: no file", [&] { return driver->DownloadBootCode("/nonexistent/x.bin"); },
         kErrorBootCodeFileNotFound},
        {"boot code: 16,385 bytes",
         [&] { return driver->DownloadBootCode(file(bootFile(7, 16385 - 28))); },
         kErrorBootCodeMismatch},
        // Nothing at the name but a regular file is read, and nothing
        // there stalls the download: a FIFO nobody writes, a folder.
        {"firmware: a FIFO",
         [&] {
             return driver->DownloadFirmware(fifo(), static_cast<IMAGE_COMPRESS_MODES>(0));
         },
         kErrorFirmwareSize},
        {"boot code: a FIFO", [&] { return driver->DownloadBootCode(fifo()); },
         kErrorBootCodeMismatch},
        {"firmware: a folder",
         [&] {
             return driver->DownloadFirmware(dir_.c_str(), static_cast<IMAGE_COMPRESS_MODES>(0));
         },
         kErrorFirmwareSize},
    };
    if (geteuid() != 0) {  // root reads it all the same
        rows.push_back({"firmware: a file it may not read",
                        [&] {
                            // The content does not matter, because mode 0 makes the open fail
                            // first.
                            const char* name = file("NORVIXAPP");
                            ::chmod(name, 0);
                            return driver->DownloadFirmware(name,
                                                            static_cast<IMAGE_COMPRESS_MODES>(0));
                        },
                        kErrorFirmwareOpen});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        mark();
        EXPECT_EQ(row.call(), 0);
        EXPECT_EQ(driver->GetLastError(), row.error);
        // With mark() before each row, an empty wire() shows that the failure came before any
        // command was sent.
        EXPECT_EQ(wire(), "") << "nothing went to the engine";
    }
}

TEST_F(Download, AnEngineInBootCodeTakesFirmwareWithoutTheHeader) {
    open();
    engine.setRunningBootCode(true);
    // 5000 code bytes + 28 + a 1-byte table = 5029 bytes. That is five 1024-byte blocks, or 5120
    // bytes, with the last 91 bytes as padding.
    const std::string image = firmwareFile({7}, 1, 5000);
    EXPECT_EQ(driver->DownloadFirmware(file(image), static_cast<IMAGE_COMPRESS_MODES>(1)), 1);
    // Without the header the engine keeps the last block's padding.
    EXPECT_EQ(engine.firmware().substr(0, image.size()), image);
    ASSERT_EQ(image.size(), 5029u);
    EXPECT_EQ(engine.firmware().size(), 5120u) << "five long blocks";
}

TEST_F(Download, BootCodeGoesToAnEngineRunningItsApplication) {
    open();
    const std::string image = bootFile(7, 9000);
    EXPECT_EQ(driver->DownloadBootCode(file(image)), 1) << std::hex << driver->GetLastError();
    // The first call must succeed and store the file byte for byte. The next two must fail with
    // the mismatch error: one because the engine type differs, one because the engine is already
    // in boot code.
    EXPECT_EQ(engine.bootCode(), image);
    EXPECT_NE(engine.received().find("N,SETBOOTCODEDOWNLOADMODE"), std::string::npos);

    engine.setDeviceType(8);
    EXPECT_EQ(driver->DownloadBootCode(file(image)), 0) << "built for type 7";
    EXPECT_EQ(driver->GetLastError(), kErrorBootCodeMismatch);
    engine.setDeviceType(7);
    engine.setRunningBootCode(true);
    EXPECT_EQ(driver->DownloadBootCode(file(image)), 0) << "an engine already in boot code";
    EXPECT_EQ(driver->GetLastError(), kErrorBootCodeMismatch);
}

TEST_F(Download, TransferFaultsAreRecoveredOrReported) {
    open();
    const std::string image = firmwareFile({7}, 1, 12000);
    struct Row {
        const char* name;
        sim::EngineDevice::KmodemFaults faults;
        int result;
        uint32_t error;
    };
    // Designated initializers set one fault per row. The first two rows must be recovered and
    // deliver the whole image, and the last two must end with their own errors.
    const std::vector<Row> rows = {
        {"a corrupted block", {.nakBlock = 3}, 1, kErrorNone},
        {"a lost acknowledgement", {.loseAckOfBlock = 5}, 1, kErrorNone},
        {"the engine cancels", {.cancelAtBlock = 4}, 0, kErrorKmodemSendReceiverEnded},
        {"the engine never confirms the end", {.silentEnd = true}, 0, kErrorKmodemSendNoAnswer},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        engine.setKmodemFaults(row.faults);
        EXPECT_EQ(driver->DownloadFirmware(file(image), static_cast<IMAGE_COMPRESS_MODES>(0)),
                  row.result);
        EXPECT_EQ(driver->GetLastError(), row.error);
        if (row.result) {
            EXPECT_EQ(engine.firmware(), image);
        }
        // Ten virtual seconds and a flush let a failed transfer's leftovers drain before the next
        // row starts.
        clock.advance(10s);
        settleAndFlush();
    }
}

// ------------------------------------------------------------ image reads

const std::string kGsByte = "\x1D";

std::string gradient(int width, int height) {
    // Pixel (x, y) is (5x + 3y) mod 256; for example, x = 1 and y = 2 give 11. Rows and columns
    // therefore both vary.
    std::string p(static_cast<size_t>(width * height), '\0');
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p[static_cast<size_t>(y * width + x)] = static_cast<char>((x * 5 + y * 3) % 256);
    return p;
}

// Wraps the raw pixels in an ImageObject and encodes them into the given format. A failed encode
// is reported, but the image's data bytes are still returned.
std::string encodeAs(int format, const std::string& pixels, int width, int height, int depth) {
    rellith::ImageObject image;
    image.data.string().Assign(pixels.data(), static_cast<uint32_t>(pixels.size()));
    image.width = width;
    image.height = height;
    image.depth = depth;
    image.format = rellith::kFormatRaw;
    EXPECT_TRUE(rellith::EncodeImage(image, format)) << "format " << format;
    return std::string(image.data.string().text(), image.data.string().length());
}

struct ImageRead {
    int result = 0;
    _tagReadImageData_t request{};
    std::string pixels;
};

ImageRead readImage(CComImager& driver, uint32_t rawLength, bool hostProcessing = false,
                    uint32_t bufferSize = 100000) {
    ImageRead r;
    // The buffer is filled with 0xEE, so bytes the driver never wrote stand out in the
    // comparisons.
    std::vector<unsigned char> buffer(bufferSize, 0xEE);
    r.request.transferByKmodem = 0;
    r.request.hostProcessing = hostProcessing ? 1 : 0;
    r.request.buffer = buffer.data();
    r.request.bufferSize = bufferSize;
    r.request.length = rawLength;
    r.result = driver.ReadImageData(&r.request);
    // A failed read may leave the length it was given.
    r.pixels.assign(reinterpret_cast<char*>(buffer.data()),
                    r.result ? std::min(r.request.length, bufferSize) : 0);
    return r;
}

TEST_F(EngineLink, RawImageReadsInEveryFormat) {
    open();
    // 96 is a multiple of 8, so each one-bit row fills whole bytes.
    const int w = 96, h = 50;  // whole bytes of bilevel rows
    const std::string pixels = gradient(w, h);
    std::string bilevel = pixels;
    // The one-bit formats are compared against the gradient thresholded at 128.
    for (char& c : bilevel)
        c = static_cast<unsigned char>(c) < 128 ? '\0' : '\xFF';
    for (int format = 0; format <= 9; ++format) {
        SCOPED_TRACE(format);
        const bool oneBit = format == 1 || format == 2 || format == 4 || format == 7;
        // Format 5 is sent as the raw pixels, without encoding.
        const std::string image =
            format == 5 ? pixels : encodeAs(format, pixels, w, h, oneBit ? 1 : 8);
        // The header numbers come before their letters. 0L 95R 0T 49B give a 96 by 50 window,
        // which the checks below expect, along with 8 or 1 for D, the format before F, 7G and 9X.
        const std::string message = "IMGSHP0L95R0T49B" + std::string(oneBit ? "1" : "8") + "D1S" +
                                    std::to_string(format) + "F7G9X" + kGsByte + image;
        engine.sendRaw(message);
        const ImageRead r = readImage(*driver, static_cast<uint32_t>(message.size()));
        ASSERT_EQ(r.result, 1) << std::hex << driver->GetLastError();
        EXPECT_EQ(r.request.width, 96u);
        EXPECT_EQ(r.request.height, 50u);
        // 4800 = 96 × 50: the returned length counts pixels, not the bytes of the message.
        EXPECT_EQ(r.request.length, 4800u);
        EXPECT_EQ(r.request.g, 7u);
        EXPECT_EQ(r.request.x, 9u);
        if (format == 6) {
            int worst = 0;
            for (size_t i = 0; i < pixels.size(); ++i)
                worst = std::max(worst, std::abs(static_cast<unsigned char>(r.pixels[i]) -
                                                 static_cast<unsigned char>(pixels[i])));
            // JPEG is lossy, so each pixel may be off by up to 39.
            EXPECT_LT(worst, 40) << "JPEG is close";
        } else {
            EXPECT_TRUE(r.pixels == (oneBit ? bilevel : pixels)) << "exact";
        }
    }
}

TEST_F(EngineLink, ImageRepliesThatAnnounceThemselves) {
    open();
    const int w = 100, h = 50;
    const std::string pixels = gradient(w, h);
    struct Row {
        const char* name;
        std::string reply;
    };
    const std::vector<Row> rows = {
        {"engine header and trailer",
         "]!!)8bU("
         "0100"
         "0050"
         "0000"
         "0000"
         "0099"
         "0049"
         "0001" +
             pixels + "IMGSHP3G\x06."},
        {"JPEG", encodeAs(6, pixels, w, h, 8)},
        // Their tagged trailers carry the window.
        {"BMP", encodeAs(8, pixels, w, h, 8) + "IMGSHP0L99R0T49B\x06."},
        {"TIFF", encodeAs(3, pixels, w, h, 8) + "IMGSHP0L99R0T49B\x06."},
    };
    // Each reply is read with its full byte count as the length, and only the size it reports is
    // checked.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        engine.sendRaw(row.reply);
        const ImageRead r = readImage(*driver, static_cast<uint32_t>(row.reply.size()));
        ASSERT_EQ(r.result, 1) << std::hex << driver->GetLastError();
        EXPECT_EQ(r.request.width, 100u);
        EXPECT_EQ(r.request.height, 50u);
    }
}

TEST_F(EngineLink, HostProcessingTurnsTheImage) {
    open();
    const std::string pixels = gradient(100, 50);
    // The window 0L 99R 0T 49B is 100 by 50 in format 5, as raw 8-bit pixels.
    const std::string message = "IMGSHP0L99R0T49B5F" + kGsByte + pixels;
    engine.sendRaw(message);
    const ImageRead r = readImage(*driver, static_cast<uint32_t>(message.size()), true);
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(r.request.width, 100u);
    EXPECT_EQ(r.request.height, 50u);
    // For 8-bit pixels, a 180-degree turn is the pixel bytes in reverse order.
    EXPECT_TRUE(r.pixels == std::string(pixels.rbegin(), pixels.rend())) << "turned by 180 degrees";
}

TEST_F(EngineLink, ImageReadFailures) {
    open();
    const std::string pixels = gradient(100, 50);
    const std::string message = "IMGSHP0L99R0T49B5F" + kGsByte + pixels;

    // The engine stops after half the image: 4000 ms later the read ends.
    engine.sendRaw(message.substr(0, message.size() / 2));
    int64_t start = elapsedMs();
    // Half the message is queued, but the read asks for all of it, so it waits for the rest until
    // the raw-image timeout.
    ImageRead r = readImage(*driver, static_cast<uint32_t>(message.size()));
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(driver->GetLastError(), kErrorRawImageTimeout);
    EXPECT_GE(elapsedMs() - start, 4000);
    EXPECT_LT(elapsedMs() - start, 9000);

    // More than the image buffer holds is refused before anything is read.
    engine.sendRaw("queued");
    r = readImage(*driver, 3293185);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(driver->GetLastError(), kErrorImageNoMemory);

    // An image that does not decode: 0, no size, the buffer cleared.
    settleAndFlush();
    const std::string bad = "IMGSHP0L99R0T49B6F" + kGsByte + "not a JPEG";
    engine.sendRaw(bad);
    r = readImage(*driver, static_cast<uint32_t>(bad.size()));
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.request.width, 0u);
    EXPECT_EQ(r.request.height, 0u);

    // An image larger than the caller's buffer.
    engine.sendRaw(message);
    // 4999 bytes is one short of the 5000 pixels of a 100 by 50 image.
    r = readImage(*driver, static_cast<uint32_t>(message.size()), false, 4999);
    EXPECT_EQ(r.result, 0);

    // A cancel during a raw read.
    clock.schedule(1s, [&] { driver->CancelCurrentIo(); });
    // Nothing is queued, so the read waits until the cancel scheduled for 1 s.
    r = readImage(*driver, 100);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(driver->GetLastError(), kErrorRawImageCancelled);

    // No buffer: nothing happens, the last error stays.
    _tagReadImageData_t none{};
    EXPECT_EQ(driver->ReadImageData(&none), 0);
    EXPECT_EQ(driver->GetLastError(), kErrorRawImageCancelled);
    EXPECT_EQ(driver->ReadImageData(nullptr), 0);
}

TEST_F(EngineLink, ImagesFromTheEngineInEveryFormatRawAndInBlocks) {
    open();
    driver->SetSendWakeupChar(0);
    for (const bool blocks : {false, true}) {
        for (int format = 0; format <= 9; ++format) {
            SCOPED_TRACE(testing::Message() << (blocks ? "KModem" : "raw") << " format " << format);
            // The image command, then the reply header (Talvane reads it).
            const std::string command = std::string("IMGSHP") + (blocks ? "3P" : "2P") +
                                        "10L105R20T69B1S" + std::to_string(format) + "F";
            ASSERT_EQ(
                driver->WriteBulkData(command.data(), static_cast<uint32_t>(command.size()), 0), 1);
            unsigned char header[16] = {};
            uint32_t have = 0;
            // The 15-byte reply header can arrive in pieces, so the loop reads until all of it is
            // in.
            while (have < 15) {
                uint32_t got = 0;
                ASSERT_EQ(driver->ReadStream(header + have, 15 - have, &got, 500), 1);
                have += got;
            }
            EXPECT_EQ(std::string(reinterpret_cast<char*>(header) + 6, 9),
                      std::string("\rIMGSHP") + (blocks ? "3P" : "2P"));
            // Bytes 2 to 5 hold a little-endian count, and the count less 8 becomes the request
            // length.
            const uint32_t length = (header[2] | header[3] << 8 | header[4] << 16 |
                                     static_cast<uint32_t>(header[5]) << 24) -
                                    8;
            std::vector<unsigned char> buffer(96 * 50);
            _tagReadImageData_t request{};
            request.transferByKmodem = blocks ? 1 : 0;
            request.buffer = buffer.data();
            request.bufferSize = static_cast<uint32_t>(buffer.size());
            request.length = length;
            ASSERT_EQ(driver->ReadImageData(&request), 1) << std::hex << driver->GetLastError();
            EXPECT_EQ(request.width, 96u);
            EXPECT_EQ(request.height, 50u);
            const std::string sent = engine.lastImage();
            ASSERT_EQ(sent.size(), buffer.size());
            const bool oneBit = format == 1 || format == 2 || format == 4 || format == 7;
            int worst = 0;
            for (size_t i = 0; i < sent.size(); ++i) {
                int expected = static_cast<unsigned char>(sent[i]);
                if (oneBit)
                    expected = expected < 128 ? 0 : 255;
                worst = std::max(worst, std::abs(expected - buffer[i]));
            }
            // Every format must match exactly, except JPEG, which may be off by up to 40.
            EXPECT_LE(worst, format == 6 ? 40 : 0);
        }
    }
    // A corrupted block on the way is sent again.
    engine.setKmodemFaults({.corruptSentBlock = 2});
    const std::string command = "IMGSHP3P0L639R0T479B5F";
    ASSERT_EQ(driver->WriteBulkData(command.data(), static_cast<uint32_t>(command.size()), 0), 1);
    unsigned char header[16];  // 15 bytes and the NUL
    uint32_t got = 0, have = 0;
    // This loop stops on a failed or empty read instead of asserting, so a short header falls
    // through to the image read.
    while (have < 15 && driver->ReadStream(header + have, 15 - have, &got, 500) && got > 0)
        have += got;
    std::vector<unsigned char> buffer(640 * 480);
    _tagReadImageData_t request{};
    request.transferByKmodem = 1;
    request.buffer = buffer.data();
    request.bufferSize = static_cast<uint32_t>(buffer.size());
    ASSERT_EQ(driver->ReadImageData(&request), 1) << std::hex << driver->GetLastError();
    // The whole 640 by 480 image must arrive intact, even though block 2 was corrupted on the way.
    EXPECT_TRUE(std::string(buffer.begin(), buffer.end()) == engine.lastImage());
}

}  // namespace
