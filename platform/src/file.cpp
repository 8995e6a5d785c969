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

// Whether a save follows a link met in `folder`: always when the user owns
// the link; in a folder that others can write and that has the sticky bit
// (as /tmp), otherwise only when the folder's owner owns it too. Another
// user could plant a link there naming any folder or file of the user's.
// This is the rule the system applies where fs.protected_symlinks is set,
// applied here whatever that setting says, and to every link of a path.
bool mayFollow(const struct stat& link, const struct stat& folder) {
    constexpr mode_t kShared = S_ISVTX | S_IWOTH;
    return link.st_uid == ::geteuid() || (folder.st_mode & kShared) != kShared ||
           link.st_uid == folder.st_uid;
}

// Pushes the parts of `text` onto `parts` so that the first part is taken
// first (the back); a name that ends with "/" names a folder, and gets "."
// as its last part.
void pushParts(const std::string& text, std::vector<std::string>& parts) {
    if (!text.empty() && text.back() == '/')
        parts.emplace_back(".");
    std::size_t end = text.size();
    while (end > 0) {
        const std::size_t slash = text.rfind('/', end - 1);
        const std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
        if (end > begin)
            parts.emplace_back(text, begin, end - begin);
        if (slash == std::string::npos)
            break;
        end = slash;
    }
}

// The folder above `folder` as a path names it. The folders a path reaches
// are never links (those are replaced by what they name), so ".." is their
// parent.
std::filesystem::path above(const std::filesystem::path& folder) {
    if (folder == "/")
        return folder;
    if (folder.empty() || folder.filename() == "..")
        return folder / "..";
    return folder.parent_path();
}

// The folder a save writes into, held open, and the file's name there.
struct SaveTarget {
    UniqueFd folder;  // opened with O_PATH
    std::string name;
};

// Finds the file a save through `path` replaces, as the system would open
// it, part by part: each part is opened without following it, in the
// folder opened before, and a link met on the way (a folder on the path as
// well as the last part) is read through a descriptor of the link checked
// and followed only where mayFollow() allows. So nothing can be swapped in
// between a check and its use, and the write goes into the folder held.
// Fails at a link not followed (EACCES, naming the link as the path reached
// it and what it names), after as many links as the system follows (ELOOP),
// where a part cannot be opened (with the system's reason) and where the
// path names a folder (EISDIR).
FileWriteResult findSaveTarget(const std::filesystem::path& path, SaveTarget& target) {
    const std::string& text = path.native();
    if (text.empty())
        return {ENOENT};
    std::vector<std::string> parts;
    pushParts(text, parts);
    const bool absolute = text.front() == '/';
    UniqueFd folder(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        return {errno};
    std::filesystem::path reached = absolute ? "/" : "";  // the folder's path, for the message
    int followed = 0;
    while (!parts.empty()) {
        const std::string part = std::move(parts.back());
        parts.pop_back();
        const bool last = parts.empty();
        if (part == ".")
            continue;
        // A part with more to come is asked for as a folder, as the system's
        // own walk does, so that what an automounter keeps there is mounted;
        // a link there is then opened as itself.
        constexpr int kPart = O_PATH | O_NOFOLLOW | O_CLOEXEC;
        UniqueFd next(::openat(folder.get(), part.c_str(), kPart | (last ? 0 : O_DIRECTORY)));
        if (!next && !last && errno == ENOTDIR)
            next.reset(::openat(folder.get(), part.c_str(), kPart));
        if (!next) {
            if (errno != ENOENT || !last)
                return {errno};
            target = {std::move(folder), part};  // a new file
            return {};
        }
        struct stat info {};
        if (::fstat(next.get(), &info) != 0)
            return {errno};
        if (S_ISLNK(info.st_mode)) {
            if (++followed > kMaxLinks)
                return {ELOOP};
            std::string contents(PATH_MAX, '\0');
            const ssize_t n = ::readlinkat(next.get(), "", contents.data(), contents.size());
            if (n < 0 || static_cast<std::size_t>(n) >= contents.size())
                return {n < 0 ? errno : ENAMETOOLONG};
            contents.resize(static_cast<std::size_t>(n));
            struct stat folderInfo {};
            if (::fstat(folder.get(), &folderInfo) != 0)
                return {errno};
            if (!mayFollow(info, folderInfo))
                return {EACCES, reached / part, contents};
            if (contents.empty())
                return {ENOENT};
            pushParts(contents, parts);
            if (contents.front() == '/') {
                folder.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (!folder)
                    return {errno};
                reached = "/";
            }
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            if (last)
                return {EISDIR};
            folder = std::move(next);
            reached = part == ".." ? above(reached) : reached / part;
            continue;
        }
        if (!last)
            return {ENOTDIR};
        target = {std::move(folder), part};
        return {};
    }
    return {EISDIR};  // the path ends in a folder
}

// Removes the temporaries for `target` in `folder` whose writer no longer
// runs: a save that was killed between naming its file and renaming it.
void removeStaleTemporaries(int folder, const std::string& target) {
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return;
    }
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

}  // namespace

FileWriteResult checkSaveTarget(const std::filesystem::path& path, bool& exists) {
    exists = false;
    SaveTarget target;
    FileWriteResult found = findSaveTarget(path, target);
    struct stat info {};
    if (found.ok())
        exists =
            ::fstatat(target.folder.get(), target.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    return found;
}

FileWriteResult replaceFile(const std::filesystem::path& path,
                            std::span<const std::uint8_t> bytes) {
    SaveTarget target;
    if (FileWriteResult failed = findSaveTarget(path, target); !failed.ok())
        return failed;
    const int folder = target.folder.get();
    const char* name = target.name.c_str();
    removeStaleTemporaries(folder, target.name);

    // An unnamed file vanishes by itself if the process dies while writing;
    // a file system without them gets a named temporary from the start.
    bool named = false;
    UniqueFd fd(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    const std::string temp = temporaryName(target.name);
    if (!fd) {
        fd.reset(::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fd)
            return {errno};
        named = true;
    }
    auto fail = [&](int error) -> FileWriteResult {
        if (named)
            ::unlinkat(folder, temp.c_str(), 0);
        return {error};
    };

    struct stat old {};
    if (::fstatat(folder, name, &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
        (void)::fchmod(fd.get(), old.st_mode & 07777);
    if (!writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0)
        return fail(errno);
    if (!named) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
        if (::linkat(AT_FDCWD, self.c_str(), folder, temp.c_str(), AT_SYMLINK_FOLLOW) != 0)
            return fail(errno);
        named = true;
    }
    if (::close(fd.release()) != 0)
        return fail(errno);
    if (::renameat(folder, temp.c_str(), folder, name) != 0)
        return fail(errno);
    // The rename itself reaches the disk with the folder.
    UniqueFd synced(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (synced)
        (void)::fsync(synced.get());
    return {};
}

}  // namespace platform
