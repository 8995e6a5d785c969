// Fuzzes the XTest keyboard's choice of keys on a keyboard map as an X
// server may send it: any key symbols, groups, key types and modifier map,
// in any state. A key chosen for a character is a key of the map that
// types it in the state with its modifier keys held, in a group of the
// map; every character has a symbol to lend that types it.
//
// Input: the character (3 bytes), the state (modifiers, group), then per
// keycode from 8 on: a byte of its group count (low 2 bits: 0-3 groups),
// key type (next 3 bits, of the five types) and modifier map (top 3 bits:
// none, Shift, Lock, Mod5, Mod3), then its symbols (4 bytes each, the
// type's width per group).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "keyboard_x_keys.h"
#include "platform/keyboard.h"

namespace {

constexpr int kMinKey = 8;
constexpr int kMaxKey = 40;

// Key types of 1, 2, 2, 2 and 4 levels, as the server's.
void addTypes(XkbDescPtr map) {
    const struct {
        int levels;
        unsigned int mask;
        std::vector<XkbKTMapEntryRec> entries;
    } types[] = {
        {1, 0, {}},
        {2, ShiftMask, {{True, 1, {ShiftMask, ShiftMask, 0}}}},
        {2,
         ShiftMask | LockMask,
         {{True, 1, {ShiftMask, ShiftMask, 0}}, {True, 1, {LockMask, LockMask, 0}}}},
        {2,
         ShiftMask | Mod2Mask,
         {{True, 1, {ShiftMask, ShiftMask, 0}}, {True, 1, {Mod2Mask, Mod2Mask, 0}}}},
        {4,
         ShiftMask | Mod5Mask,
         {{True, 1, {ShiftMask, ShiftMask, 0}},
          {True, 2, {Mod5Mask, Mod5Mask, 0}},
          {True, 3, {ShiftMask | Mod5Mask, ShiftMask | Mod5Mask, 0}}}},
    };
    for (const auto& t : types) {
        XkbKeyTypePtr type = &map->map->types[map->map->num_types++];
        *type = XkbKeyTypeRec{};
        type->mods = {static_cast<unsigned char>(t.mask), static_cast<unsigned char>(t.mask), 0};
        type->num_levels = static_cast<unsigned char>(t.levels);
        type->map_count = static_cast<unsigned char>(t.entries.size());
        if (!t.entries.empty()) {
            type->map = static_cast<XkbKTMapEntryPtr>(
                std::calloc(t.entries.size(), sizeof(XkbKTMapEntryRec)));
            if (!type->map)
                std::abort();
            std::copy(t.entries.begin(), t.entries.end(), type->map);
        }
    }
}

std::uint32_t word(const std::uint8_t* data) {
    return static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
           static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5)
        return 0;
    const char32_t c = (static_cast<char32_t>(data[0]) | static_cast<char32_t>(data[1]) << 8 |
                        static_cast<char32_t>(data[2]) << 16) %
                       0x110000;
    const platform::x11::KeyState state{data[3], data[4] & 3};
    std::size_t at = 5;

    if (platform::isTypeable(c) && !platform::x11::keysymTypes(platform::x11::keysymToLend(c), c))
        std::abort();

    XkbDescPtr map = XkbAllocKeyboard();
    map->min_key_code = kMinKey;
    map->max_key_code = kMaxKey;
    if (XkbAllocClientMap(map, XkbKeyTypesMask | XkbKeySymsMask | XkbModifierMapMask, 5) != Success)
        std::abort();
    addTypes(map);
    const unsigned char modmaps[] = {0, ShiftMask, LockMask, Mod5Mask, Mod3Mask, 0, 0, 0};
    for (int kc = kMinKey; kc <= kMaxKey && at < size; ++kc) {
        const std::uint8_t shape = data[at++];
        const int groups = shape & 3;
        int types[XkbNumKbdGroups] = {};
        for (int g = 0; g < groups; ++g)
            types[g] = (shape >> 2 & 7) % 5;
        map->map->modmap[kc] = modmaps[shape >> 5];
        XkbMapChangesRec changes{};
        if (XkbChangeTypesOfKey(map, kc, groups, XkbAllGroupsMask, types, &changes) != Success)
            std::abort();
        const int count = XkbKeyNumSyms(map, kc);
        KeySym* syms = XkbResizeKeySyms(map, kc, count);
        if (count > 0 && !syms)
            std::abort();
        for (int i = 0; i < count; ++i) {
            syms[i] = at + 4 <= size ? word(data + at) : NoSymbol;
            at += 4;
        }
    }

    const auto modifiers = platform::x11::modifierKeys(*map);
    for (const auto& key : modifiers) {
        if (key.code < kMinKey || key.code > kMaxKey || key.mods == 0)
            std::abort();
    }
    const auto key = platform::x11::findKey(*map, state, modifiers, c);
    if (key) {
        unsigned int mods = state.mods;
        for (const KeyCode held : key->held) {
            const auto modifier =
                std::find_if(modifiers.begin(), modifiers.end(),
                             [&](const platform::x11::ModifierKey& m) { return m.code == held; });
            if (modifier == modifiers.end())
                std::abort();
            mods |= modifier->mods;
        }
        if (key->code < kMinKey || key->code > kMaxKey || key->group < 0 ||
            key->group >= XkbNumKbdGroups || XkbKeyNumGroups(map, key->code) == 0 ||
            !platform::x11::keysymTypes(
                platform::x11::keysymRead(*map, key->code, mods, key->group), c))
            std::abort();
    }
    XkbFreeKeyboard(map, 0, True);
    return 0;
}
