// Fuzzes what an engine sends the SDK besides menu replies: blocks of
// unsolicited and decoded data as the read thread splits them into messages
// and reads their length fields, and the texts of the configuration items
// (sequence blocks, firmware revisions). Every message fits its record and
// stays terminated, and the item readers keep within their fields.
//
// Input: a byte choosing the splitter's mode, then the block.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "async.h"
#include "fuzz_support.h"
#include "items.h"
#include "menu.h"
#include "session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace talvane;
    static bool once = (resetSession(), true);
    (void)once;
    if (size == 0)
        return 0;
    const int mode = data[0] % 2;
    const std::string_view block(reinterpret_cast<const char*>(data + 1), size - 1);

    DecodeMessageSplitter splitter;
    fuzz::check(splitter.split(block, mode) == !block.empty());
    fuzz::check(splitter.count() <= DecodeMessageSplitter::kMaxMessages);
    int messages = 0;
    DecodeResult record{};
    while (splitter.next(record)) {
        ++messages;
        fuzz::check(record.length <= sizeof record.data);
        fuzz::check(record.length <= block.size());
        if (record.length < sizeof record.data)
            fuzz::check(record.data[record.length] == '\0');
    }
    fuzz::check(messages == splitter.count());

    SequenceModeConfig sequence{};
    if (ParseSequenceBlocks(block, sequence) == KVX_SUCCESS) {
        fuzz::check(sequence.blockCount <= 12);
        for (uint32_t i = 0; i < sequence.blockCount; ++i) {
            const SequenceBlock& b = sequence.blocks[i];
            fuzz::check(b.symbologyIndex >= 0 && b.symbologyIndex < KVX_SYMBOLOGY_COUNT);
            fuzz::check(b.length >= 0 && b.length <= 9999);
            fuzz::check(std::memchr(b.matchBytes, '\0', sizeof b.matchBytes) != nullptr);
        }
        std::string text;
        if (FormatSequenceBlocks(sequence, text) == KVX_SUCCESS)
            fuzz::check(text.size() <= 256);
    } else {
        fuzz::check(sequence.blockCount == 0);
    }

    const std::string revision = RevisionText(block);
    fuzz::check(revision.size() <= block.size());
    (void)ApplyFirmwareRevision(block);
    uint32_t position = 0;
    for (int i = 0; i < 64 && ParseNextNumber(block, position) >= 0; ++i)
        fuzz::check(position <= block.size());
    return 0;
}
