#pragma once
// Firmware packages (*.pkg): one file that carries a cradle's and a
// scanner's firmware. Numbers are 32-bit little-endian; every size is
// checked against the file's length (in 64 bits) before anything is read
// out of it.
//
//   Pulvane:  0-7 cradle version, 8-15 model text ("Pulvane"), 32 cradle
//             image size, 48-55 scanner version, 64 scanner image size,
//             then from 80 the cradle image and the scanner image; the file
//             is exactly as long as that.
//   Lumivo:   0-7 and 80-87 versions, 8-15 model text ("Lumivo"), sizes
//             of images 1-4 (old cradle, new cradle, old scanner, new
//             scanner) at 32, 64, 96 and 128, the images from 144 on.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace brindle::firmware {

struct ByteRange {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

enum class PackageError { None, WrongModel, TooShort, SizeMismatch, UnknownModel };

struct FirmwarePackage {
    int model = 0;                // 20 or 17
    std::string downloadVersion;  // the two versions, "%s\r\n%s"
    std::string cradleVersion;
    std::string scannerVersion;
    // Pulvane: the cradle and scanner images. Lumivo: images 1-4.
    std::vector<ByteRange> images;
};

struct PackageReadResult {
    std::optional<FirmwarePackage> package;
    PackageError error = PackageError::None;
};

// Reads the head of a package for `model` (20 or 17).
PackageReadResult readFirmwarePackage(std::span<const std::uint8_t> file, int model);

// The part of a Lumivo image that the serial and HID roads send: image 1
// and 3 from 16384 on, images 2 and 4 from 18432 on; nullopt when the image
// is not longer than that head.
std::optional<ByteRange> lumivoImagePayload(const FirmwarePackage& package, int image);

// A private folder for extracted images (mode 0700), removed with
// everything in it when the object goes.
class PrivateFolder {
public:
    // Creates the folder under `parent` (the system's temporary folder when
    // empty); valid() tells whether that worked.
    explicit PrivateFolder(const std::filesystem::path& parent = {});
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    bool valid() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Writes the bytes of `range` of `file` to `target` (created new, mode
// 0600). False when the range lies outside the file or the write fails.
bool extractImage(std::span<const std::uint8_t> file, ByteRange range,
                  const std::filesystem::path& target);

// Reads a regular file of at most `maxSize` bytes whole; nullopt when it is
// missing, not a regular file, too large or unreadable.
std::optional<std::vector<std::uint8_t>> readFirmwareFile(const std::filesystem::path& path,
                                                          std::uint64_t maxSize);

}  // namespace brindle::firmware
