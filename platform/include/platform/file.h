#pragma once
// Reading and replacing files safely. Every file the programs read goes
// through readRegularFile: it is opened without blocking (a FIFO, a terminal
// or a device never stalls the caller), refused unless it is a regular file,
// and read only up to a bound that fits its kind, so an endless or huge file
// never fills memory. replaceFile writes a whole file so that the target
// always holds either its old or its new contents and no temporary is left
// behind.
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
    // symbolic link that another user planted in a shared folder (see
    // replaceFile; systemError is then EACCES): the link, as the path
    // reached it, and what it names as it stands.
    std::filesystem::path refusedLink{};
    std::filesystem::path linkTarget{};
    bool ok() const { return systemError == 0; }
};

// Replaces the file at `path` with `bytes`. The path is followed part by
// part, each symbolic link on it (a folder on the way as well as the file
// itself) followed as the system follows links with its protection of links
// in shared folders on, whatever the system is set to: a link in a folder
// that others can write and that has the sticky bit (as /tmp) is followed
// only when the user or the folder's owner owns it. Another user could plant
// one there naming any of the user's folders or files; such a save writes
// nothing and reports the link. Links elsewhere, and the user's own, are
// followed; a path that names a folder fails with EISDIR. The new contents
// are written and synced to an unnamed file in the target's folder, held
// open from the moment its path was followed, which is then given a name
// and renamed over the target; a failure at any point leaves the old file
// as it was. Temporaries that an earlier save of the same target left
// behind when its process died are removed first. The file keeps the old
// file's permission bits.
FileWriteResult replaceFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Where a save through `path` would write, found as replaceFile finds it
// but writing, creating and removing nothing: the failure replaceFile would
// meet before it writes (a link it would not follow, a part of the path
// that cannot be opened, a path that names a folder), else success with
// `exists` telling whether a file is there now (what a link names counts).
// For asking before a save, not instead of it: the save itself finds the
// file again.
FileWriteResult checkSaveTarget(const std::filesystem::path& path, bool& exists);

// Whether a name in a folder is one of replaceFile's temporaries for
// `target` (a file name without folder).
bool isReplaceTemporary(const std::string& name, const std::string& target);

}  // namespace platform
