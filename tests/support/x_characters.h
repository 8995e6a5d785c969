#pragma once
// The character an X key symbol types, as the test windows read it.

#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

namespace fennick::test {

// Return as '\n', Tab, BackSpace and Escape as their control characters,
// Latin-1 and Unicode key symbols as their characters, the other named ones
// (Cyrillic_pe, EuroSign) as toolkits read them; 0 for a modifier or a key
// of no character.
inline char32_t characterOfKeysym(unsigned long keysym) {
    switch (keysym) {
        case XK_Return:
            return U'\n';
        case XK_Tab:
            return U'\t';
        case XK_BackSpace:
            return U'\b';
        case XK_Escape:
            return U'\x1B';
        default:
            break;
    }
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        return static_cast<char32_t>(keysym);
    if ((keysym & 0xFF000000) == 0x01000000)
        return static_cast<char32_t>(keysym & 0x00FFFFFF);
    if (keysym > 0xFFFFFFFF)
        return 0;
    return xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(keysym));
}

}  // namespace fennick::test
