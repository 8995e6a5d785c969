#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>

#include "unique_fd.h"

namespace platform {
namespace {

using detail::UniqueFd;

constexpr std::string_view kTemporaryMark = ".~";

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

// "." for a bare file name.
std::filesystem::path folderOf(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// ".name.~<pid>-<n>": hidden, and naming the process that wrote it.
std::string temporaryName(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    return "." + target + std::string(kTemporaryMark) + std::to_string(::getpid()) + "-" +
           std::to_string(counter++);
}

// The writer's process id in a temporary's name, 0 when it is not one.
pid_t writerOf(const std::string& name, const std::string& target) {
    const std::string prefix = "." + target + std::string(kTemporaryMark);
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return 0;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    pid_t pid = 0;
    auto [end, ec] = std::from_chars(first, last, pid);
    if (ec != std::errc() || pid <= 0 || end == last || *end != '-')
        return 0;
    unsigned n = 0;
    auto [end2, ec2] = std::from_chars(end + 1, last, n);
    if (ec2 != std::errc() || end2 != last || end2 == end + 1)
        return 0;
    return pid;
}

// Removes the temporaries for `target` whose writer no longer runs: a save
// that was killed between naming its file and renaming it.
void removeStaleTemporaries(const std::filesystem::path& folder, const std::string& target) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const pid_t writer = writerOf(name, target);
        if (writer == 0 || writer == ::getpid())
            continue;
        if (::kill(writer, 0) != 0 && errno == ESRCH)
            ::unlinkat(::dirfd(dir), name.c_str(), 0);
    }
    ::closedir(dir);
}

// A size bound as people read it: whole MiB or KiB where it is one, bytes
// otherwise.
std::string sizeText(std::size_t bytes) {
    constexpr std::size_t kKiB = 1024;
    constexpr std::size_t kMiB = 1024 * kKiB;
    if (bytes >= kMiB && bytes % kMiB == 0)
        return std::to_string(bytes / kMiB) + " MiB";
    if (bytes >= kKiB && bytes % kKiB == 0)
        return std::to_string(bytes / kKiB) + " KiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

std::string FileContents::reason(std::size_t maxBytes) const {
    switch (status) {
        case FileStatus::Ok:
            return {};
        case FileStatus::NotRegular:
            return "Not a regular file";
        case FileStatus::TooLarge:
            return "Larger than " + sizeText(maxBytes);
        case FileStatus::OpenFailed:
        case FileStatus::ReadFailed:
            break;
    }
    return std::strerror(systemError);
}

namespace {

// Opens a file without blocking and checks that it is a regular file within
// the bound; an invalid descriptor, with the reason in `result`, otherwise.
UniqueFd openRegularFile(const std::filesystem::path& path, std::size_t maxBytes,
                         FileContents& result, struct stat& info) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer forever.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        result.status = FileStatus::OpenFailed;
        result.systemError = errno;
        return fd;
    }
    if (::fstat(fd.get(), &info) != 0) {
        result.status = FileStatus::ReadFailed;
        result.systemError = errno;
        return {};
    }
    if (!S_ISREG(info.st_mode)) {
        result.status = FileStatus::NotRegular;
        return {};
    }
    if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
        result.status = FileStatus::TooLarge;
        return {};
    }
    return fd;
}

}  // namespace

FileContents inspectRegularFile(const std::filesystem::path& path, std::size_t maxBytes) {
    FileContents result;
    struct stat info {};
    openRegularFile(path, maxBytes, result, info);
    return result;
}

FileContents readRegularFile(const std::filesystem::path& path, std::size_t maxBytes) {
    FileContents result;
    struct stat info {};
    const UniqueFd fd = openRegularFile(path, maxBytes, result, info);
    if (!fd)
        return result;
    // The file may grow while it is read (or report a size of 0, as files
    // under /proc do): read at most one byte past the bound.
    std::vector<std::uint8_t>& bytes = result.bytes;
    bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (done > maxBytes) {
                result.status = FileStatus::TooLarge;
                bytes.clear();
                return result;
            }
            bytes.resize(std::min(maxBytes + 1, std::max<std::size_t>(done * 2, 4096)));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result.status = FileStatus::ReadFailed;
            result.systemError = errno;
            bytes.clear();
            return result;
        }
        done += static_cast<std::size_t>(n);
    }
    if (done > maxBytes) {
        result.status = FileStatus::TooLarge;
        bytes.clear();
        return result;
    }
    bytes.resize(done);
    return result;
}

bool isReplaceTemporary(const std::string& name, const std::string& target) {
    return writerOf(name, target) != 0;
}

namespace {

// As many links as the system follows in one path.
constexpr int kMaxLinks = 40;

// Whether the system follows a link when a file is opened through it
// (fs.protected_symlinks): always when the user owns the link; in a folder
// that others can write and that has the sticky bit, otherwise only when the
// folder's owner owns it too.
bool systemFollows(const struct stat& link, const struct stat& folder) {
    constexpr mode_t kShared = S_ISVTX | S_IWOTH;
    return link.st_uid == ::geteuid() || (folder.st_mode & kShared) != kShared ||
           link.st_uid == folder.st_uid;
}

// Sets `target` to the file a save through `path` replaces: `path` itself
// when it is no link, else where its links lead. Fails at a link the system
// would not follow (EACCES, naming the link) and after as many links as the
// system follows (ELOOP). Each link is read through a descriptor of the one
// checked, so that none can be swapped in between. Only the last part of a
// path is followed here: the folders on the way are left to the system,
// which applies its own protection to the links among them. A path whose
// folder cannot be opened is taken as it stands, for the save to fail on it
// with the system's reason.
FileWriteResult followLinksForSave(const std::filesystem::path& path,
                                   std::filesystem::path& target) {
    target = path;
    for (int followed = 0;; ++followed) {
        const std::filesystem::path folder = folderOf(target);
        const UniqueFd dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!dir)
            return {};
        const UniqueFd link(
            ::openat(dir.get(), target.filename().c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat linkInfo {};
        if (!link || ::fstat(link.get(), &linkInfo) != 0 || !S_ISLNK(linkInfo.st_mode))
            return {};
        if (followed == kMaxLinks)
            return {ELOOP};
        std::string contents(PATH_MAX, '\0');
        const ssize_t n = ::readlinkat(link.get(), "", contents.data(), contents.size());
        if (n < 0 || static_cast<std::size_t>(n) >= contents.size())
            return {n < 0 ? errno : ENAMETOOLONG};
        contents.resize(static_cast<std::size_t>(n));
        struct stat folderInfo {};
        if (::fstat(dir.get(), &folderInfo) != 0)
            return {errno};
        if (!systemFollows(linkInfo, folderInfo))
            return {EACCES, target, contents};
        target = target.parent_path() / contents;  // an absolute name replaces the folder
    }
}

}  // namespace

FileWriteResult replaceFile(const std::filesystem::path& path,
                            std::span<const std::uint8_t> bytes) {
    std::filesystem::path target;
    if (FileWriteResult failed = followLinksForSave(path, target); !failed.ok())
        return failed;
    const std::filesystem::path folder = folderOf(target);
    const std::string targetName = target.filename().string();
    removeStaleTemporaries(folder, targetName);

    // An unnamed file vanishes by itself if the process dies while writing;
    // a file system without them gets a named temporary from the start.
    bool named = false;
    UniqueFd fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    const std::filesystem::path temp = folder / temporaryName(targetName);
    if (!fd) {
        fd.reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fd)
            return {errno};
        named = true;
    }
    auto fail = [&](int error) -> FileWriteResult {
        if (named)
            ::unlink(temp.c_str());
        return {error};
    };

    struct stat old {};
    if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        (void)::fchmod(fd.get(), old.st_mode & 07777);
    if (!writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0)
        return fail(errno);
    if (!named) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0)
            return fail(errno);
        named = true;
    }
    if (::close(fd.release()) != 0)
        return fail(errno);
    if (::rename(temp.c_str(), target.c_str()) != 0)
        return fail(errno);
    // The rename itself reaches the disk with the folder.
    UniqueFd dirFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd)
        (void)::fsync(dirFd.get());
    return {};
}

}  // namespace platform
