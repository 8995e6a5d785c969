#include "models/imaging_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "app/save_failure.h"
#include "link/serial_link.h"
#include "link/xandrel_tables.h"
#include "platform/file.h"
#include "res/ids.h"
#include "res/strings.h"

namespace brindle {

namespace {

// The one session that the SDK's callback serves. The callback holds the
// lock while it works, so a session that is closing waits for it.
std::mutex activeMutex;
ImagingSession* activeSession = nullptr;

// The window's menu commands, sent as their eight characters (no
// terminating zero goes to the engine); the SDK frames them.
constexpr char kFormatQuery[] = "imgfmt?.";
constexpr char kBmpFormat[] = "imgfmt8.";
constexpr char kTiffFormat[] = "imgfmt1.";
constexpr char kNoReadReportsOff[] = "SHWNRD0.";
constexpr char kDecodeHeaderOff[] = "DECHDR0.";
constexpr std::size_t kReplySize = 9;

constexpr struct {
    ImageType type;
    const char* format;  // Qt's reader
} kReaders[] = {
    {ImageType::Bmp, "BMP"},
    {ImageType::Jpeg, "JPEG"},
    {ImageType::Tiff, "TIFF"},
};

// Output formats 0-6 of the SDK and how the window decodes each.
constexpr std::array<ImageType, 7> kTypeOfOutputFormat = {
    ImageType::Raw,  ImageType::Raw,  ImageType::Tiff, ImageType::Tiff,
    ImageType::Tiff, ImageType::Jpeg, ImageType::Bmp,
};

QImage decodeRaw(const ReceivedImage& image) {
    const std::uint64_t width = image.width;
    const std::uint64_t height = image.height;
    if (width == 0 || height == 0 || width > 0x7FFF || height > 0x7FFF)
        return {};
    const std::uint64_t size = image.bytes.size();
    const bool grey = width * height == size;
    const bool oneBit = (width + 7) / 8 * height == size;
    if (!grey && !oneBit)
        return {};
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    QImage out(w, h, grey ? QImage::Format_Grayscale8 : QImage::Format_Mono);
    if (out.isNull())
        return {};
    if (oneBit)
        out.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});  // a set bit is light
    const std::size_t rowBytes = grey ? width : (width + 7) / 8;
    for (int y = 0; y < h; ++y)
        std::copy_n(image.bytes.data() + static_cast<std::size_t>(y) * rowBytes, rowBytes,
                    out.scanLine(y));
    return out;
}

}  // namespace

QImage decodeImage(const ReceivedImage& image) {
    if (image.type == ImageType::Raw)
        return decodeRaw(image);
    for (const auto& reader : kReaders) {
        if (reader.type == image.type)
            return QImage::fromData(image.bytes.data(), static_cast<int>(image.bytes.size()),
                                    reader.format);
    }
    return {};
}

std::optional<ImageType> imageTypeOfOutputFormat(std::uint32_t outputFormat) {
    if (outputFormat >= kTypeOfOutputFormat.size())
        return std::nullopt;
    return kTypeOfOutputFormat[outputFormat];
}

FormatSwitch formatSwitchFor(std::optional<int> digit) {
    switch (digit.value_or(-1)) {
        case 0:
        case 3:
        case 5:
        case 6:
        case 8:
            return {kBmpFormat, ImageType::Bmp, 6};
        default:
            return {kTiffFormat, ImageType::Tiff, 2};
    }
}

std::optional<std::array<std::int32_t, 6>> connectionRecord(const SerialPortSettings& serial) {
    const std::int32_t speed = speedOfBaudCode(serial.baudCode);
    const auto inRange = [](std::int32_t v, std::int32_t high) { return v >= 0 && v <= high; };
    if (speed == 0 || !inRange(serial.dataBitsIndex, 1) || !inRange(serial.parityIndex, 2) ||
        !inRange(serial.stopBitsIndex, 1))
        return std::nullopt;
    constexpr std::array<std::int32_t, 3> kParityLetters = {'N', 'E', 'O'};
    return std::array<std::int32_t, 6>{
        24,
        speed,
        serial.dataBitsIndex + 7,
        kParityLetters[static_cast<std::size_t>(serial.parityIndex)],
        serial.stopBitsIndex + 1,
        1,  // search the other rates when the engine does not answer at this one
    };
}

QString fileExtension(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString withFilterExtension(const QString& path, int filterIndex) {
    if (!fileExtension(path).isEmpty())
        return path;
    constexpr int kLast = static_cast<int>(std::size(kImageFileFilters)) - 1;
    const int index = filterIndex >= 0 && filterIndex < kLast ? filterIndex : kLast;
    return path + u'.' + QLatin1String(kImageFileFilters[index].extension);
}

namespace {

// Whether `folder` is a folder (or a link to one) that this user owns.
bool isOwnFolder(const QString& folder) {
    struct stat st {};
    return ::stat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid();
}

// Makes the folders of the absolute path `folder` that are missing, each
// private (mode 0700): what the program makes for the user's pictures is
// the user's alone. Folders that are there are left as they are.
void makePrivateFolders(const QString& folder) {
    QStringList missing;
    for (QString at = QDir::cleanPath(folder); !QFileInfo::exists(at);) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).path();
        if (parent == at)
            break;
        at = parent;
    }
    // A folder that cannot be made leaves the next one missing too; which
    // folder is chosen then follows from what is there (isOwnFolder).
    for (const QString& at : missing) {
        if (::mkdir(QFile::encodeName(at).constData(), 0700) != 0 && errno != EEXIST)
            return;
    }
}

}  // namespace

QString defaultImagePath() {
    const QString name = QStringLiteral("Temp.bmp");
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (QDir::isAbsolutePath(pictures)) {
        makePrivateFolders(pictures);
        if (isOwnFolder(pictures))
            return QDir(pictures).filePath(name);
    }
    const QString home = QDir::homePath();
    if (isOwnFolder(home) || !QDir::isAbsolutePath(pictures))
        return QDir(home).filePath(name);
    return QDir(pictures).filePath(name);
}

bool isImagePathExtension(const QString& path) {
    const QString extension = fileExtension(path).toLower();
    return std::any_of(std::begin(kImageFileFilters), std::end(kImageFileFilters),
                       [&](const ImageFileFilter& f) { return extension == f.extension; });
}

std::optional<std::string> saveImageFile(const QImage& image, const QString& path) {
    const QByteArray format = fileExtension(path).toLower().toLatin1();
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format))
        return std::string(kImageTypeNotMatchText);
    // Encoded first, then saved as every file is: replaced whole, and
    // never through a link another user planted in a shared folder.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        return saveFailureText(writer.errorString().toStdString());
    const platform::FileWriteResult written =
        platform::replaceFile(QFile::encodeName(path).toStdString(),
                              {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                               static_cast<std::size_t>(bytes.size())});
    if (!written.ok())
        return saveFailureText(written);
    return std::nullopt;
}

ImagingSession::ImagingSession(ImagerSdk& sdk, Interaction& ui, std::ostream& log,
                               SerialPortLibrary* hostPort)
    : sdk_(sdk), ui_(ui), log_(log), hostPort_(hostPort) {}

ImagingSession::~ImagingSession() {
    close();
}

void ImagingSession::setImageSink(std::function<void(ReceivedImage)> sink) {
    std::lock_guard lock(activeMutex);
    sink_ = std::move(sink);
}

std::string ImagingSession::errorText(std::uint32_t code) {
    return sdk_.kvxGetErrorMessage(code);
}

bool ImagingSession::setUp(const SerialPortSettings& serial) {
    const std::string title = res::loadStringBytes(res::str::kAppTitle);
    std::optional<std::array<std::int32_t, 6>> record = connectionRecord(serial);
    if (!record) {
        ui_.message(kConnectFailedText, title, MessageIcon::Warning);
        return false;
    }
    const std::uint32_t connect =
        sdk_.kvxConnect(static_cast<std::uint32_t>(serial.portIndex), *record);
    if (connect != 0) {
        log_ << "Connect Failed: " << errorText(connect) << '\n';
        // A connection that failed holds no port: the host port is asked
        // whether it takes the record's line.
        const std::string refusal = hostPort_ ? hostLineRefusal(*hostPort_, serial) : std::string();
        ui_.message(refusal.empty() ? std::string(kConnectFailedText) : refusal, title,
                    MessageIcon::Warning);
        return false;
    }
    connected_ = true;
    {
        std::lock_guard lock(activeMutex);
        activeSession = this;
    }
    if (const std::uint32_t code = sdk_.kvxSetAsyncMethods(&ImagingSession::OnImagerAsyncResult))
        log_ << "Connect Failed: " << errorText(code) << '\n';

    std::optional<int> digit;
    if (!sendMenuCommand(kFormatQuery, &digit)) {
        close();
        return false;
    }
    startFormat_ = digit;
    const FormatSwitch format = formatSwitchFor(digit);
    if (!sendMenuCommand(format.command, nullptr)) {
        // The engine keeps the format it had: nothing to restore.
        startFormat_.reset();
        close();
        return false;
    }
    captureType_ = format.type;
    outputFormat_ = format.outputFormat;
    return true;
}

bool ImagingSession::sendMenuCommand(const char* command, std::optional<int>* digit) {
    // The SDK's result says what the engine did with it: one it refused or
    // did not answer leaves the engine as it was.
    const xandrel::MenuExchange sent = xandrel::exchangeMenuCommand(sdk_, command, kReplySize);
    if (sent.sdkCode != 0) {
        log_ << "ErrorMessage: " << errorText(sent.sdkCode) << " (" << command << ")\n";
        return false;
    }
    // The answer repeats the six-letter tag; the digit follows it.
    const std::string& answer = sent.answer;
    if (digit && answer.size() > 6 && answer[6] >= '0' && answer[6] <= '9')
        *digit = answer[6] - '0';
    return true;
}

ImagingSession::Capture ImagingSession::capture() {
    std::vector<std::uint8_t> buffer(kImageBufferSize);
    ImagerSdk::Image image;
    image.buffer = buffer;
    image.outputFormat = outputFormat_;
    const std::uint32_t code = sdk_.kvxAcquireImage(image);
    if (code != 0)
        return {std::nullopt, errorText(code)};
    buffer.resize(std::min<std::size_t>(image.imageLength, buffer.size()));
    return {ReceivedImage{std::move(buffer), captureType_, image.width, image.height}, {}};
}

void ImagingSession::close() {
    if (!connected_)
        return;
    sdk_.kvxSetAsyncMethods(nullptr);
    {
        std::lock_guard lock(activeMutex);
        if (activeSession == this)
            activeSession = nullptr;
    }
    // Each goes out whatever the one before met; one that fails or is
    // refused is told in the log.
    if (startFormat_) {
        char restore[16];
        std::snprintf(restore, sizeof restore, "imgfmt%d.", *startFormat_);
        sendMenuCommand(restore, nullptr);
    }
    sendMenuCommand(kNoReadReportsOff, nullptr);
    sendMenuCommand(kDecodeHeaderOff, nullptr);
    sdk_.kvxDisconnect();
    connected_ = false;
}

void ImagingSession::OnImagerAsyncResult(std::int32_t type, std::int32_t /*length*/) {
    std::lock_guard lock(activeMutex);
    if (activeSession)
        activeSession->onResult(type);
}

// On the SDK's read thread, under the callback's lock.
void ImagingSession::onResult(std::int32_t type) {
    std::uint32_t resultType = static_cast<std::uint32_t>(type);
    if (type == 0) {
        std::string decoded;
        if (sdk_.kvxGetAsyncResult(resultType, decoded) == 0)
            log_ << "Barcode : " << decoded << " \n";
        return;
    }
    if (type != 1)
        return;
    std::vector<std::uint8_t> buffer(kImageBufferSize);
    ImagerSdk::Image image;
    image.buffer = buffer;
    image.outputFormat = outputFormat_;
    if (const std::uint32_t code = sdk_.kvxGetAsyncResult(resultType, image)) {
        log_ << "Capture Image Failed : " << errorText(code) << " \n";
        return;
    }
    const std::optional<ImageType> imageType = imageTypeOfOutputFormat(image.outputFormat);
    if (!imageType || !sink_)
        return;
    buffer.resize(std::min<std::size_t>(image.imageLength, buffer.size()));
    sink_(ReceivedImage{std::move(buffer), *imageType, image.width, image.height});
}

}  // namespace brindle
