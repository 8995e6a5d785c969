#pragma once
// How the XTest keyboard chooses the key that types a character: which key
// symbols a window reads as the character, the keyboard device whose map
// and keys XTest presses, and the key, group and modifier keys that give the
// character in a map with the keyboard's state.
//
// A window reads a key symbol as a character the way every toolkit does
// (the conversion of libxkbcommon, which Xlib's tables agree with): a
// layout holds named symbols for most characters beyond Latin-1
// ("Cyrillic_pe", "EuroSign"), and any character also has a symbol of the
// Unicode range (0x01000000 + its code point); both read as the character.

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <optional>
#include <vector>

namespace platform::x11 {

// The character a window reads from a key symbol: Return, Tab, BackSpace and
// Escape as '\r', '\t', '\b' and ESC; 0 for a symbol of no character (a
// modifier, a dead key, a function key).
char32_t characterOfKeysym(KeySym keysym);

// Whether a key giving `keysym` types `c` (a character isTypeable() takes;
// '\n' is Return): its legacy named symbol and its Unicode symbol both do.
// The keypad's symbols type nothing here: a terminal in its keypad mode
// reads them as keys, not characters.
bool keysymTypes(KeySym keysym, char32_t c);

// The key symbol to map a spare keycode to for `c`: the legacy named one
// where there is one, as a layout has it, else the Unicode one.
KeySym keysymToLend(char32_t c);

// The keyboard device through which this connection's XTest key presses
// come (the XTEST keyboard of the master keyboard paired with the
// connection's pointer), by its XInput id; none where the server has no
// XInput 2 or no such device. The caller catches the X errors these
// requests may bring.
std::optional<int> xtestKeyboard(Display* display);

// The keyboard state a key is chosen in: effective modifiers and group.
struct KeyState {
    unsigned int mods = 0;
    int group = 0;
};

// A modifier key of the map: its keycode and the real modifiers it sets.
struct ModifierKey {
    KeyCode code = 0;
    unsigned int mods = 0;
};

// The modifier keys a key may need held: Shift, the level-3 shift (AltGr)
// and the level-5 shift, each by the first keycode whose symbol of the first
// level is that modifier and which the modifier map gives a modifier. The
// map holds key types, symbols and the modifier map.
std::vector<ModifierKey> modifierKeys(const XkbDescRec& map);

// A key that types a character: the keycode, the group it is typed in, and
// the modifier keys held while it is pressed (pressed in this order).
struct ChosenKey {
    KeyCode code = 0;
    int group = 0;
    std::vector<KeyCode> held;
};

// The keysym a window reads from `keycode` pressed with `mods` in `group`:
// the level its key type gives, capitalised where Lock is on and the type
// does not use it (as every toolkit's lookup does).
KeySym keysymRead(const XkbDescRec& map, KeyCode keycode, unsigned int mods, int group);

// The key that types `c` with the modifiers in force (locks, latches, keys
// held) and the fewest modifier keys of `modifiers` added: in the active
// group first, then in the map's other groups (in group order). None where
// no group has it.
std::optional<ChosenKey> findKey(const XkbDescRec& map, const KeyState& state,
                                 const std::vector<ModifierKey>& modifiers, char32_t c);

}  // namespace platform::x11
