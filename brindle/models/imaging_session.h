#pragma once
// The Imaging window's work with the imager engine, apart from its widgets:
// the connection record, set-up (connect, the results the engine sends on
// its own, the engine's image format switched to one the window shows),
// captures, the images the engine sends by itself, and close (the engine's
// format restored, disconnected).
//
// Threads: capture() runs on a worker thread; the SDK calls its result
// callback on its read thread. Each copies its image into a buffer of its
// own and hands it on whole (ReceivedImage); only the user-interface thread
// decodes, shows and saves images. The SDK's callback carries no context,
// so one session at a time is the callback's target.

#include <QImage>
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/interaction.h"
#include "app/settings_records.h"
#include "link/imager_sdk.h"
#include "link/serial_port_library.h"

namespace brindle {

// The image library's type ids by which a received buffer is decoded.
enum class ImageType : std::uint32_t { Bmp = 1, Jpeg = 3, Tiff = 6, Raw = 19 };

// One image as the SDK delivered it, owned by whoever holds it.
struct ReceivedImage {
    std::vector<std::uint8_t> bytes;
    ImageType type = ImageType::Bmp;
    std::uint32_t width = 0;  // what the SDK reported (raw images need them)
    std::uint32_t height = 0;
};

// The decoded picture; null when the bytes are not an image of their type.
QImage decodeImage(const ReceivedImage& image);

// The image type of the SDK's output formats 0-6; nullopt for any other.
std::optional<ImageType> imageTypeOfOutputFormat(std::uint32_t outputFormat);

// What the window asks of the engine for the image-format digit it found:
// 0, 3, 5, 6 and 8 give BMP, any other value (or none) bilevel TIFF.
struct FormatSwitch {
    const char* command;         // the menu command that sets the engine's format
    ImageType type;              // how the window decodes what arrives
    std::uint32_t outputFormat;  // what the SDK converts images into
};
FormatSwitch formatSwitchFor(std::optional<int> digit);

// The SDK's serial-port record (24 bytes as six words: size, baud rate,
// data bits, parity letter, stop bits, auto-baud) from the document's serial
// record; nullopt when a value has no counterpart (a baud code outside 2-7,
// 9, 10, 12, 13 or an index out of range).
std::optional<std::array<std::int32_t, 6>> connectionRecord(const SerialPortSettings& serial);

// File names of the window: the extension of a path's file name ("" when
// it has none).
QString fileExtension(const QString& path);

// The filters of the window's file dialog and the extension each gives a
// name typed without one.
struct ImageFileFilter {
    const char* text;
    const char* extension;
};
inline constexpr ImageFileFilter kImageFileFilters[] = {
    {"Windows Bitmap Files (*.bmp)", "bmp"},
    {"JPEG Format Files (*.jpg)", "jpg"},
    {"Tagged Image Format Files (*.tif)", "tif"},
};
// `path` with "." and the chosen filter's extension appended when its file
// name has no extension (an unknown filter counts as the last).
QString withFilterExtension(const QString& path, int filterIndex);
// Whether Image Path takes the path: a "bmp", "jpg" or "tif" extension, in
// any case.
bool isImagePathExtension(const QString& path);

// The image file of a user who has named none: "Temp.bmp" in a folder of
// the user's own, never in the folder the program was started in or in its
// installation folder, where other users may read each capture: the
// user's pictures folder (XDG_PICTURES_DIR, normally ~/Pictures), made
// where it is missing with each new folder private (mode 0700); else,
// where that folder belongs to another user or cannot be made, the home
// folder. Where neither is the user's (HOME naming another user's home),
// still the pictures folder.
QString defaultImagePath();

// Writes `image` to `path` in the format its extension names (any format
// Qt can write; "jpg" is JPEG, "tif" TIFF), as platform::replaceFile saves:
// the old file is replaced only when the whole image was written, and
// never through a link another user planted in a shared folder, anywhere
// on the path. The text for the
// user on failure: "Image type not match!" for an extension without a
// writer, else the message of every failed save (saveFailureText, "%1"
// standing for the file) with the writer's own error or why the file could
// not be saved.
std::optional<std::string> saveImageFile(const QImage& image, const QString& path);

// Texts of the window.
inline constexpr char kConnectFailedText[] =
    "Failed to connect.\nPlease check your device or Com port settings!";
inline constexpr char kLoadImageFailedText[] = "Load Image Failed";
inline constexpr char kImageNotExistText[] = "Image not exist!";
inline constexpr char kImageTypeNotMatchText[] = "Image type not match!";

class ImagingSession {
public:
    // The size of the buffer each image is delivered into.
    static constexpr std::size_t kImageBufferSize = 364'000;

    // `log` takes the lines the window writes to standard output;
    // `hostPort` (when given) is asked, after a failed connection, whether
    // the host port takes the serial record's line.
    ImagingSession(ImagerSdk& sdk, Interaction& ui, std::ostream& log,
                   SerialPortLibrary* hostPort = nullptr);
    ~ImagingSession();
    ImagingSession(const ImagingSession&) = delete;
    ImagingSession& operator=(const ImagingSession&) = delete;

    // Where the images the engine sends by itself go, called on the SDK's
    // read thread (the window posts them to its own thread). Set before
    // setUp().
    void setImageSink(std::function<void(ReceivedImage)> sink);

    // Connects with the serial record, becomes the target of the SDK's
    // results, reads the engine's image format and switches it. False when
    // the window must not open: a refused record or failed connection (after
    // the box, which names the port and the line where the host port does
    // not take it), or a format command that failed, that the engine refused or
    // did not know, or whose reply is no answer (the line is written and the
    // engine disconnected).
    bool setUp(const SerialPortSettings& serial);

    // A picture taken now, with the engine's current settings, or the SDK's
    // text of why none came. Safe to call off the user-interface thread.
    struct Capture {
        std::optional<ReceivedImage> image;
        std::string error;
    };
    Capture capture();

    // Restores the engine's image format when a digit was read at set-up,
    // turns the two reply options off and disconnects; no image arrives
    // afterwards. A command that fails or that the engine refuses is written
    // to the log, and the others still go. Harmless when not set up or
    // already closed.
    void close();

    bool connected() const { return connected_; }
    // The engine's image-format digit read at set-up.
    std::optional<int> startFormat() const { return startFormat_; }
    // How captured images are decoded (by the format switch).
    ImageType captureType() const { return captureType_; }

    // The SDK's result callback.
    static void OnImagerAsyncResult(std::int32_t type, std::int32_t length);

private:
    void onResult(std::int32_t type);
    // Sends a menu command and reads the engine's answer (its image-format
    // digit into `digit` when given); false, and the reason in the log,
    // when it failed, was refused or got no answer.
    bool sendMenuCommand(const char* command, std::optional<int>* digit);
    std::string errorText(std::uint32_t code);

    ImagerSdk& sdk_;
    Interaction& ui_;
    std::ostream& log_;
    SerialPortLibrary* hostPort_;
    std::function<void(ReceivedImage)> sink_;
    bool connected_ = false;
    std::optional<int> startFormat_;
    // Set by the format switch on the user-interface thread, read by
    // captures and by the callback on the SDK's thread.
    std::atomic<ImageType> captureType_ = ImageType::Bmp;
    std::atomic<std::uint32_t> outputFormat_ = 6;
};

}  // namespace brindle
