#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "private_file.h"
#include "unique_fd.h"

namespace platform {
namespace {

using detail::UniqueFd;

constexpr std::string_view kTemporaryMark = ".~";
constexpr std::string_view kOldContentsMark = ".~old-";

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

// ".name.~<pid>-<random>": hidden, naming the process that wrote it, and
// not to be guessed. Empty when the system gives no random number.
std::string temporaryName(const std::string& target) {
    const std::string random = detail::randomName();
    if (random.empty())
        return {};
    return "." + target + std::string(kTemporaryMark) + std::to_string(::getpid()) + "-" + random;
}

// ".name.~old-<random>": the old contents of a file being written into.
std::string oldContentsName(const std::string& target) {
    const std::string random = detail::randomName();
    if (random.empty())
        return {};
    return "." + target + std::string(kOldContentsMark) + random;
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
    std::uint64_t random = 0;
    auto [end2, ec2] = std::from_chars(end + 1, last, random, 16);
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

std::string FileWriteResult::reason() const {
    if (ok())
        return {};
    switch (refusedType) {
        case S_IFCHR:
            return "It is a character device, not a regular file";
        case S_IFBLK:
            return "It is a block device, not a regular file";
        case S_IFIFO:
            return "It is a FIFO (a named pipe), not a regular file";
        case S_IFSOCK:
            return "It is a socket, not a regular file";
        default:
            return std::strerror(systemError);
    }
}

bool isReplaceTemporary(const std::string& name, const std::string& target) {
    return writerOf(name, target) != 0;
}

namespace detail {

std::string randomName() {
    std::uint64_t value = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&value);
    std::size_t got = 0;
    while (got < sizeof value) {
        const ssize_t n = ::getrandom(bytes + got, sizeof value - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return {};
        }
        got += static_cast<std::size_t>(n);
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

UniqueFd createPrivateFile(int folder, const std::function<std::string()>& nextName,
                           std::string& name) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = nextName();
        if (name.empty())
            return {};
        // With O_EXCL nothing at the name is opened, a link no more than a
        // file: the name is taken or the file is new.
        UniqueFd fd(::openat(folder, name.c_str(),
                             O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
        if (fd)
            return fd;
        if (errno != EEXIST) {
            name.clear();
            return fd;
        }
    }
    name.clear();
    errno = EEXIST;
    return {};
}

}  // namespace detail

namespace {

// As many links as the system follows in one path.
constexpr int kMaxLinks = 40;
// How often a save looks for its target again when another process made,
// removed or replaced the file between the look and the write.
constexpr int kLooks = 3;
// Old contents are copied and put back in pieces of this size.
constexpr std::size_t kPiece = 64 * 1024;

// Whether others than the user (and root, who may write anywhere) can write
// into a folder: its group or everybody may, or another user owns it and
// may let anyone in at any moment. A group is taken to have members other
// than the user.
bool othersMayWriteInto(const struct stat& folder) {
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
           (folder.st_uid != ::geteuid() && folder.st_uid != 0);
}

// Whether a save follows a link met in `folder`: always when the user or
// root owns the link; another user's link only where nobody else can write
// into the folder, as otherwise its owner could plant or change it to name
// any folder or file of the user's. Stricter than the system's rule
// (fs.protected_symlinks), which only looks at folders that have the
// sticky bit and trusts their owner's links there; applied to every link
// of a path, whatever the system is set to.
bool mayFollow(const struct stat& link, const struct stat& folder) {
    return link.st_uid == ::geteuid() || link.st_uid == 0 || !othersMayWriteInto(folder);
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
    UniqueFd folder;                   // opened with O_PATH
    std::filesystem::path folderPath;  // as the path reached it, for messages
    std::string name;
    bool exists = false;  // a regular file is there
    struct stat info {};  // the file's, when it exists
};

FileWriteResult notRegular(const struct stat& info) {
    FileWriteResult refused{EINVAL};
    refused.refusedType = info.st_mode & S_IFMT;
    return refused;
}

// Finds the file a save through `path` replaces, as the system would open
// it, part by part: each part is opened without following it, in the
// folder opened before, and a link met on the way (a folder on the path as
// well as the last part) is read through a descriptor of the link checked
// and followed only where mayFollow() allows. So nothing can be swapped in
// between a check and its use, and the write goes into the folder held.
// Fails at a link not followed (EACCES, naming the link as the path reached
// it and what it names), after as many links as the system follows (ELOOP),
// where a part cannot be opened (with the system's reason), where the path
// names a folder (EISDIR) and where it names anything else that is not a
// regular file (EINVAL, with its type). With `folderWanted`, a path that
// names a folder gives that folder instead.
FileWriteResult findSaveTarget(const std::filesystem::path& path, SaveTarget& target,
                               bool folderWanted = false) {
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
            target = {std::move(folder), reached, part};  // a new file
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
            folder = std::move(next);
            reached = part == ".." ? above(reached) : reached / part;
            if (last && !folderWanted)
                return {EISDIR};
            continue;
        }
        if (!last)
            return {ENOTDIR};
        if (!S_ISREG(info.st_mode))
            return notRegular(info);
        target = {std::move(folder), reached, part, true, info};
        return {};
    }
    if (!folderWanted)
        return {EISDIR};  // the path ends in a folder
    target = {std::move(folder), reached, ""};
    return {};
}

// Removes the temporaries for `target` in `folder` whose writer no longer
// runs: a save that was killed between naming its file and renaming it.
// Copies of old contents are never removed here: after a crash they may be
// all that is left of them.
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

// Makes what was done in a folder (a name made, renamed or removed) reach
// the disk.
void syncFolder(int folder) {
    const UniqueFd synced(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (synced)
        (void)::fsync(synced.get());
}

// The bits a new file gets: read and write for everybody, as the umask
// leaves them. The umask is read from /proc, since setting it to read it
// would change it for the process's other threads meanwhile.
mode_t newFileMode() {
    mode_t mask = 022;
    const FileContents status = readRegularFile("/proc/self/status", 64 * 1024);
    const std::string_view text(reinterpret_cast<const char*>(status.bytes.data()),
                                status.bytes.size());
    if (const std::size_t at = text.find("\nUmask:"); at != std::string_view::npos) {
        const char* first = text.data() + at + 7;
        const char* last = text.data() + text.size();
        while (first < last && (*first == ' ' || *first == '\t'))
            ++first;
        unsigned value = 0;
        if (auto [end, ec] = std::from_chars(first, last, value, 8); ec == std::errc())
            mask = static_cast<mode_t>(value & 0777);
    }
    return 0666 & ~mask;
}

// Gives `fd` the attributes of the file `name` in `folder` that say who may
// do what with it and what its users noted on it: its access control list
// and its "user." attributes. Whether every one was given (a file system
// without attributes has none to give).
bool copyAttributes(int folder, const std::string& name, int fd) {
    const std::string path = "/proc/self/fd/" + std::to_string(folder) + "/" + name;
    std::vector<char> names;
    ssize_t size = 0;
    do {
        size = ::llistxattr(path.c_str(), nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP;
        names.resize(static_cast<std::size_t>(size) + 1);
        size = ::llistxattr(path.c_str(), names.data(), names.size());
    } while (size < 0 && errno == ERANGE);
    if (size < 0)
        return false;
    for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
        const std::string attribute(names.data() + at);
        at += attribute.size() + 1;
        if (!attribute.starts_with("user.") && attribute != "system.posix_acl_access")
            continue;
        std::vector<char> value;
        ssize_t length = 0;
        do {
            length = ::lgetxattr(path.c_str(), attribute.c_str(), nullptr, 0);
            if (length < 0)
                return false;
            value.resize(static_cast<std::size_t>(length) + 1);
            length = ::lgetxattr(path.c_str(), attribute.c_str(), value.data(), value.size());
        } while (length < 0 && errno == ERANGE);
        if (length < 0 || ::fsetxattr(fd, attribute.c_str(), value.data(),
                                      static_cast<std::size_t>(length), 0) != 0)
            return false;
    }
    return true;
}

// Renames `from` to `to` in `folder` only where nothing holds `to` yet;
// the system's error (EEXIST when something does) otherwise. Where the
// file system cannot rename so, a hard link does the same; where it has no
// hard links either, a plain rename is all there is.
int renameNoReplace(int folder, const std::string& from, const std::string& to) {
    if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) == 0) {
        ::unlinkat(folder, from.c_str(), 0);
        return 0;
    }
    if (errno == EEXIST)
        return EEXIST;
    return ::renameat(folder, from.c_str(), folder, to.c_str()) == 0 ? 0 : errno;
}

// The file a save writes its new contents into before they take the
// target's name, and the copy of old contents before it takes its own:
// only the user can open it from its creation. It is removed when it goes,
// unless it was renamed.
class Temporary {
public:
    Temporary() = default;
    ~Temporary() {
        if (!name_.empty())
            ::unlinkat(folder_, name_.c_str(), 0);
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    // Makes the file in `folder` for `target`: unnamed where the file
    // system allows, so that it vanishes by itself if the process dies;
    // else under a name nobody can guess, which a later save removes once
    // this process has gone. 0, or the system's error.
    int make(int folder, const std::string& target) {
        folder_ = folder;
        target_ = target;
        name_.clear();
        fd_.reset(::openat(folder_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        if (!fd_)
            fd_ = detail::createPrivateFile(
                folder_, [&] { return temporaryName(target); }, name_);
        return fd_ ? 0 : errno;
    }
    int fd() const { return fd_.get(); }

    // Writes the contents. 0, or the system's error.
    int write(std::span<const std::uint8_t> bytes) {
        return writeAll(fd_.get(), bytes) ? 0 : errno;
    }

    // Syncs what was written and given, names the file where it has no
    // name yet and closes it. 0, or the system's error.
    int finish() {
        if (::fsync(fd_.get()) != 0)
            return errno;
        if (name_.empty()) {
            const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
            for (int attempt = 0; name_.empty(); ++attempt) {
                std::string name = temporaryName(target_);
                if (name.empty())
                    return errno;
                if (::linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                    name_ = std::move(name);
                else if (errno != EEXIST || attempt + 1 == detail::kNameAttempts)
                    return errno;
            }
        }
        return ::close(fd_.release()) == 0 ? 0 : errno;
    }

    // Gives the file the target's name, replacing the file there (or only
    // where there is none). 0, or the system's error.
    int rename(bool replacing) {
        const int error =
            replacing
                ? (::renameat(folder_, name_.c_str(), folder_, target_.c_str()) == 0 ? 0 : errno)
                : renameNoReplace(folder_, name_, target_);
        if (error == 0) {
            name_.clear();
            syncFolder(folder_);
        }
        return error;
    }

    // Gives the file the first name from `nameFor` that nothing holds, in
    // `taken`, and leaves it there: the caller owns it from now. 0, or the
    // system's error.
    int renameAside(const std::function<std::string()>& nameFor, std::string& taken) {
        for (int attempt = 0; attempt < detail::kNameAttempts; ++attempt) {
            taken = nameFor();
            if (taken.empty())
                return errno;
            const int error = renameNoReplace(folder_, name_, taken);
            if (error == 0) {
                name_.clear();
                syncFolder(folder_);
                return 0;
            }
            if (error != EEXIST)
                return error;
        }
        return EEXIST;
    }

private:
    int folder_ = -1;
    std::string target_;
    UniqueFd fd_;
    std::string name_;  // empty while it has none
};

// What one try of a save gives: its result, or that the target changed
// under it (another process made, removed or replaced the file between the
// look and the write), when the save looks again.
struct Attempt {
    FileWriteResult result;
    bool again = false;
};

Attempt makeNewFile(const SaveTarget& target, std::span<const std::uint8_t> bytes) {
    Temporary temp;
    if (const int error = temp.make(target.folder.get(), target.name); error != 0)
        return {{error}};
    // Its bits once the contents are in: nobody else could open it before.
    if (const int error = temp.write(bytes); error != 0)
        return {{error}};
    if (::fchmod(temp.fd(), newFileMode()) != 0)
        return {{errno}};
    if (const int error = temp.finish(); error != 0)
        return {{error}};
    // Something that took the name meanwhile is not replaced: the save
    // looks at it again.
    const int error = temp.rename(false);
    return {{error}, error == EEXIST};
}

// Gives the temporary what the old file is to the system: its owner and
// group where the user's file system gave it others, its bits (less
// set-user-ID and set-group-ID) and its attributes. Whether all was given.
bool makeAlike(int fd, const SaveTarget& target) {
    const struct stat& old = target.info;
    struct stat made {};
    if (::fstat(fd, &made) != 0)
        return false;
    const uid_t owner = old.st_uid == made.st_uid ? static_cast<uid_t>(-1) : old.st_uid;
    const gid_t group = old.st_gid == made.st_gid ? static_cast<gid_t>(-1) : old.st_gid;
    if ((owner != static_cast<uid_t>(-1) || group != static_cast<gid_t>(-1)) &&
        ::fchown(fd, owner, group) != 0)
        return false;
    return ::fchmod(fd, old.st_mode & 01777) == 0 &&
           copyAttributes(target.folder.get(), target.name, fd);
}

// Writes `bytes` into `file` at `at`, in pieces.
bool writeAllAt(int file, std::span<const std::uint8_t> bytes, off_t at) {
    for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t piece = std::min(kPiece, bytes.size() - done);
        const ssize_t n = ::pwrite(file, bytes.data() + done, piece, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Copies the whole of `from` (read from its start) to `to`: written at
// its end, or, with `intoTheFile`, from its start (as the old contents go
// back into the file they came from).
bool copyContents(int from, int to, bool intoTheFile) {
    std::vector<std::uint8_t> piece(kPiece);
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(from, piece.data(), piece.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        const std::span<const std::uint8_t> read(piece.data(), static_cast<std::size_t>(n));
        if (!(intoTheFile ? writeAllAt(to, read, at) : writeAll(to, read)))
            return false;
        at += n;
    }
}

// The folder where copies of old contents go when the file's own folder
// takes no new file: $XDG_STATE_HOME (else ~/.local/state), "OSTRAVEN
// SOFTWARE", "saves in progress"; empty without either variable.
std::filesystem::path savesInProgressFolder() {
    std::filesystem::path base;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
        base = state;
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        base = std::filesystem::path(home) / ".local" / "state";
    else
        return {};
    return base / "OSTRAVEN SOFTWARE" / "saves in progress";
}

// The old contents of a file being written into, copied whole and synced
// before its first byte changes. The copy is made as a temporary and takes
// its own name (".name.~old-<random>") only once it is whole: a save killed
// while copying leaves at most a temporary that a later save removes, never
// a part of the old contents under that name.
class OldContents {
public:
    OldContents() = default;
    ~OldContents() {
        if (!name_.empty() && !kept_)
            ::unlinkat(folder_, name_.c_str(), 0);
    }
    OldContents(const OldContents&) = delete;
    OldContents& operator=(const OldContents&) = delete;

    // Copies `file` (the target's, open) beside it or, where its folder
    // takes no new file, into the user's folder of saves in progress.
    // Success, or why not.
    FileWriteResult keep(const SaveTarget& target, int file) {
        Temporary copy;
        folder_ = target.folder.get();
        std::filesystem::path where = target.folderPath;
        if (const int error = copy.make(folder_, target.name); error != 0) {
            if (error != EACCES && error != EPERM && error != EROFS)
                return {error};
            where = savesInProgressFolder();
            if (where.empty())
                return {error};
            std::error_code ignored;
            std::filesystem::create_directories(where.parent_path().parent_path(), ignored);
            ::mkdir(where.parent_path().c_str(), 0700);
            ::mkdir(where.c_str(), 0700);
            SaveTarget there;
            if (FileWriteResult failed = findSaveTarget(where, there, true); !failed.ok())
                return failed;
            ownFolder_ = std::move(there.folder);
            folder_ = ownFolder_.get();
            if (const int failed = copy.make(folder_, target.name); failed != 0)
                return {failed};
        }
        if (!copyContents(file, copy.fd(), false))
            return {errno};
        if (const int error = copy.finish(); error != 0)
            return {error};
        if (const int error = copy.renameAside([&] { return oldContentsName(target.name); }, name_);
            error != 0) {
            name_.clear();
            return {error};
        }
        path_ = where / name_;
        return {};
    }

    // Writes the old contents back into `file`. Whether they are whole
    // there again; where not, the copy stays.
    bool putBack(int file) {
        const UniqueFd copy(
            ::openat(folder_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
        struct stat info {};
        kept_ = !(copy && ::fstat(copy.get(), &info) == 0 && S_ISREG(info.st_mode) &&
                  copyContents(copy.get(), file, true) && ::ftruncate(file, info.st_size) == 0 &&
                  ::fsync(file) == 0);
        return !kept_;
    }

    const std::filesystem::path& path() const { return path_; }

private:
    UniqueFd ownFolder_;
    int folder_ = -1;
    std::string name_;
    std::filesystem::path path_;
    bool kept_ = false;
};

// Writes the new contents into the target itself, its old contents kept
// whole in a copy until the new are whole and synced.
Attempt writeInPlace(const SaveTarget& target, std::span<const std::uint8_t> bytes) {
    UniqueFd file(::openat(target.folder.get(), target.name.c_str(),
                           O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) {
        // A link or nothing at the name now: look again.
        const int error = errno;
        return {{error}, error == ELOOP || error == ENOENT};
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        return {{errno}};
    if (!S_ISREG(info.st_mode) || info.st_dev != target.info.st_dev ||
        info.st_ino != target.info.st_ino)
        return {{EAGAIN}, true};

    OldContents old;
    if (FileWriteResult failed = old.keep(target, file.get()); !failed.ok())
        return {failed};
    // Space for what the file does not hold yet, where the file system
    // reserves it: a full disk then fails here, before anything changed.
    const auto size = static_cast<off_t>(bytes.size());
    if (size > info.st_size && ::fallocate(file.get(), FALLOC_FL_KEEP_SIZE, 0, size) != 0 &&
        (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
        return {{errno}};
    // A saved file runs with nobody's rights.
    const mode_t kSetIds = S_ISUID | S_ISGID;
    const bool dropped =
        (info.st_mode & kSetIds) != 0 && ::fchmod(file.get(), info.st_mode & 01777) == 0;

    int error = 0;
    if (!writeAllAt(file.get(), bytes, 0) || ::ftruncate(file.get(), size) != 0 ||
        ::fsync(file.get()) != 0)
        error = errno;
    if (error == 0)
        return {};
    FileWriteResult failed{error};
    if (old.putBack(file.get())) {
        if (dropped)
            (void)::fchmod(file.get(), info.st_mode & 07777);
    } else {
        failed.oldContentsKept = old.path();
    }
    return {failed};
}

Attempt replaceExisting(const SaveTarget& target, std::span<const std::uint8_t> bytes) {
    const struct stat& old = target.info;
    const uid_t me = ::geteuid();
    // A new file can be made the same only with no other name to keep and
    // an owner the user can give it.
    if (old.st_nlink == 1 && (old.st_uid == me || me == 0)) {
        Temporary temp;
        if (const int error = temp.make(target.folder.get(), target.name); error != 0) {
            // A folder that takes no new file: the file itself may be
            // writable.
            if (error != EACCES && error != EPERM)
                return {{error}};
        } else if (makeAlike(temp.fd(), target)) {
            int failed = temp.write(bytes);
            if (failed == 0)
                failed = temp.finish();
            if (failed != 0)
                return {{failed}};
            // The file looked at must still be the one replaced.
            struct stat now {};
            if (::fstatat(target.folder.get(), target.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) !=
                    0 ||
                now.st_dev != old.st_dev || now.st_ino != old.st_ino)
                return {{EAGAIN}, true};
            return {{temp.rename(true)}};
        }
    }
    return writeInPlace(target, bytes);
}

}  // namespace

FileWriteResult checkSaveTarget(const std::filesystem::path& path, bool& exists) {
    SaveTarget target;
    const FileWriteResult found = findSaveTarget(path, target);
    exists = found.ok() && target.exists;
    return found;
}

FileWriteResult replaceFile(const std::filesystem::path& path,
                            std::span<const std::uint8_t> bytes) {
    FileWriteResult last{EAGAIN};
    for (int look = 0; look < kLooks; ++look) {
        SaveTarget target;
        if (FileWriteResult failed = findSaveTarget(path, target); !failed.ok())
            return failed;
        removeStaleTemporaries(target.folder.get(), target.name);
        Attempt attempt =
            target.exists ? replaceExisting(target, bytes) : makeNewFile(target, bytes);
        if (!attempt.again)
            return attempt.result;
        last = attempt.result;
    }
    return last;
}

FileWriteResult openForAppending(const std::filesystem::path& path, unsigned mode, int& fd) {
    fd = -1;
    for (int look = 0; look < kLooks; ++look) {
        SaveTarget target;
        if (FileWriteResult failed = findSaveTarget(path, target); !failed.ok())
            return failed;
        constexpr int kOpen = O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        UniqueFd file(target.exists
                          ? ::openat(target.folder.get(), target.name.c_str(), kOpen)
                          : ::openat(target.folder.get(), target.name.c_str(),
                                     kOpen | O_CREAT | O_EXCL, static_cast<mode_t>(mode & 07777)));
        if (!file) {
            // Something else took the name meanwhile: look again.
            if (errno == EEXIST || errno == ELOOP || errno == ENOENT)
                continue;
            return {errno};
        }
        struct stat info {};
        if (::fstat(file.get(), &info) != 0)
            return {errno};
        if (!S_ISREG(info.st_mode) || (target.exists && (info.st_dev != target.info.st_dev ||
                                                         info.st_ino != target.info.st_ino)))
            continue;
        // Opened without waiting; used as files are.
        const int flags = ::fcntl(file.get(), F_GETFL);
        if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
            return {errno};
        fd = file.release();
        return {};
    }
    return {EAGAIN};
}

}  // namespace platform
