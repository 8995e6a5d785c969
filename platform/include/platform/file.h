#pragma once
// Reading and replacing files safely. Every file the programs read goes
// through readRegularFile: it is opened without blocking (a FIFO, a terminal
// or a device never stalls the caller), refused unless it is a regular file,
// and read only up to a bound that fits its kind, so an endless or huge file
// never fills memory. Every file they write goes through replaceFile (a
// whole file) or openForAppending (a log): the same links are followed and
// refused, only a regular file is written, and the file stays what it was
// to the system and to its owner. replaceFile leaves the target holding its
// old or its new contents, or the old contents whole in a copy, and no
// temporary behind.
//
// Paths are the system's bytes (std::filesystem::path), never decoded.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace platform {

enum class FileStatus {
    Ok,
    OpenFailed,  // systemError holds the reason (ENOENT, EACCES, ...)
    NotRegular,  // a FIFO, device, directory or socket
    TooLarge,    // over the bound given
    ReadFailed,  // systemError holds the reason
};

struct FileContents {
    FileStatus status = FileStatus::Ok;
    int systemError = 0;
    std::vector<std::uint8_t> bytes;  // the whole file when status is Ok

    bool ok() const { return status == FileStatus::Ok; }
    // Why the file was refused, in English ("Not a regular file",
    // "Larger than 1 MiB", the system's error text); empty when ok.
    std::string reason(std::size_t maxBytes) const;
};

// Reads the whole of a regular file of at most maxBytes bytes.
FileContents readRegularFile(const std::filesystem::path& path, std::size_t maxBytes);

// The same checks without reading, the size as the file reports it: for a
// file that another library reads (which might block on a FIFO or fill
// memory). `bytes` stays empty.
FileContents inspectRegularFile(const std::filesystem::path& path, std::size_t maxBytes);

struct FileWriteResult {
    int systemError = 0;  // 0 on success
    // Set when the save was refused because the path passes through a
    // symbolic link that another user owns in a folder that others can
    // write (see replaceFile; systemError is then EACCES): the link, as the
    // path reached it, and what it names as it stands.
    std::filesystem::path refusedLink{};
    std::filesystem::path linkTarget{};
    // Set when the name holds something other than a regular file or a
    // folder, which a save never replaces: its type (S_IFCHR, S_IFBLK,
    // S_IFIFO or S_IFSOCK); systemError is then EINVAL. (A folder gives
    // EISDIR.)
    unsigned refusedType = 0;
    // Set when a save that wrote into the file itself failed part way and
    // could not put the old contents back: the file that holds them whole.
    std::filesystem::path oldContentsKept{};
    bool ok() const { return systemError == 0; }
    // Why it failed, in English: what refusedType names ("It is a FIFO, not
    // a regular file"), else the system's text of the error; with where the
    // old contents are kept when oldContentsKept is set. A refused link is
    // named by the caller (refusedLink). Empty when ok.
    std::string reason() const;
};

// Replaces the contents of the file at `path` with `bytes`, or makes the
// file, leaving it what it was to the system and to its owner: its owner,
// group, permission bits, access control list and user attributes, and
// every other name it has (hard links). A saved file never keeps
// set-user-ID or set-group-ID. (Where a user who may not change the bits
// writes into another's file, the system drops them itself, all but a
// set-group-ID without group execute, which gives no rights.)
//
// The path is followed part by part. A symbolic link on it (a folder on the
// way as well as the file itself) is followed when the user or root owns
// it, or when nobody but the user (and root) can write into the folder that
// holds it. Another user's link in a folder that others can write (the
// folder's group or everybody may write it, or another user owns it), with
// the sticky bit or without, is refused: its owner could make it name any
// of the user's folders or files. The system's own rule
// (fs.protected_symlinks) follows such a link when the folder has no
// sticky bit or when the folder's owner owns the link; this rule is
// stricter on purpose. A refused save writes nothing and reports the link.
//
// Only a regular file is replaced: a folder fails with EISDIR, a device,
// FIFO or socket with EINVAL and refusedType, and nothing is opened or
// written there.
//
// Where a new file can be made the same as the old (the user owns the old
// file or is root, it has no other name, and the folder takes a new file),
// the new contents are written and synced to a file in the target's folder
// that only the user can open from its creation (unnamed where the file
// system allows, else under a name nobody can guess; a name another holds
// is never used), given the old file's owner, group, bits and attributes,
// and renamed over the target; a failure at any point leaves the old file
// as it was. A new file gets the bits 0666 as the umask leaves them.
//
// Otherwise (another user's file, a file with other names, a folder that
// takes no new file while the file is writable) the new contents are
// written into the file itself; where the user may not write it, the save
// fails with EACCES and nothing changes. Before the first byte, its old contents
// are copied and synced to a file only the user can open, beside it
// (".<name>.~old-<random>") or, where its folder takes no new file, under
// the same name in the user's "$XDG_STATE_HOME/OSTRAVEN SOFTWARE/saves in
// progress" (normally ~/.local/state/...); the space for the new contents
// is reserved first where the file system can. A failure while writing
// puts the old contents back and removes the copy; where even that fails,
// the copy stays and oldContentsKept names it. The copy goes once the new
// contents are whole and synced, so after a crash or a power loss part way,
// the copy holds the old contents whole until the user removes it.
//
// Temporaries that an earlier save of the same target left behind when its
// process died are removed first; copies of old contents never are.
FileWriteResult replaceFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Where a save through `path` would write, found as replaceFile finds it
// but writing, creating and removing nothing: the failure replaceFile would
// meet before it writes (a link it would not follow, a part of the path
// that cannot be opened, a path that names a folder or anything else that
// is not a regular file), else success with `exists` telling whether a file
// is there now (what a link names counts). For asking before a save, not
// instead of it: the save itself finds the file again.
FileWriteResult checkSaveTarget(const std::filesystem::path& path, bool& exists);

// Opens the file at `path` for reading and for adding at its end (a log, a
// list that grows a line at a time), found as replaceFile finds it (the
// same links followed and refused) and only when it is a regular file:
// whatever else sits at the name (a FIFO, a device, a folder) is refused as
// replaceFile refuses it, and opening never waits. A missing file is made
// with `mode` as the umask leaves it. The file keeps its owner, group and
// other names. The descriptor, which the caller closes, in `fd`; -1 when
// the result is a failure.
FileWriteResult openForAppending(const std::filesystem::path& path, unsigned mode, int& fd);

// Whether a name in a folder is one of replaceFile's temporaries for
// `target` (a file name without folder).
bool isReplaceTemporary(const std::string& name, const std::string& target);

}  // namespace platform
