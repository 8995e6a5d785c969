// The Imaging window's work apart from its widgets, against the recording
// SDK: the connection record, the format switch, set-up and close in order,
// each set-up failure, results the engine sends on its own, the picture
// layout, decoding, and the file names and formats of saving.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <sstream>
#include <thread>

#include "imager_sdk_fake.h"
#include "link_test_support.h"
#include "models/imaging_layout.h"
#include "models/imaging_session.h"
#include "planted_link.h"
#include "sim/in_process_port.h"

namespace brindle {
namespace {

using test::RecordingImagerSdk;

// ---- the connection record and the format switch ----

TEST(ImagingRecord, SerialRecordBecomesTheSdkRecord) {
    using R = std::optional<std::array<std::int32_t, 6>>;
    // Each case pairs a serial record (port index, baud code, data-bits code, parity code,
    // stop-bits code, last field) with the SDK record expected, or none. For example, {2, 2, 0, 1,
    // 1, 2} gives 300 bit/s, 7 data bits, even parity and 2 stop bits. The port index never
    // appears in the record.
    const struct {
        SerialPortSettings serial;
        // None where a value has no counterpart in the SDK record. Baud codes 0, 1, 8, 11 and 14
        // are refused, as are data-bits codes 2 and -1, parity code 3 and stop-bits code 2.
        R expected;
    } cases[] = {
        {{0, 13, 1, 0, 0, 0}, R{{24, 115200, 8, 'N', 1, 1}}},
        {{2, 2, 0, 1, 1, 2}, R{{24, 300, 7, 'E', 2, 1}}},
        {{0, 7, 1, 2, 0, 0}, R{{24, 9600, 8, 'O', 1, 1}}},
        {{0, 12, 1, 0, 0, 0}, R{{24, 57600, 8, 'N', 1, 1}}},
        // Values with no counterpart in the SDK's record are refused.
        {{0, 0, 1, 0, 0, 0}, std::nullopt},
        {{0, 1, 1, 0, 0, 0}, std::nullopt},
        {{0, 8, 1, 0, 0, 0}, std::nullopt},
        {{0, 11, 1, 0, 0, 0}, std::nullopt},
        {{0, 14, 1, 0, 0, 0}, std::nullopt},
        {{0, 13, 2, 0, 0, 0}, std::nullopt},
        {{0, 13, 1, 3, 0, 0}, std::nullopt},
        {{0, 13, 1, 0, 2, 0}, std::nullopt},
        {{0, 13, -1, 0, 0, 0}, std::nullopt},
    };
    // Only the baud code is traced, so among the cases sharing code 13 a failure is told apart by
    // the expected value printed with it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial.baudCode);
        EXPECT_EQ(connectionRecord(c.serial), c.expected);
    }
}

// Every digit the engine may report is tried. Digits 0, 3, 5, 6 and 8 switch to BMP with
// "imgfmt8." and SDK output format 6; every other digit switches to TIFF with "imgfmt1." and
// output format 2.
TEST(ImagingRecord, FormatDigitChoosesBmpOrTiff) {
    for (int digit = 0; digit <= 9; ++digit) {
        SCOPED_TRACE(digit);
        const bool bmp = digit == 0 || digit == 3 || digit == 5 || digit == 6 || digit == 8;
        const FormatSwitch f = formatSwitchFor(digit);
        EXPECT_STREQ(f.command, bmp ? "imgfmt8." : "imgfmt1.");
        EXPECT_EQ(f.type, bmp ? ImageType::Bmp : ImageType::Tiff);
        EXPECT_EQ(f.outputFormat, bmp ? 6u : 2u);
    }
    // With no digit known, the switch falls to TIFF, as for a non-BMP digit.
    EXPECT_STREQ(formatSwitchFor(std::nullopt).command, "imgfmt1.");
    // Output formats 0 to 7 map back to types: 0-1 raw, 2-4 TIFF, 5 JPEG, 6 BMP, 7 none. So the
    // two formats the switch asks for, 6 and 2, come back as BMP and TIFF.
    const std::optional<ImageType> types[] = {
        ImageType::Raw,  ImageType::Raw,  ImageType::Tiff, ImageType::Tiff,
        ImageType::Tiff, ImageType::Jpeg, ImageType::Bmp,  std::nullopt,
    };
    for (std::uint32_t format = 0; format < 8; ++format)
        EXPECT_EQ(imageTypeOfOutputFormat(format), types[format]) << format;
}

// ---- set-up and close ----

class Session : public ::testing::Test {
protected:
    // The fake answers "imgfmt?." from this table with "imgfmt5", ACK and ".". Each session
    // therefore starts from digit 5, a BMP digit, unless a test overrides the answer.
    void SetUp() override { sdk.settings["imgfmt"] = "5"; }
    // Port index 3 at baud code 13, which the record turns into 115200 bit/s, 8 data bits, no
    // parity and 1 stop bit.
    SerialPortSettings serial{3, 13, 1, 0, 0, 0};
    RecordingImagerSdk sdk;
    RecordingInteraction ui;
    std::ostringstream log;
    // Members are built in declaration order, so the SDK, interaction and log exist before the
    // session that is given them, and are destroyed after it.
    ImagingSession session{sdk, ui, log};
};

TEST_F(Session, SetUpConnectsSwitchesTheFormatAndCloseRestoresIt) {
    ASSERT_TRUE(session.setUp(serial));
    const auto connects = sdk.only("connect");
    ASSERT_EQ(connects.size(), 1u);
    // The connect carries the record's port index unchanged, not a port name.
    EXPECT_EQ(connects[0].number, 3u) << "the port index as it stands";
    EXPECT_EQ(connects[0].record, (std::vector<std::int32_t>{24, 115200, 8, 'N', 1, 1}));
    // The query goes first. Its answer, digit 5, chooses BMP, so the second command switches to
    // "imgfmt8.".
    EXPECT_EQ(sdk.sent(), (std::vector<std::string>{"imgfmt?.", "imgfmt8."}));
    // The fake records 1 for a non-null callback target, so this shows the callback was
    // registered.
    EXPECT_EQ(sdk.only("async").at(0).number, 1u);
    // The digit read before the switch is kept for close to restore, and captures then come as
    // BMP.
    EXPECT_EQ(session.startFormat(), 5);
    EXPECT_EQ(session.captureType(), ImageType::Bmp);
    EXPECT_TRUE(ui.messages().empty());

    session.close();
    // Close sends the start digit back as "imgfmt5." before its two other commands, in this order.
    EXPECT_EQ(sdk.sent(), (std::vector<std::string>{"imgfmt?.", "imgfmt8.", "imgfmt5.", "SHWNRD0.",
                                                    "DECHDR0."}));
    EXPECT_EQ(sdk.calls.back().what, "disconnect");
    // The last registration has a null target, recorded as 0, so the SDK has nothing to call after
    // close.
    EXPECT_EQ(sdk.only("async").back().number, 0u) << "no results after close";
    // Counting the calls here shows that a second close reaches the SDK not at all.
    const std::size_t calls = sdk.calls.size();
    session.close();
    EXPECT_EQ(sdk.calls.size(), calls) << "closing twice does nothing more";
}

// Closing sends its three commands whatever each one meets; one the engine
// refuses, or that fails, is told in the log.
TEST_F(Session, CloseTellsARefusedOrFailedCommand) {
    ASSERT_TRUE(session.setUp(serial));
    // The fake reads a NAK just before "." as 262. Failing "SHWNRD0." with 4 leaves it no answer
    // at all.
    sdk.answers["imgfmt5."] = "IMGFMT5\x15.";
    sdk.sendResults["SHWNRD0."] = 4;
    session.close();
    // "DECHDR0." is still sent after both failures: no failure during close stops the remaining
    // commands.
    EXPECT_EQ(sdk.sent(), (std::vector<std::string>{"imgfmt?.", "imgfmt8.", "imgfmt5.", "SHWNRD0.",
                                                    "DECHDR0."}));
    // Each bad command is logged as the SDK's text for its code with the command in brackets, one
    // line each, in sending order.
    EXPECT_EQ(log.str(),
              "ErrorMessage: SDK text 262 (imgfmt5.)\nErrorMessage: SDK text 4 (SHWNRD0.)\n");
    EXPECT_EQ(sdk.calls.back().what, "disconnect");
}

TEST_F(Session, AnAnswerWithoutADigitIsNotRestored) {
    // The answer names the tag and carries ACK but no digit. The fake's resultOf reads this as 0,
    // so set-up succeeds with no start format.
    sdk.answers["imgfmt?."] = std::string("IMGFMT\x06.");
    ASSERT_TRUE(session.setUp(serial));
    EXPECT_EQ(session.startFormat(), std::nullopt);
    // With no digit, the switch falls to TIFF, so "imgfmt1." is sent.
    EXPECT_EQ(session.captureType(), ImageType::Tiff);
    session.close();
    // With no start digit, close sends no "imgfmt" command at all.
    EXPECT_EQ(sdk.sent(),
              (std::vector<std::string>{"imgfmt?.", "imgfmt1.", "SHWNRD0.", "DECHDR0."}));
}

TEST_F(Session, EachSetUpFailure) {
    // The general box, shown both for a record the SDK cannot take and for a failed connect.
    const std::string box = "Failed to connect.\nPlease check your device or Com port settings!";
    {
        SCOPED_TRACE("a baud code the record cannot take");
        // Baud code 8 has no counterpart in the SDK record, so set-up fails before any SDK call,
        // with the box alone.
        serial.baudCode = 8;
        EXPECT_FALSE(session.setUp(serial));
        EXPECT_TRUE(sdk.calls.empty()) << "nothing reaches the SDK";
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text, box);
        EXPECT_EQ(ui.messages()[0].caption, "Fennick");
        serial.baudCode = 13;
        ui.clear();
    }
    {
        SCOPED_TRACE("connect fails: the box, then nothing more");
        // A failed connect is logged with the SDK's text and shows the box. The single recorded
        // call is the connect, so no disconnect or command follows it.
        sdk.connectResult = 11;
        EXPECT_FALSE(session.setUp(serial));
        EXPECT_EQ(log.str(), "Connect Failed: SDK text 11\n");
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text, box);
        EXPECT_EQ(sdk.calls.size(), 1u);
        EXPECT_FALSE(session.connected());
        sdk.connectResult = 0;
    }
    // Each set-up command in turn fails with result 4 and no answer. The session logs it, shows no
    // box and disconnects.
    for (const char* failing : {"imgfmt?.", "imgfmt8."}) {
        SCOPED_TRACE(failing);
        // The calls and log are emptied so each pass checks its own. The fake's settings still
        // hold digit 5.
        sdk.calls.clear();
        log.str("");
        ui.clear();
        // Assigning the map drops the previous pass's entry, so only this command fails.
        sdk.sendResults = {{failing, 4}};
        EXPECT_FALSE(session.setUp(serial));
        EXPECT_EQ(log.str(), "ErrorMessage: SDK text 4 (" + std::string(failing) + ")\n");
        EXPECT_TRUE(ui.messages().empty());
        EXPECT_EQ(sdk.calls.back().what, "disconnect") << "the engine is let go";
        EXPECT_FALSE(session.connected());
        // Even where the query succeeded and only the switch failed, the engine's format was
        // unchanged, so no restore is sent.
        for (const std::string& sent : sdk.sent())
            EXPECT_NE(sent, "imgfmt5.") << "nothing was changed, nothing is restored";
    }
    // The engine's answer refuses the command, does not know it, or is no
    // answer: the format it has stays, and so does the window's start.
    struct Refusal {
        const char* command;
        const char* answer;
        const char* log;
    };
    // By the fake's resultOf, a NAK before "." gives 262 and an ENQ gives 16. "#garbled#" does not
    // begin with the tag, so it gives 4. Each makes set-up fail with only its log line.
    const Refusal refusals[] = {
        {"imgfmt?.", "IMGFMT5\x15.", "ErrorMessage: SDK text 262 (imgfmt?.)\n"},
        {"imgfmt?.", "IMGFMT\x05.", "ErrorMessage: SDK text 16 (imgfmt?.)\n"},
        {"imgfmt?.", "#garbled#", "ErrorMessage: SDK text 4 (imgfmt?.)\n"},
        {"imgfmt8.", "IMGFMT8\x15.", "ErrorMessage: SDK text 262 (imgfmt8.)\n"},
        {"imgfmt8.", "IMGFMT8\x05.", "ErrorMessage: SDK text 16 (imgfmt8.)\n"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(std::string(r.command) + " answered " + r.answer);
        sdk.calls.clear();
        sdk.sendResults.clear();
        // Assigning the map leaves this one override; the other command gets the fake's usual
        // answer.
        sdk.answers = {{r.command, r.answer}};
        log.str("");
        ui.clear();
        EXPECT_FALSE(session.setUp(serial));
        EXPECT_EQ(log.str(), r.log);
        EXPECT_TRUE(ui.messages().empty());
        EXPECT_EQ(sdk.calls.back().what, "disconnect");
        EXPECT_FALSE(session.connected());
        for (const std::string& sent : sdk.sent())
            EXPECT_NE(sent, "imgfmt5.") << "nothing was changed, nothing is restored";
    }
    {
        // A refused callback registration is logged like a failed connect, yet set-up still
        // returns true.
        SCOPED_TRACE("the callback refused: set-up goes on");
        sdk.answers.clear();
        sdk.sendResults.clear();
        sdk.asyncResult = 16;
        log.str("");
        EXPECT_TRUE(session.setUp(serial));
        EXPECT_EQ(log.str(), "Connect Failed: SDK text 16\n");
    }
}

// A connection that fails where the host port does not take the record's
// line: the box names the port and the line instead of the general one.
TEST_F(Session, AConnectionOnALineTheHostPortRefusesNamesIt) {
    platform::VirtualClock clock;
    test::ScriptedDevice device;
    // The simulated ports run on a virtual clock with a scripted device and take only 8 data bits
    // without parity.
    test::SimulatedPorts ports(clock, device, platform::SerialAccess::ReadWrite,
                               sim::eightBitsWithoutParityOnly);
    // This session is given the port library, so a failed connect, here with 14, can be checked
    // against the host port.
    ImagingSession checked{sdk, ui, log, &ports.library};
    sdk.connectResult = 14;
    // The port refuses parity code 1, and the box names port index 0 as COM1 with the whole line.
    // The port takes parity code 0, so the general box is shown instead.
    for (const int parity : {1, 0}) {
        ui.clear();
        EXPECT_FALSE(checked.setUp({0, 13, 1, parity, 0, 0}));
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text,
                  parity == 1 ? "The port COM1 cannot be set to 115200 bit/s, 8 data bits, even "
                                "parity, 1 stop bit: the device does not take even parity."
                              : "Failed to connect.\nPlease check your device or Com port "
                                "settings!");
        // In both passes the host port is left closed after the check.
        EXPECT_FALSE(ports.library.isOpen());
    }
}

// ---- results the engine sends on its own ----

QByteArray encoded(const QImage& image, const char* format) {
    // Encodes the picture in memory in the named Qt format. If encoding fails, the expectation
    // marks the calling test failed, but the bytes are still returned.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

QImage testPicture(int width, int height) {
    // Every pixel is (x * 7 + y * 13) & 0xFF, so neighbours differ and a shifted decode shows. For
    // example, pixel (2, 1) is 14 + 13 = 27.
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.scanLine(y)[x] = static_cast<uchar>((x * 7 + y * 13) & 0xFF);
    return image;
}

TEST_F(Session, ImagesAndBarcodesFromTheReadThread) {
    std::vector<ReceivedImage> received;
    session.setImageSink([&](ReceivedImage image) { received.push_back(std::move(image)); });
    ASSERT_TRUE(session.setUp(serial));
    const QByteArray bmp = encoded(testPicture(40, 20), "BMP");
    // Each result is queued and the callback run on a thread of its own, as the SDK's read thread
    // would. The thread is joined before the checks go on.
    auto fromReadThread = [&](RecordingImagerSdk::Pending p) {
        std::thread([&] { sdk.sendOnItsOwn(p); }).join();
    };
    // The fields are type, result, picture and text. Type 1 with result 0 delivers the BMP bytes
    // at 40 x 20.
    fromReadThread({1, 0, {bmp.toStdString(), 40, 20}, {}});
    ASSERT_EQ(received.size(), 1u);
    // The type follows the output format that set-up asked for, 6, not the bytes.
    EXPECT_EQ(received[0].type, ImageType::Bmp) << "by the output format asked for";
    EXPECT_EQ(received[0].bytes, std::vector<std::uint8_t>(bmp.begin(), bmp.end()));
    EXPECT_EQ(received[0].width, 40u);
    EXPECT_EQ(decodeImage(received[0]).convertToFormat(QImage::Format_Grayscale8),
              testPicture(40, 20));

    // An image result with a failing code gives no image, only a log line.
    fromReadThread({1, 266, {}, {}});
    EXPECT_EQ(received.size(), 1u);
    fromReadThread({0, 0, {}, "HELLO"});
    // Type 5 is neither image nor text: it adds no log line and no image.
    fromReadThread({5, 0, {}, {}});
    EXPECT_EQ(log.str(), "Capture Image Failed : SDK text 266 \nBarcode : HELLO \n");
    EXPECT_EQ(received.size(), 1u);

    // After close no result reaches the session, even one already on its way.
    session.close();
    // The result is queued straight into the fake without the callback. Then the static entry
    // point the SDK calls is invoked by hand.
    sdk.pending.push_back({1, 0, {bmp.toStdString(), 40, 20}, {}});
    const std::size_t calls = sdk.calls.size();
    ImagingSession::OnImagerAsyncResult(1, 0);
    // After close no call reaches the SDK, not even a collection of the waiting result.
    EXPECT_EQ(sdk.calls.size(), calls);
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(Session, CaptureDeliversIntoItsOwnBuffer) {
    ASSERT_TRUE(session.setUp(serial));
    const QByteArray bmp = encoded(testPicture(12, 9), "BMP");
    // The fake copies the picture into the buffer the capture passes, and fails with 23 where it
    // does not fit.
    sdk.picture = {bmp.toStdString(), 12, 9};
    const ImagingSession::Capture shot = session.capture();
    ASSERT_TRUE(shot.image);
    EXPECT_EQ(shot.image->bytes.size(), static_cast<std::size_t>(bmp.size()));
    EXPECT_EQ(sdk.only("acquire").at(0).number, 6u) << "BMP output";
    // A failing capture gives no image, and its error is the SDK's text for the code.
    sdk.acquireResult = 265;
    const ImagingSession::Capture failed = session.capture();
    EXPECT_FALSE(failed.image);
    EXPECT_EQ(failed.error, "SDK text 265");
}

// ---- decoding ----

TEST(ImagingDecode, EachTypeAndBadData) {
    const QImage picture = testPicture(33, 17);
    for (const auto& [type, format] :
         {std::pair{ImageType::Bmp, "BMP"}, {ImageType::Tiff, "TIFF"}}) {
        const QByteArray bytes = encoded(picture, format);
        // Width and height stay 0 here, since BMP and TIFF carry their own size.
        const QImage decoded = decodeImage({{bytes.begin(), bytes.end()}, type, 0, 0});
        EXPECT_EQ(decoded.convertToFormat(QImage::Format_Grayscale8), picture) << format;
        // The same bytes taken for another type, or cut short, are no picture.
        EXPECT_TRUE(decodeImage({{bytes.begin(), bytes.begin() + 40}, type, 0, 0}).isNull());
    }
    const QByteArray jpeg = encoded(picture, "JPEG");
    // JPEG is lossy, so only the size is compared.
    EXPECT_EQ(decodeImage({{jpeg.begin(), jpeg.end()}, ImageType::Jpeg, 0, 0}).size(),
              picture.size());

    // Raw: 8-bit grey or one bit per pixel (a set bit is light), by size.
    std::vector<std::uint8_t> grey;
    // Only the 33 pixel bytes of each row are copied, leaving out any row padding. The raw data is
    // thus 33 x 17 = 561 bytes with no gaps, read as 8-bit grey.
    for (int y = 0; y < picture.height(); ++y)
        grey.insert(grey.end(), picture.constScanLine(y), picture.constScanLine(y) + 33);
    EXPECT_EQ(decodeImage({grey, ImageType::Raw, 33, 17}), picture);
    // One byte per row, highest bit first: row 0 is 1 0 1 and row 1 is 0 1 0. So (0, 0) is light,
    // (1, 0) dark and (1, 1) light.
    const std::vector<std::uint8_t> bits = {0b1010'0000, 0b0100'0000};  // 3 x 2
    const QImage mono = decodeImage({bits, ImageType::Raw, 3, 2});
    ASSERT_FALSE(mono.isNull());
    EXPECT_EQ(qGray(mono.pixel(0, 0)), 255);
    EXPECT_EQ(qGray(mono.pixel(1, 0)), 0);
    EXPECT_EQ(qGray(mono.pixel(1, 1)), 255);
    // At 34 x 17 the data would need 578 bytes as grey or 17 rows of 5 bytes, 85, as bits. 561
    // fits neither, so there is no picture.
    EXPECT_TRUE(decodeImage({grey, ImageType::Raw, 34, 17}).isNull()) << "size does not fit";
    EXPECT_TRUE(decodeImage({grey, ImageType::Raw, 0, 0}).isNull());
}

// ---- the picture layout ----

TEST(ImagingLayout, FitsCentreAndBarsEachAxisOnItsOwn) {
    // A 530 x 489 display with top-left (10, 11), so its right edge is x 539 and its bottom is y
    // 499.
    const QRect display(10, 11, 530, 489);
    {
        SCOPED_TRACE("smaller on both axes: centred, no bars");
        // Centred: (530 - 100) / 2 = 215 across and (489 - 50) / 2 = 219 down, the half pixel
        // dropped. The maximum 100 - 530 = -430 is negative for a narrower picture.
        const PictureLayout l = layoutPicture({100, 50}, display);
        EXPECT_EQ(l.draw, QPoint(10 + 215, 11 + 219));
        EXPECT_FALSE(l.horizontalShown);
        EXPECT_FALSE(l.verticalShown);
        EXPECT_EQ(l.horizontalMaximum, -430);
    }
    {
        SCOPED_TRACE("exactly as wide: at the left edge, no horizontal bar");
        // An exact width needs no horizontal bar. The vertical bar is 18 wide at x 540, and its
        // maximum is 1000 - 489 = 511.
        const PictureLayout l = layoutPicture({530, 1000}, display);
        EXPECT_EQ(l.draw, QPoint(10, 11));
        EXPECT_FALSE(l.horizontalShown);
        EXPECT_TRUE(l.verticalShown);
        EXPECT_EQ(l.verticalBar, QRect(540, 11, 18, 489));
        EXPECT_EQ(l.verticalMaximum, 511);
    }
    {
        SCOPED_TRACE("larger on both axes");
        // Both bars show, the horizontal one at y 500. The maxima are 600 - 530 = 70 and 500 - 489
        // = 11.
        const PictureLayout l = layoutPicture({600, 500}, display);
        EXPECT_EQ(l.draw, QPoint(10, 11));
        EXPECT_TRUE(l.horizontalShown);
        EXPECT_TRUE(l.verticalShown);
        EXPECT_EQ(l.horizontalBar, QRect(10, 500, 530, 18));
        EXPECT_EQ(l.verticalBar, QRect(540, 11, 18, 489));
        EXPECT_EQ(l.horizontalMaximum, 70);
        EXPECT_EQ(l.verticalMaximum, 11);
    }
    {
        SCOPED_TRACE("wide but short: centred vertically, the bar under the display");
        // Each axis is judged alone: 700 wide takes the bar, while 89 high is centred down by (489
        // - 89) / 2 = 200.
        const PictureLayout l = layoutPicture({700, 89}, display);
        EXPECT_EQ(l.draw, QPoint(10, 11 + 200));
        EXPECT_EQ(l.horizontalBar, QRect(10, 500, 530, 18));
        EXPECT_FALSE(l.verticalShown);
    }
}

// Whatever the picture, the bars lie beside and below the display, so
// every row and column of a scrolled picture can be brought into view.
TEST(ImagingLayout, BarsNeverLieOverTheDisplay) {
    // With width 529, right() is 10 + 529 - 1 = 538, so the vertical bar must start at 539.
    const QRect display(10, 11, 529, 489);
    const QSize pictures[] = {{640, 480}, {480, 640}, {100, 50},  {640, 489},
                              {529, 600}, {700, 89},  {60, 1000}, {1000, 1000}};
    for (const QSize& picture : pictures) {
        SCOPED_TRACE(testing::Message() << picture.width() << "x" << picture.height());
        const PictureLayout l = layoutPicture(picture, display);
        // The bars keep this place whether or not they are shown, for every size listed.
        EXPECT_EQ(l.verticalBar, QRect(display.right() + 1, display.top(), 18, display.height()));
        EXPECT_EQ(l.horizontalBar,
                  QRect(display.left(), display.bottom() + 1, display.width(), 18));
        EXPECT_FALSE(l.verticalBar.intersects(display));
        EXPECT_FALSE(l.horizontalBar.intersects(display));
    }
}

// ---- file names and saving ----

TEST(ImagingFiles, ExtensionsAndFilters) {
    // The extension is taken after the last dot of the file name only, in the case typed.
    EXPECT_EQ(fileExtension("/tmp/pic.BMP"), "BMP");
    EXPECT_EQ(fileExtension("/tmp/a.b/pic"), "") << "a dot in a folder is no extension";
    EXPECT_EQ(fileExtension("/tmp/pic.tar.tif"), "tif");
    // Filter indexes 0, 1 and 2 add bmp, jpg and tif. Index -1 adds tif too. A name that already
    // has an extension keeps it.
    EXPECT_EQ(withFilterExtension("/tmp/pic", 0), "/tmp/pic.bmp");
    EXPECT_EQ(withFilterExtension("/tmp/pic", 1), "/tmp/pic.jpg");
    EXPECT_EQ(withFilterExtension("/tmp/pic", 2), "/tmp/pic.tif");
    EXPECT_EQ(withFilterExtension("/tmp/pic", -1), "/tmp/pic.tif");
    EXPECT_EQ(withFilterExtension("/tmp/PIC.BMP", 1), "/tmp/PIC.BMP") << "kept as typed";
    for (const char* good : {"a.bmp", "a.JPG", "a.Tif"})
        EXPECT_TRUE(isImagePathExtension(good)) << good;
    for (const char* bad : {"a.png", "a.jpeg", "a", "a.tiff"})
        EXPECT_FALSE(isImagePathExtension(bad)) << bad;
}

// A home folder of the test's own, with the desktop's user-dirs.dirs in
// its configuration folder, while it lives; the current folder elsewhere,
// as a folder the program may be started in that others share.
class ScratchHome {
public:
    // The old values are read in the initializer list, before the body changes them. qgetenv gives
    // a null array for an unset variable, which the destructor checks.
    ScratchHome()
        : oldHome_(qgetenv("HOME")),
          oldConfig_(qgetenv("XDG_CONFIG_HOME")),
          oldCurrent_(QDir::currentPath()) {
        qputenv("HOME", QFile::encodeName(home_.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.path() + "/config"));
        QDir(home_.path()).mkpath("config");
        // The current folder is a second temporary folder apart from the home, so a test can see
        // that nothing lands in it.
        QDir::setCurrent(current_.path());
    }
    ~ScratchHome() {
        // The current folder is restored in the body, before the members' temporary folders are
        // removed.
        QDir::setCurrent(oldCurrent_);
        qputenv("HOME", oldHome_);
        if (oldConfig_.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig_);
    }
    // Copying is barred, so only one object restores what was saved.
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;

    QString path(const QString& name = {}) const {
        return name.isEmpty() ? home_.path() : home_.path() + "/" + name;
    }
    QString current() const { return current_.path(); }
    // The desktop names its pictures folder ("$HOME/..."), or names none.
    void namePictures(const QByteArray& folder) const {
        QFile dirs(path("config/user-dirs.dirs"));
        // An empty name removes the file, so the desktop names no pictures folder.
        if (folder.isEmpty()) {
            dirs.remove();
            return;
        }
        // In a void function, ASSERT fails the test and returns if the file cannot be opened.
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_PICTURES_DIR=\"" + folder + "\"\n");
    }

private:
    QTemporaryDir home_;
    QTemporaryDir current_;
    QByteArray oldHome_;
    QByteArray oldConfig_;
    QString oldCurrent_;
};

// The permission bits of a folder.
QFile::Permissions permissionsOf(const QString& path) {
    return QFileInfo(path).permissions();
}

// Private means no read, write or search bit for group or others; the owner's bits do not count.
bool isPrivate(const QString& folder) {
    return (permissionsOf(folder) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                     QFile::ReadOther | QFile::WriteOther | QFile::ExeOther)) ==
           QFile::Permissions();
}

// The default image file is Temp.bmp in the user's pictures folder, wherever
// the desktop puts it; the folders made for it are private, those that were
// there stay as they were; where no folder of the user's can be had there,
// the home folder. Never the current folder.
TEST(ImagingFiles, DefaultImagePathIsInAFolderOfTheUsersOwn) {
    const ScratchHome home;
    const struct {
        const char* what;
        QByteArray named;      // XDG_PICTURES_DIR, or none
        const char* made;      // what is there before, in the home folder
        const char* chosen;    // the folder of Temp.bmp, in the home folder ("" the home)
        const char* private_;  // the folders the choice made, each private
    } cases[] = {
        {"no pictures folder yet", "", "", "Pictures", "Pictures"},
        {"one the desktop names, two levels missing", "$HOME/Bilder/Scans", "", "Bilder/Scans",
         "Bilder Bilder/Scans"},
        {"one the user made, readable by others", "", "Pictures 0755", "Pictures", ""},
        {"the user's own link to a folder of the user's", "", "Pictures -> Photos", "Pictures", ""},
        {"a file where the folder would be", "", "Pictures file", "", ""},
        {"a folder that cannot be made there", "/proc/no-pictures", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // QFile::remove takes a file or link, and removeRecursively takes a folder. Whatever an
        // earlier case left under these names is gone.
        for (const char* name : {"Pictures", "Photos", "Bilder"}) {
            QFile::remove(home.path(name));
            QDir(home.path(name)).removeRecursively();
        }
        home.namePictures(c.named);
        const std::string made = c.made;
        if (made == "Pictures 0755") {
            ASSERT_TRUE(QDir(home.path()).mkdir("Pictures"));
            // Group and others may read and search this folder, as mode 0755 gives.
            QFile::setPermissions(home.path("Pictures"), QFile::ReadOwner | QFile::WriteOwner |
                                                             QFile::ExeOwner | QFile::ReadGroup |
                                                             QFile::ExeGroup | QFile::ReadOther |
                                                             QFile::ExeOther);
        } else if (made == "Pictures -> Photos") {
            ASSERT_TRUE(QDir(home.path()).mkdir("Photos"));
            // A relative link: Pictures names Photos beside it in the home folder.
            ASSERT_TRUE(QFile::link("Photos", home.path("Pictures")));
        } else if (made == "Pictures file") {
            QFile file(home.path("Pictures"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // Read before the call, so folders already present can be shown unchanged.
        const QFile::Permissions before = permissionsOf(home.path("Pictures"));

        const QString chosen = *c.chosen ? home.path(c.chosen) : home.path();
        EXPECT_EQ(defaultImagePath(), chosen + "/Temp.bmp");
        // Every folder the choice made, each level of a missing path, must exist and be private.
        for (const QString& folder : QString(c.private_).split(' ', Qt::SkipEmptyParts)) {
            EXPECT_TRUE(QFileInfo(home.path(folder)).isDir()) << folder.toStdString();
            EXPECT_TRUE(isPrivate(home.path(folder)))
                << folder.toStdString() << " is open to others: " << std::oct
                << static_cast<int>(permissionsOf(home.path(folder)));
        }
        if (made == "Pictures 0755" || made == "Pictures -> Photos") {
            EXPECT_EQ(permissionsOf(home.path("Pictures")), before) << "left as it was";
        }
        // Hidden entries count too, so not even a dot file may appear in the current folder.
        EXPECT_TRUE(
            QDir(home.current()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            << "something was made in the current folder";
    }
}

// A pictures folder that another user owns (as one named in a shared
// folder that another user made first) takes no pictures of the user's:
// the home folder does.
TEST(ImagingFiles, DefaultImagePathLeavesAnotherUsersPicturesFolder) {
    const ScratchHome home;
    ASSERT_TRUE(QDir(home.path()).mkdir("Pictures"));
    const fennick::test::Reclaim reclaimed(QFile::encodeName(home.path()).toStdString());
    // giveTo returns a reason when Pictures cannot be handed to the other user, and the test is
    // then skipped.
    const std::string why = fennick::test::giveTo(
        QFile::encodeName(home.path("Pictures")).toStdString(), fennick::test::kOtherUser);
    if (!why.empty())
        GTEST_SKIP() << why;
    EXPECT_EQ(defaultImagePath(), home.path() + "/Temp.bmp");
}

TEST(ImagingFiles, SavesInTheFormatOfTheExtension) {
    QTemporaryDir dir;
    const QImage picture = testPicture(64, 48);
    const struct {
        const char* name;
        const char* format;
        bool lossless;
    } cases[] = {{"a.bmp", "BMP", true},
                 {"b.TIF", "TIFF", true},
                 {"c.jpg", "JPEG", false},
                 {"d.png", "PNG", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        ASSERT_EQ(saveImageFile(picture, path), std::nullopt);
        QImage back;
        // Naming the format forces the file to be read as the extension's format, upper-case TIF
        // included.
        ASSERT_TRUE(back.load(path, c.format)) << "written in the extension's format";
        back = back.convertToFormat(QImage::Format_Grayscale8);
        ASSERT_EQ(back.size(), picture.size());
        int worst = 0;
        long total = 0;
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                const int d = std::abs(back.scanLine(y)[x] - picture.constScanLine(y)[x]);
                worst = std::max(worst, d);
                total += d;
            }
        }
        // Lossless formats must match exactly. JPEG needs an average difference of at most 6 over
        // the 64 x 48 = 3072 pixels.
        if (c.lossless)
            EXPECT_EQ(worst, 0);
        else
            EXPECT_LE(total / (64 * 48), 6) << "JPEG: close on average";
    }
    // An unknown extension, or none, is refused with the message, and no file is made.
    for (const char* name : {"e.xyz", "f"}) {
        EXPECT_EQ(saveImageFile(picture, dir.filePath(name)), "Image type not match!");
        EXPECT_FALSE(QFile::exists(dir.filePath(name)));
    }
    EXPECT_EQ(saveImageFile(picture, dir.filePath("none/g.bmp")),
              "Unable to save the file \"%1\": No such file or directory.");
}

// Save Image onto a link that another user planted in a shared folder (as
// /tmp), naming a file of the user's: refused, with the link and the file it
// names, and the file as it was. Through the user's own link there, the
// file it names takes the picture.
TEST(ImagingFiles, SaveImageThroughAnotherUsersLinkIsRefused) {
    QTemporaryDir dir;
    const QString mine = dir.filePath("mine.bmp");
    {
        QFile file(mine);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("mine");
    }
    fennick::test::PlantedLinks links;
    // plantLinks makes a shared folder holding two links to mine.bmp, one as another user's and
    // one as the user's own. If it cannot, it returns a reason and the test is skipped.
    const std::string why =
        fennick::test::plantLinks(QFile::encodeName(dir.filePath("shared")).toStdString(),
                                  QFile::encodeName(mine).toStdString(), ".bmp", links);
    if (!why.empty())
        GTEST_SKIP() << why;
    // Reads the target back, or returns a marker when it cannot be read.
    const auto contents = [&] {
        QFile file(mine);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    };
    const QImage picture = testPicture(32, 24);

    EXPECT_EQ(saveImageFile(picture, QFile::decodeName(links.others.c_str())),
              "Unable to save the file \"%1\": The link \"" + links.others.string() +
                  "\" points to \"" + mine.toStdString() +
                  "\", but another user owns it in a folder that others can write: nothing "
                  "was saved through it.");
    // The target still holds its four bytes.
    EXPECT_EQ(contents(), "mine");
    // Only the two links remain in the folder; no other file was left there.
    EXPECT_EQ(fennick::test::namesIn(links.folder),
              (std::vector<std::string>{"others.bmp", "own.bmp"}));

    ASSERT_EQ(saveImageFile(picture, QFile::decodeName(links.own.c_str())), std::nullopt);
    EXPECT_EQ(QImage(mine, "BMP").convertToFormat(QImage::Format_Grayscale8), picture);
    // The own link stays a link rather than being replaced by a file.
    EXPECT_TRUE(QFileInfo(QFile::decodeName(links.own.c_str())).isSymLink());
}

}  // namespace
}  // namespace brindle
