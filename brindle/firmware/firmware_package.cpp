/*
 * Reads the head of a Pulvane (model 20) or Lumivo (model 17) package into versions and image
 * ranges, cuts out the part of a Lumivo image that is sent, and writes a chosen range into a new
 * file. readFirmwarePackage tests every size against the file's length before it records a range,
 * and extractImage tests its range again on its own. PrivateFolder gives a 0700 folder whose path
 * is empty when creation failed and which is removed with its contents on destruction.
 */
#include "firmware/firmware_package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "platform/byte_order.h"
#include "platform/file.h"

namespace brindle::firmware {

namespace {

// An 8-byte text field, ending early at a zero byte.
std::string field(std::span<const std::uint8_t> b, std::size_t at) {
    // Always takes 8 bytes, so callers must have checked at + 8 against the length; substr with
    // npos keeps all 8 when no zero byte is present.
    std::string text(reinterpret_cast<const char*>(b.data() + at), 8);
    return text.substr(0, text.find('\0'));
}

// True when code occurs anywhere in the 8 bytes, not only at their start, so padding after the
// model text still matches; the caller keeps at + 8 within the file.
bool holds(std::span<const std::uint8_t> b, std::size_t at, std::string_view code) {
    const std::string_view text(reinterpret_cast<const char*>(b.data() + at), 8);
    return text.find(code) != std::string_view::npos;
}

// Owns one descriptor and closes it on scope exit, so every early return in extractImage closes
// the file; copying is deleted so it is closed only once.
class UniqueFd {
public:
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

PackageReadResult readFirmwarePackage(std::span<const std::uint8_t> file, int model) {
    PackageReadResult result;
    const std::uint64_t length = file.size();
    FirmwarePackage p;
    p.model = model;
    if (model == 20) {
        // Both text fields and both size fields lie inside the 80-byte head, so this one length
        // test covers every read below.
        if (length < 80) {
            result.error = PackageError::TooShort;
            return result;
        }
        if (!holds(file, 8, "Pulvane")) {
            result.error = PackageError::WrongModel;
            return result;
        }
        // Sizes are 32-bit, so 80 + cradle + scanner cannot wrap in 64 bits; the file must be
        // exactly that long, e.g. sizes 1000 and 2000 need 3080 bytes and give images at 80 and
        // 1080.
        const std::uint64_t cradle = platform::readLe32(file, 32);
        const std::uint64_t scanner = platform::readLe32(file, 64);
        if (80 + cradle + scanner != length) {
            result.error = PackageError::SizeMismatch;
            return result;
        }
        p.cradleVersion = field(file, 0);
        p.scannerVersion = field(file, 48);
        p.images = {{80, cradle}, {80 + cradle, scanner}};
    } else if (model == 17) {
        if (length < 144) {
            result.error = PackageError::TooShort;
            return result;
        }
        if (!holds(file, 8, "Lumivo")) {
            result.error = PackageError::WrongModel;
            return result;
        }
        // Images follow each other from 144; four 32-bit sizes summed in 64 bits cannot wrap, and
        // a file longer than their end is still accepted.
        std::uint64_t at = 144;
        for (std::size_t sizeAt : {32u, 64u, 96u, 128u}) {
            const std::uint64_t size = platform::readLe32(file, sizeAt);
            p.images.push_back({at, size});
            at += size;
        }
        if (at > length) {
            result.error = PackageError::SizeMismatch;
            return result;
        }
        p.cradleVersion = field(file, 0);
        p.scannerVersion = field(file, 80);
    } else {
        result.error = PackageError::UnknownModel;
        return result;
    }
    p.downloadVersion = p.cradleVersion + "\r\n" + p.scannerVersion;
    result.package = std::move(p);
    return result;
}

std::optional<ByteRange> lumivoImagePayload(const FirmwarePackage& package, int image) {
    if (package.model != 17 || image < 1 || image > 4 || package.images.size() != 4)
        return std::nullopt;
    // Images 1 and 3 skip 16384 bytes, 2 and 4 skip 18432; e.g. image 2 of 20000 bytes at offset
    // 1000 gives offset 19432, size 1568. An image no longer than its head gives nullopt, never an
    // empty range.
    const std::uint64_t head = image % 2 == 1 ? 16384 : 18432;
    const auto& range = package.images[static_cast<std::size_t>(image - 1)];
    if (range.size <= head)
        return std::nullopt;
    return ByteRange{range.offset + head, range.size - head};
}

PrivateFolder::PrivateFolder(const std::filesystem::path& parent) {
    std::error_code ec;
    // ec is only set by temp_directory_path; when it fails, path_ stays empty and valid() is
    // false.
    const auto base = parent.empty() ? std::filesystem::temp_directory_path(ec) : parent;
    if (ec)
        return;
    std::string pattern = (base / "fennick-firmware-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place and creates the folder with mode 0700; on failure path_
    // stays empty.
    if (::mkdtemp(pattern.data()) != nullptr)
        path_ = pattern;
}

PrivateFolder::~PrivateFolder() {
    if (!path_.empty()) {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing.
        std::filesystem::remove_all(path_, ec);
    }
}

bool extractImage(std::span<const std::uint8_t> file, ByteRange range,
                  const std::filesystem::path& target) {
    // Written as size > file.size() - offset once offset is known to be within the file, so a huge
    // offset + size cannot wrap past the test.
    if (range.offset > file.size() || range.size > file.size() - range.offset)
        return false;
    // O_EXCL makes the open fail when target already exists, so an existing file is never
    // overwritten; mode 0600 keeps the image to its owner.
    UniqueFd fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        return false;
    const auto* p = file.data() + range.offset;
    std::uint64_t left = range.size;
    while (left > 0) {
        const auto n = ::write(fd.get(), p, left);
        // A write interrupted by a signal is retried; a zero return counts as failure so the loop
        // cannot spin forever.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= static_cast<std::uint64_t>(n);
    }
    // True only once the bytes have been flushed to storage.
    return ::fsync(fd.get()) == 0;
}

std::optional<std::vector<std::uint8_t>> readFirmwareFile(const std::filesystem::path& path,
                                                          std::uint64_t maxSize) {
    // Size limit and regular-file test happen in readRegularFile; every failure becomes nullopt,
    // without its reason.
    platform::FileContents file = platform::readRegularFile(path, maxSize);
    if (!file.ok())
        return std::nullopt;
    return std::move(file.bytes);
}

}  // namespace brindle::firmware
