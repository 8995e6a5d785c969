// The string operations that read engine replies and settings texts: escapes,
// hex text, wildcard patterns, numbers and dotted lists, on any bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "rellith/kstring.h"
#include "rellith/kwstring.h"

namespace {

void check(bool ok) {
    if (!ok)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 4096)
        return 0;
    const auto n = static_cast<uint32_t>(size);
    const KSTRING input(data, n, true, false);

    // Escaping and unescaping give back every byte.
    for (bool withX : {false, true}) {
        KSTRING s(input);
        s.setEscapeWithX(withX);
        check(s.EscapeNonPrintable() && s.Unescape());
        check(s.Compare(&input, true) == 0);
    }

    // Parsers of outside text: whatever they make of it, they stay in bounds.
    KSTRING unescaped(input);
    unescaped.Unescape();
    KSTRING hex(input);
    hex.HexToBytes();
    bool open = false;
    KSTRING quoted(input);
    quoted.HexToBytesQuoted(open);
    KSTRING printable(input);
    check(printable.MakePrintable(true, data[0] & 1, data[0] & 2, data[0] & 4, true, true));
    uint32_t values[8];
    uint32_t position = 0;
    uint32_t count = 0;
    rellith::ParseNumberList(data, n, position, 8, count, values);
    check(count <= 8 && position <= n);
    uint32_t consumed = 0;
    input.ParseDecimal(0, consumed);
    check(consumed <= n);
    input.ParseHex(0, consumed);
    KSTRING taking(input);
    int32_t value = 0;
    while (taking.TakeInteger(value)) {
    }

    // The first bytes as a pattern, the rest as the text it is matched against.
    const uint32_t wanted = 1u + data[0] % 16u;
    const uint32_t split = wanted < n ? wanted : n;
    const uint32_t textLength = n - split < 512 ? n - split : 512;
    KSTRING pattern(data, split, true, false);
    if (pattern.Match(data + split, textLength, data[0] & 8, consumed))
        check(consumed <= textLength);
    uint32_t at = 0;
    if (pattern.FindMatch(data + split, textLength, true, (data[0] & 16) ? -2 : 2, at))
        check(at < textLength);
    if (input.Find(data + split, n - split, false, -1, at))
        check(at + (n - split) <= n);

    // The wide twin: bytes in, units out and back.
    KWSTRING wide;
    check(wide.AssignFromBytes(&input));
    KSTRING back;
    check(wide.CopyBytesTo(&back));
    check(back.length() == (n & ~1u) && std::memcmp(back.data(), data, back.length()) == 0);
    KWSTRING wideEscaped(wide);
    check(wideEscaped.EscapeAll() && wideEscaped.Unescape());
    check(wideEscaped.Compare(&wide, true) == 0);
    KWSTRING wideHex(wide);
    wideHex.HexToBytes();
    return 0;
}
