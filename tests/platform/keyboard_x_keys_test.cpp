// The XTest keyboard's choice of keys, without a display: which key symbols
// type a character, the symbol a spare keycode is lent, and the key, group
// and modifier keys chosen from a small keyboard map in a given state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "keyboard_x_keys.h"
// Xlib's macros clash with GoogleTest: its headers come last.
#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace {

using platform::x11::ChosenKey;
using platform::x11::KeyState;
using platform::x11::ModifierKey;

TEST(KeysymMatching, NamedAndUnicodeSymbolsBothTypeTheirCharacter) {
    const struct {
        KeySym keysym;
        char32_t c;
        bool types;
    } rows[] = {
        {XK_a, U'a', true},
        {XK_A, U'a', false},
        {XK_eacute, U'\u00E9', true},
        {0x010000E9, U'\u00E9', true},
        {XK_Cyrillic_pe, U'\u043F', true},
        {0x0100043F, U'\u043F', true},
        {XK_Cyrillic_PE, U'\u043F', false},
        {XK_EuroSign, U'\u20AC', true},
        {0x010020AC, U'\u20AC', true},
        {XK_Thai_kokai, U'\u0E01', true},
        {XK_Greek_alpha, U'\u03B1', true},
        {0x0101F600, U'\U0001F600', true},
        {XK_Return, U'\r', true},
        {XK_Return, U'\n', true},
        {XK_Tab, U'\t', true},
        {XK_BackSpace, U'\b', true},
        {XK_Escape, U'\x1B', true},
        // Keys a terminal may read as keys rather than characters.
        {XK_KP_Enter, U'\r', false},
        {XK_ISO_Left_Tab, U'\t', false},
        {XK_KP_1, U'1', false},
        {XK_KP_Decimal, U'.', false},
        {XK_KP_Multiply, U'*', false},
        // Symbols of no character.
        {XK_dead_acute, U'\u00B4', false},
        {XK_Shift_L, U'\0', false},
        {NoSymbol, U'\0', false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(platform::x11::keysymTypes(row.keysym, row.c), row.types)
            << std::hex << "keysym 0x" << row.keysym << ", U+" << static_cast<unsigned>(row.c);
    }
}

TEST(KeysymMatching, ASpareKeycodeIsLentTheNamedSymbolWhereThereIsOne) {
    const struct {
        char32_t c;
        KeySym keysym;
    } rows[] = {
        {U'a', XK_a},
        {U'~', XK_asciitilde},
        {U'\u00E9', XK_eacute},
        {U'\u043F', XK_Cyrillic_pe},
        {U'\u20AC', XK_EuroSign},
        {U'\u0E01', XK_Thai_kokai},
        {U'\u4E2D', 0x01004E2D},
        {U'\U0001F600', 0x0101F600},
        {U'\r', XK_Return},
        {U'\n', XK_Return},
        {U'\t', XK_Tab},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(platform::x11::keysymToLend(row.c), row.keysym)
            << std::hex << "U+" << static_cast<unsigned>(row.c);
        EXPECT_TRUE(platform::x11::keysymTypes(platform::x11::keysymToLend(row.c), row.c));
    }
}

// A keyboard map of a few keys, made as the server's: the canonical key
// types and a four-level one (Shift for level 2, Mod5 for level 3).
class KeyMap {
public:
    static constexpr KeyCode kA = 10;    // a A | Cyrillic_ef Cyrillic_EF
    static constexpr KeyCode kE = 11;    // e E EuroSign (four levels)
    static constexpr KeyCode kOne = 12;  // 1 exclam
    static constexpr KeyCode kPad = 13;  // KP_Home KP_7 (keypad)
    static constexpr KeyCode kPe = 14;   // Unicode п, Unicode П (second group only)
    static constexpr KeyCode kShift = 20;
    static constexpr KeyCode kLevel3 = 21;

    KeyMap() = default;
    // Makes the map (a fatal failure where Xlib cannot).
    void build() {
        map_ = XkbAllocKeyboard();
        ASSERT_NE(map_, nullptr);
        map_->min_key_code = 8;
        map_->max_key_code = 30;
        ASSERT_EQ(XkbAllocClientMap(map_, XkbKeyTypesMask | XkbKeySymsMask | XkbModifierMapMask, 5),
                  Success);
        // The key types as a server gives them (the canonical four first),
        // with their effective modifier masks.
        addType(1, 0, {});
        addType(2, ShiftMask, {{True, 1, {ShiftMask, ShiftMask, 0}}});
        addType(2, ShiftMask | LockMask,
                {{True, 1, {ShiftMask, ShiftMask, 0}}, {True, 1, {LockMask, LockMask, 0}}});
        addType(2, ShiftMask | Mod2Mask,
                {{True, 1, {ShiftMask, ShiftMask, 0}}, {True, 1, {Mod2Mask, Mod2Mask, 0}}});
        const int fourLevel = map_->map->num_types;
        addType(4, ShiftMask | Mod5Mask,
                {{True, 1, {ShiftMask, ShiftMask, 0}},
                 {True, 2, {Mod5Mask, Mod5Mask, 0}},
                 {True, 3, {ShiftMask | Mod5Mask, ShiftMask | Mod5Mask, 0}}});
        ASSERT_EQ(map_->map->num_types, 5);

        setKey(kA, {XkbAlphabeticIndex, XkbAlphabeticIndex},
               {{XK_a, XK_A}, {XK_Cyrillic_ef, XK_Cyrillic_EF}});
        setKey(kE, {fourLevel}, {{XK_e, XK_E, XK_EuroSign, NoSymbol}});
        setKey(kOne, {XkbTwoLevelIndex}, {{XK_1, XK_exclam}});
        setKey(kPad, {XkbKeypadIndex}, {{XK_KP_Home, XK_KP_7}});
        // Unicode symbols, in the second group only.
        setKey(kPe, {XkbAlphabeticIndex, XkbAlphabeticIndex},
               {{NoSymbol, NoSymbol}, {0x0100043F, 0x0100041F}});
        setKey(kShift, {XkbOneLevelIndex}, {{XK_Shift_L}});
        setKey(kLevel3, {XkbOneLevelIndex}, {{XK_ISO_Level3_Shift}});
        map_->map->modmap[kShift] = ShiftMask;
        map_->map->modmap[kLevel3] = Mod5Mask;
    }
    ~KeyMap() {
        if (map_)
            XkbFreeKeyboard(map_, 0, True);
    }
    KeyMap(const KeyMap&) = delete;
    KeyMap& operator=(const KeyMap&) = delete;

    const XkbDescRec& map() const { return *map_; }

private:
    // Adds a key type of `levels` levels whose modifiers `mask` select the
    // levels of `entries` (Xlib frees the entries with the map).
    void addType(int levels, unsigned int mask, const std::vector<XkbKTMapEntryRec>& entries) {
        XkbClientMapPtr client = map_->map;
        ASSERT_GT(client->size_types, client->num_types);
        XkbKeyTypePtr type = &client->types[client->num_types++];
        *type = XkbKeyTypeRec{};
        type->mods = {static_cast<unsigned char>(mask), static_cast<unsigned char>(mask), 0};
        type->num_levels = static_cast<unsigned char>(levels);
        type->map_count = static_cast<unsigned char>(entries.size());
        if (entries.empty())
            return;
        type->map =
            static_cast<XkbKTMapEntryPtr>(std::calloc(entries.size(), sizeof(XkbKTMapEntryRec)));
        ASSERT_NE(type->map, nullptr);
        std::copy(entries.begin(), entries.end(), type->map);
    }

    void setKey(KeyCode code, const std::vector<int>& types,
                const std::vector<std::vector<KeySym>>& groups) {
        int typeOf[XkbNumKbdGroups] = {};
        for (std::size_t g = 0; g < types.size(); ++g)
            typeOf[g] = types[g];
        const auto count = static_cast<int>(groups.size());
        XkbMapChangesRec changes{};
        ASSERT_EQ(XkbChangeTypesOfKey(map_, code, count, (1u << count) - 1, typeOf, &changes),
                  Success)
            << "keycode " << static_cast<int>(code);
        const int width = XkbKeyGroupsWidth(map_, code);
        KeySym* syms = XkbResizeKeySyms(map_, code, width * count);
        ASSERT_NE(syms, nullptr);
        for (int g = 0; g < count; ++g) {
            for (int level = 0; level < width; ++level) {
                const auto& symbols = groups[static_cast<std::size_t>(g)];
                syms[g * width + level] = static_cast<std::size_t>(level) < symbols.size()
                                              ? symbols[static_cast<std::size_t>(level)]
                                              : NoSymbol;
            }
        }
    }

    XkbDescPtr map_ = nullptr;
};

TEST(KeyChoice, TheModifierKeysAreShiftAndTheLevelThreeShift) {
    KeyMap keys;
    ASSERT_NO_FATAL_FAILURE(keys.build());
    const std::vector<ModifierKey> modifiers = platform::x11::modifierKeys(keys.map());
    ASSERT_EQ(modifiers.size(), 2u);
    EXPECT_EQ(modifiers[0].code, KeyMap::kShift);
    EXPECT_EQ(modifiers[0].mods, static_cast<unsigned>(ShiftMask));
    EXPECT_EQ(modifiers[1].code, KeyMap::kLevel3);
    EXPECT_EQ(modifiers[1].mods, static_cast<unsigned>(Mod5Mask));
}

// The key, its group and the modifier keys held for each character, in
// each state of the keyboard.
TEST(KeyChoice, TheGroupAndLevelThatHoldTheCharacter) {
    KeyMap keys;
    ASSERT_NO_FATAL_FAILURE(keys.build());
    const std::vector<ModifierKey> modifiers = platform::x11::modifierKeys(keys.map());
    const std::vector<KeyCode> none;
    const std::vector<KeyCode> shift{KeyMap::kShift};
    const std::vector<KeyCode> level3{KeyMap::kLevel3};
    const struct {
        const char* label;
        KeyState state;
        char32_t c;
        std::optional<ChosenKey> key;
    } rows[] = {
        {"plain", {0, 0}, U'a', ChosenKey{KeyMap::kA, 0, none}},
        {"shifted", {0, 0}, U'A', ChosenKey{KeyMap::kA, 0, shift}},
        {"two-level shifted", {0, 0}, U'!', ChosenKey{KeyMap::kOne, 0, shift}},
        {"level 3 (AltGr)", {0, 0}, U'\u20AC', ChosenKey{KeyMap::kE, 0, level3}},
        {"Caps Lock: capital without Shift", {LockMask, 0}, U'A', ChosenKey{KeyMap::kA, 0, none}},
        {"Caps Lock: small with Shift", {LockMask, 0}, U'a', ChosenKey{KeyMap::kA, 0, shift}},
        {"Caps Lock leaves level 3", {LockMask, 0}, U'\u20AC', ChosenKey{KeyMap::kE, 0, level3}},
        {"AltGr held: level 3 as it is", {Mod5Mask, 0}, U'\u20AC', ChosenKey{KeyMap::kE, 0, none}},
        // A named symbol of the second group, from the first.
        {"other group", {0, 0}, U'\u0444', ChosenKey{KeyMap::kA, 1, none}},
        {"other group shifted", {0, 0}, U'\u0424', ChosenKey{KeyMap::kA, 1, shift}},
        // A Latin letter from the second group, where a one-group key
        // gives its only group in every group.
        {"active group", {0, 1}, U'\u0444', ChosenKey{KeyMap::kA, 1, none}},
        {"one-group key in the second group", {0, 1}, U'1', ChosenKey{KeyMap::kOne, 1, none}},
        {"first group from the second", {0, 1}, U'a', ChosenKey{KeyMap::kA, 0, none}},
        // A Unicode symbol of the layout.
        {"Unicode symbol", {0, 1}, U'\u043F', ChosenKey{KeyMap::kPe, 1, none}},
        // Not on any key: a spare keycode is lent instead.
        {"no key", {0, 0}, U'z', std::nullopt},
        {"no key of the case", {0, 0}, U'\u00C9', std::nullopt},
        // The keypad's 7 is left to the keypad.
        {"keypad", {Mod2Mask, 0}, U'7', std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const std::optional<ChosenKey> key =
            platform::x11::findKey(keys.map(), row.state, modifiers, row.c);
        ASSERT_EQ(key.has_value(), row.key.has_value());
        if (!key)
            continue;
        EXPECT_EQ(key->code, row.key->code);
        EXPECT_EQ(key->group, row.key->group);
        EXPECT_EQ(key->held, row.key->held);
    }
}

}  // namespace
