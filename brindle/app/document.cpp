#include "app/document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "app/model_defaults.h"

namespace brindle {
namespace {

std::string describeError(const char* what, const std::filesystem::path& path, int error) {
    return std::string(what) + " \"" + path.string() + "\": " + std::strerror(error);
}

// Reads the whole file; on failure returns false with `error` set.
bool readWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& out,
                   std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = describeError("Cannot open the file", path, errno);
        return false;
    }
    out.clear();
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = describeError("Cannot read the file", path, errno);
            ::close(fd);
            return false;
        }
        out.insert(out.end(), chunk, chunk + n);
    }
    ::close(fd);
    return true;
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes the file beside its final place and renames it over the old one,
// so that a failed save leaves the old file as it was.
bool replaceFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                 std::string& error) {
    // Save through a link to the file it names.
    std::error_code ec;
    std::filesystem::path target = path;
    if (std::filesystem::is_symlink(path, ec)) {
        target = std::filesystem::canonical(path, ec);
        if (ec)
            target = path;
    }

    static std::atomic<unsigned> counter{0};
    std::filesystem::path temp = target;
    temp += ".~" + std::to_string(::getpid()) + "-" + std::to_string(counter++);

    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = describeError("Unable to save the file", path, errno);
        return false;
    }
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        (void)::fchmod(fd, old.st_mode & 07777);
    }
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    int savedErrno = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        error = describeError("Unable to save the file", path, savedErrno);
    }
    return ok;
}

}  // namespace

std::int32_t firstEnabledModel(std::span<const std::int32_t> modelEnableTable) {
    const std::size_t count = std::min<std::size_t>(modelEnableTable.size(), kModelCount);
    for (std::size_t m = 0; m < count; ++m) {
        if (modelEnableTable[m] != 0)
            return static_cast<std::int32_t>(m);
    }
    return 0;
}

CBrindleDoc::CBrindleDoc(std::span<const std::int32_t> modelEnableTable, ProfileStore* profile,
                         ImageSettings* imageSettings)
    : profile_(profile), imageSettings_(imageSettings), title_(kDefaultDocumentName) {
    modelIndex = firstEnabledModel(modelEnableTable);
    LoadSaveProfileSettings(false);
}

CBrindleDoc::~CBrindleDoc() {
    LoadSaveProfileSettings(true);
}

void CBrindleDoc::LoadSaveProfileSettings(bool save) {
    if (profile_ == nullptr)
        return;
    if (save) {
        saveProfileSettings(*profile_, serialPortSettings, imageSettings_);
    } else {
        loadProfileSettings(*profile_, serialPortSettings, imageSettings_);
    }
}

bool CBrindleDoc::OnNewDocument() {
    applyModelDefaults(data());
    path_.clear();
    title_ = kDefaultDocumentName;
    modified_ = false;
    return true;
}

bool CBrindleDoc::ResetDefaultsForImport() {
    applyImportDefaults(data());
    path_.clear();
    title_ = documentName;
    modified_ = false;
    return true;
}

FileResult CBrindleDoc::loadFromBytes(std::span<const std::uint8_t> bytes) {
    return readSettingsFile(bytes, data());
}

std::vector<std::uint8_t> CBrindleDoc::saveToBytes() const {
    return writeSettingsFile(data());
}

FileResult CBrindleDoc::OnOpenDocument(const std::filesystem::path& path) {
    std::vector<std::uint8_t> bytes;
    FileResult result;
    if (!readWholeFile(path, bytes, result.error))
        return result;
    result = loadFromBytes(bytes);
    if (result.ok()) {
        SetPathName(path);
        modified_ = false;
    }
    return result;
}

FileResult CBrindleDoc::OnSaveDocument(const std::filesystem::path& path) {
    FileResult result;
    if (!replaceFile(path, saveToBytes(), result.error))
        return result;
    SetPathName(path);
    modified_ = false;
    return result;
}

void CBrindleDoc::SetPathName(const std::filesystem::path& path) {
    path_ = path;
    title_ = path.filename().string();
}

std::string CBrindleDoc::proposedFileName() const {
    const std::string_view extension = ".kbf";
    const bool hasExtension =
        title_.size() >= extension.size() &&
        std::equal(extension.begin(), extension.end(),
                   title_.end() - static_cast<std::ptrdiff_t>(extension.size()),
                   [](char a, char b) {
                       return std::tolower(static_cast<unsigned char>(a)) ==
                              std::tolower(static_cast<unsigned char>(b));
                   });
    return hasExtension ? title_ : title_ + std::string(extension);
}

}  // namespace brindle
