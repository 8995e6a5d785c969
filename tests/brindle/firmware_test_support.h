#pragma once
// Crafted firmware files: a byte pattern that names each offset, with the
// version and model texts where a model's files keep them; a Pulvane
// package.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/interaction.h"
#include "firmware/firmware_checks.h"

namespace brindle::test {

// Byte i of a crafted payload: differs between neighbours and between
// blocks, so a shifted or repeated block shows.
inline std::uint8_t patternByte(std::uint64_t i) {
    return static_cast<std::uint8_t>((i * 7 + (i >> 8) * 13 + 1) & 0xFF);
}

inline std::vector<std::uint8_t> patternBytes(std::size_t n) {
    std::vector<std::uint8_t> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = patternByte(i);
    return out;
}

inline void putText(std::vector<std::uint8_t>& file, std::uint64_t at, std::string_view text) {
    for (std::size_t i = 0; i < text.size() && at + i < file.size(); ++i)
        file[at + i] = static_cast<std::uint8_t>(text[i]);
}

// Puts `v` at `at` in `b`, least significant byte first.
inline void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// `bytes` without its first `by` bytes.
inline std::vector<std::uint8_t> shifted(const std::vector<std::uint8_t>& bytes, std::size_t by) {
    return {bytes.begin() + static_cast<std::ptrdiff_t>(by), bytes.end()};
}

// A Pulvane package: the head, a cradle image and a scanner image, each a
// BIN file of its own (10240-byte head, 5-byte tail).
struct PulvanePackage {
    std::vector<std::uint8_t> cradle = patternBytes(16389 + 1000);
    // Unlike the cradle's.
    std::vector<std::uint8_t> scanner = shifted(patternBytes(10245 + 2000 + 7), 7);
    std::vector<std::uint8_t> file() const {
        std::vector<std::uint8_t> b(80, 0);
        putText(b, 0, "PC-1.06");
        putText(b, 8, "Pulvane");
        putText(b, 48, "PS-2.01");
        put32(b, 32, static_cast<std::uint32_t>(cradle.size()));
        put32(b, 64, static_cast<std::uint32_t>(scanner.size()));
        b.insert(b.end(), cradle.begin(), cradle.end());
        b.insert(b.end(), scanner.begin(), scanner.end());
        return b;
    }
    // What the scanner is sent of its image.
    std::vector<std::uint8_t> scannerPayload() const {
        return {scanner.begin() + 10240, scanner.end() - 5};
    }
};

// A firmware file of `length` bytes for `kind` and `model`, holding
// `version` and `code` at their places and ending with its kind's letter.
inline std::vector<std::uint8_t> craftFirmwareFile(int kind, int model, std::size_t length,
                                                   std::string_view version,
                                                   std::string_view code) {
    auto file = patternBytes(length);
    if (const auto p = firmware::fileTextPlaces(kind, model)) {
        std::string v(version);
        v.resize(p->version.length, '\0');
        putText(file, p->version.offset, v);
        std::string c(code);
        c.resize(p->model.length, '\0');
        putText(file, p->model.offset, c);
        if (p->lastByte != 0 && !file.empty())
            file.back() = static_cast<std::uint8_t>(p->lastByte);
    }
    return file;
}

// A 16-byte DFU identity block: the version, then the model's code at 8.
inline std::vector<std::uint8_t> identityBlock(std::string_view version, std::string_view code) {
    std::vector<std::uint8_t> block(16, 0);
    putText(block, 0, version);
    putText(block, 8, code);
    return block;
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The message boxes shown, as "text|caption" (or the text alone).
inline std::vector<std::string> boxes(const RecordingInteraction& ui, bool withCaption = true) {
    std::vector<std::string> out;
    for (const auto& m : ui.messages())
        out.push_back(withCaption ? m.text + "|" + m.caption : m.text);
    return out;
}

}  // namespace brindle::test
