// Fuzzes Pelloran's input accumulator: reads of any bytes, taken at once or
// after a wait, with any options, and the port going quiet between them.
// The accumulator never holds more than a flush's worth, always leaves room
// for the next read, and types only what a key sink can take; where the
// sink refuses characters, each scan that had some is told once, naming
// them, in words without control bytes.
//
// Input: an options byte (encoding, end character, Send Enter, port prefix),
// an end-character byte (its bit 7: the key sink refuses Tab, Escape and the
// characters of Latin-1 and Latin Extended-A beyond ASCII), then records of
// a length byte (bit 7: the read came after a wait) and that many bytes,
// each cut to the room the accumulator gives; a record of no bytes after a
// wait is the port going quiet.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "news.h"
#include "options.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    pelloran::Options options;
    options.encoding = data[0] % 6;
    options.sendEnter = (data[0] & 0x40) != 0;
    options.portPrefix = (data[0] & 0x80) != 0;
    options.endCharacter = 1 + data[1] % 31;
    platform::RecordingKeySink keys;
    constexpr char32_t kRefusedEnd = 0x180;  // Latin-1 and Latin Extended-A
    const auto refused = [&](char32_t c) {
        return (data[1] & 0x80) && ((c >= 0x80 && c < kRefusedEnd) || c == U'\t' || c == 0x1B);
    };
    if (data[1] & 0x80) {
        std::u32string characters = U"\t\x1B";
        for (char32_t c = 0x80; c < kRefusedEnd; ++c)
            characters += c;
        keys.refuse(characters, "no key types it");
    }
    platform::VirtualClock clock;
    pelloran::News news;
    pelloran::PortInput input(options, 3, keys, clock, nullptr, {}, &news);

    std::size_t at = 2;
    while (at < size) {
        const bool waited = (data[at] & 0x80) != 0;
        std::size_t length = std::min<std::size_t>(data[at] & 0x7F, size - at - 1);
        ++at;
        const std::size_t room = input.room();
        if (room == 0 || room > pelloran::kReadSize)
            std::abort();
        length = std::min(length, room);
        if (length == 0 && waited)
            input.portWentQuiet();
        input.receive(std::string_view(reinterpret_cast<const char*>(data + at), length),
                      waited ? pelloran::ReadPath::Pending : pelloran::ReadPath::AtOnce);
        at += length;
        if (input.pending().size() > pelloran::kFlushSize)
            std::abort();
    }
    input.drop();
    for (const pelloran::NewsItem& item : news.take()) {
        if (!(data[1] & 0x80) || item.topic != "COM3 keys" ||
            !item.headline.starts_with("COM3: ") || !item.headline.ends_with(" not typed") ||
            !item.detail.starts_with("no key types it. "))
            std::abort();
        for (const char byte : item.headline) {
            if (static_cast<unsigned char>(byte) < 0x20)
                std::abort();
        }
    }
    for (const char32_t c : keys.text()) {
        if (refused(c))
            std::abort();
    }
    return 0;
}
