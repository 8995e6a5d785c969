#pragma once
// The settings file (*.kbf): a framework archive of 32-bit little-endian
// words, counted texts and raw blocks. The header holds the model index, three
// texts and the version; the payload depends on the model. Written as version
// 2250; versions up to 2250 are read, the missing fields of older versions
// filled in.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/document_data.h"

namespace brindle {

inline constexpr std::int32_t kSettingsFileVersion = 2250;
// The version of a file whose version text is empty (no version word).
inline constexpr std::int32_t kOldestFileVersion = 1000;

inline constexpr const char* kNewerVersionMessage =
    "Cannot read this file!\r\nUpgrade your application to read this file!";

struct FileResult {
    std::string error;  // empty on success
    // The file an error names, as the system's bytes; its place in `error`
    // is marked "%1". Empty when the error names no file.
    std::string file{};
    bool ok() const { return error.empty(); }
};

// The largest settings file read: real ones hold a few kilobytes.
inline constexpr std::size_t kMaxSettingsFileSize = 1024 * 1024;

// The file's bytes for the document.
std::vector<std::uint8_t> writeSettingsFile(const DocumentData& data);

// Reads a file into `data`. The file is read into a copy of `data` that first
// gets the defaults of the file's model; the copy replaces `data` only when
// the whole file was read. On failure `data` is unchanged and the result
// holds the reason; a damaged file's reason names it as "%1", which the
// caller that knows the file fills in (FileResult::file).
FileResult readSettingsFile(std::span<const std::uint8_t> bytes, DocumentData& data);

}  // namespace brindle
