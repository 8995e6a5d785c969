#include "keyboard_x_keys.h"

#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <bit>

namespace platform::x11 {

namespace {

// The key symbol of each control character a sink types.
KeySym controlKeysym(char32_t c) {
    switch (c) {
        case U'\r':
        case U'\n':
            return XK_Return;
        case U'\t':
            return XK_Tab;
        case U'\b':
            return XK_BackSpace;
        case U'\x1B':
            return XK_Escape;
        default:
            return NoSymbol;
    }
}

bool isKeypad(KeySym keysym) {
    return keysym >= XK_KP_Space && keysym <= XK_KP_Equal;
}

// Whether the XInput device has the "XTEST Device" property set.
bool isXTestDevice(Display* display, int device, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    const bool set = XIGetProperty(display, device, property, 0, 1, False, AnyPropertyType, &type,
                                   &format, &count, &left, &data) == Success &&
                     data && count == 1 && format == 8 && data[0] != 0;
    if (data)
        XFree(data);
    return set;
}

}  // namespace

char32_t characterOfKeysym(KeySym keysym) {
    if (keysym == NoSymbol || keysym > 0xFFFFFFFF)
        return 0;
    return xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(keysym));
}

bool keysymTypes(KeySym keysym, char32_t c) {
    if (keysym == NoSymbol)
        return false;
    if (const KeySym control = controlKeysym(c))
        return keysym == control;
    if (isKeypad(keysym))
        return false;
    const char32_t read = characterOfKeysym(keysym);
    return read != 0 && read == c;
}

KeySym keysymToLend(char32_t c) {
    if (const KeySym control = controlKeysym(c))
        return control;
    const KeySym keysym = xkb_utf32_to_keysym(c);
    // A character libxkbcommon gives no symbol (none is known to it) still
    // has its Unicode one.
    if (keysym == NoSymbol || !keysymTypes(keysym, c))
        return 0x01000000 | c;
    return keysym;
}

std::optional<int> xtestKeyboard(Display* display) {
    int opcode = 0;
    int event = 0;
    int error = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error))
        return std::nullopt;
    int major = 2;
    int minor = 0;
    if (XIQueryVersion(display, &major, &minor) != Success || major < 2)
        return std::nullopt;
    const Atom property = XInternAtom(display, "XTEST Device", True);
    if (property == None)
        return std::nullopt;
    // XTest presses keys on the XTEST keyboard of the master keyboard that
    // is paired with the connection's pointer (its client pointer, or the
    // first master pointer where it has none yet).
    int pointer = 0;
    if (!XIGetClientPointer(display, None, &pointer))
        pointer = 0;
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
    if (!devices)
        return std::nullopt;
    int master = -1;
    for (int i = 0; i < count && master < 0; ++i) {
        if (devices[i].use == XIMasterPointer && (pointer == 0 || devices[i].deviceid == pointer))
            master = devices[i].attachment;
    }
    std::optional<int> found;
    for (int i = 0; i < count && !found; ++i) {
        if (devices[i].use == XISlaveKeyboard && devices[i].attachment == master &&
            isXTestDevice(display, devices[i].deviceid, property))
            found = devices[i].deviceid;
    }
    XIFreeDeviceInfo(devices);
    return found;
}

std::vector<ModifierKey> modifierKeys(const XkbDescRec& map) {
    std::vector<ModifierKey> keys;
    if (!map.map || !map.map->modmap)
        return keys;
    for (const KeySym modifier : {XK_Shift_L, XK_ISO_Level3_Shift, XK_ISO_Level5_Shift}) {
        for (int kc = map.min_key_code; kc <= map.max_key_code; ++kc) {
            const auto code = static_cast<KeyCode>(kc);
            KeySym first = XkbKeyNumGroups(&map, code) > 0 ? XkbKeySymEntry(&map, code, 0, 0) : 0;
            // Either Shift key does.
            if (first == XK_Shift_R)
                first = XK_Shift_L;
            if (first == modifier && map.map->modmap[kc] != 0) {
                keys.push_back({code, map.map->modmap[kc]});
                break;
            }
        }
    }
    return keys;
}

KeySym keysymRead(const XkbDescRec& map, KeyCode keycode, unsigned int mods, int group) {
    unsigned int consumed = 0;
    KeySym keysym = NoSymbol;
    // Xlib takes the map as writable, and only reads it.
    auto* desc = const_cast<XkbDescPtr>(&map);
    if (!XkbTranslateKeyCode(desc, keycode, XkbBuildCoreState(mods, group), &consumed, &keysym))
        return NoSymbol;
    if (mods & LockMask & ~consumed) {
        KeySym lower = NoSymbol;
        KeySym upper = NoSymbol;
        XConvertCase(keysym, &lower, &upper);
        keysym = upper;
    }
    return keysym;
}

std::optional<ChosenKey> findKey(const XkbDescRec& map, const KeyState& state,
                                 const std::vector<ModifierKey>& modifiers, char32_t c) {
    int groups = 1;
    for (int kc = map.min_key_code; kc <= map.max_key_code; ++kc)
        groups = std::max<int>(groups, XkbKeyNumGroups(&map, static_cast<KeyCode>(kc)));
    std::vector<int> order{state.group};
    for (int g = 0; g < groups; ++g) {
        if (g != state.group)
            order.push_back(g);
    }
    // The sets of modifier keys to hold, fewest first; a set that adds no
    // modifier to those in force (Shift while Shift Lock is on) is left out.
    const unsigned int sets = 1u << std::min<std::size_t>(modifiers.size(), 8);
    std::vector<unsigned int> subsets;
    for (unsigned int s = 0; s < sets; ++s)
        subsets.push_back(s);
    std::stable_sort(subsets.begin(), subsets.end(), [](unsigned int a, unsigned int b) {
        return std::popcount(a) < std::popcount(b);
    });
    for (const int group : order) {
        for (const unsigned int subset : subsets) {
            unsigned int added = 0;
            std::vector<KeyCode> held;
            for (std::size_t i = 0; i < modifiers.size() && i < 8; ++i) {
                if (subset & (1u << i)) {
                    added |= modifiers[i].mods;
                    held.push_back(modifiers[i].code);
                }
            }
            if (subset != 0 && (added & ~state.mods) == 0)
                continue;
            for (int kc = map.min_key_code; kc <= map.max_key_code; ++kc) {
                const auto code = static_cast<KeyCode>(kc);
                if (XkbKeyNumGroups(&map, code) == 0)
                    continue;
                if (keysymTypes(keysymRead(map, code, state.mods | added, group), c))
                    return ChosenKey{code, group, held};
            }
        }
    }
    return std::nullopt;
}

}  // namespace platform::x11
