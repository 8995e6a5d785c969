// XTest keystroke injection.
#include "platform/keyboard.h"

#include "keyboard_x_errors.h"
#include "keyboard_x_keys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

namespace {

// Longest sleep of a key that waits for a spare keycode before it asks again
// whether its caller may go on.
constexpr auto kWaitStep = std::chrono::milliseconds(5);

// Holds the X server for this connection alone while it lives: the layout
// and the keyboard's state cannot change between the moment a key is chosen
// from them and the moment the key is pressed.
class ServerGrab {
public:
    ServerGrab(Display* display, const x11::WatchedConnection& watch)
        : display_(display), watch_(watch) {
        XGrabServer(display_);
    }
    ~ServerGrab() { release(); }
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

    // Lets the server go; the round trip returns once it has handled every
    // request before it (a key pressed has been delivered). A server whose
    // connection was lost holds nothing any more.
    void release() {
        if (!display_)
            return;
        if (!watch_.lost()) {
            XUngrabServer(display_);
            XSync(display_, False);
        }
        display_ = nullptr;
    }

private:
    Display* display_;
    const x11::WatchedConnection& watch_;
};

using Key = x11::ChosenKey;

// A spare keycode lent to a keysym: the symbols it was given, and when its
// last press was delivered.
struct Loan {
    KeySym keysym = NoSymbol;
    std::vector<KeySym> symbols;
    Clock::TimePoint lastPress{};
};

// An open connection to an X display, watched from its first request on.
struct Connection {
    Display* display = nullptr;
    std::unique_ptr<x11::WatchedConnection> watch;
};

// Lost connections: never closed, nor used again (Xlib may keep them
// locked), and kept here, where they stay reachable, for as long as the
// program runs.
std::mutex& lostConnectionsMutex() {
    static auto* const mutex = new std::mutex;
    return *mutex;
}
std::vector<Connection>& lostConnections() {
    static auto* const connections = new std::vector<Connection>;
    return *connections;
}

// Closes the connection, or, where it was lost, leaves it alone for good.
void closeConnection(Connection connection) {
    if (!connection.display)
        return;
    if (connection.watch->lost()) {
        const std::lock_guard lock(lostConnectionsMutex());
        lostConnections().push_back(std::move(connection));
        return;
    }
    XCloseDisplay(connection.display);
}

// Opens the display `name` (null: $DISPLAY) for keys: none, with the reason,
// where it does not answer or has no XTest or XKEYBOARD extension.
std::optional<Connection> openConnection(const char* name, std::string* error) {
    Display* display = XOpenDisplay(name);
    if (!display) {
        if (error)
            *error = std::string("cannot open X display ") + (name ? name : "");
        return std::nullopt;
    }
    // Watched from the first request on: no error of this connection, and
    // no loss of it, ends the program.
    Connection connection{display, std::make_unique<x11::WatchedConnection>(display)};
    const auto fail = [&](const char* why) -> std::optional<Connection> {
        closeConnection(std::move(connection));
        if (error)
            *error = why;
        return std::nullopt;
    };
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (connection.watch->lost() ||
        !XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor))
        return fail("the X display has no XTest extension");
    // The keys are chosen by the keyboard extension's map and state, which
    // hold the layout, its groups and the locks.
    int opcode = 0;
    major = XkbMajorVersion;
    minor = XkbMinorVersion;
    if (connection.watch->lost() ||
        !XkbQueryExtension(display, &opcode, &eventBase, &errorBase, &major, &minor))
        return fail("the X display has no XKEYBOARD extension");
    return connection;
}

class XTestKeySink final : public KeySink {
public:
    // `display` is watched by `watch` (which outlives it) from its opening.
    XTestKeySink(Display* display, std::unique_ptr<x11::WatchedConnection> watch, std::string name,
                 Clock& clock, Clock::Duration grace)
        : display_(display),
          watch_(std::move(watch)),
          name_(std::move(name)),
          clock_(clock),
          grace_(grace) {}

    // False, with the reason, where the server refuses what the sink needs
    // of it before the first key.
    bool start(std::string* error) {
        if (chooseKeyboard())
            return true;
        const std::uint64_t before = watch_->errors();
        selectMapChanges();
        XSync(display_, False);
        if (watch_->lost() || watch_->errors() != before) {
            if (error)
                *error = "the X display " + name_ + " refused to tell of keymap changes: " +
                         (watch_->lost() ? "the connection was lost" : watch_->lastError());
            return false;
        }
        return true;
    }

    ~XTestKeySink() override {
        {
            std::lock_guard lock(mutex_);
            // Over a connection that is gone there is nothing to give back:
            // the server dropped it with the connection, or went away.
            if (!watch_->lost()) {
                // A window may read the last presses of the spare keycodes
                // late: they keep their characters until it has had the time.
                Clock::TimePoint last{};
                for (const auto& [keycode, loan] : loans_)
                    last = std::max(last, loan.lastPress);
                if (!loans_.empty() && clock_.now() < last + grace_)
                    clock_.sleep(last + grace_ - clock_.now());
                // Give the spare keycodes back as they were, without
                // symbols: those that still hold what they were lent (a
                // layout loaded since has taken the others back). What the
                // server refuses of it is caught, and left as it is.
                ServerGrab grab(display_, *watch_);
                if (loadKeyboard()) {
                    KeySym none[2] = {NoSymbol, NoSymbol};
                    for (const auto& [keycode, loan] : loans_)
                        XChangeKeyboardMapping(display_, keycode, 2, none, 1);
                }
            }
        }
        if (keyboard_)
            XkbFreeKeyboard(keyboard_, 0, True);
        // Not closed where it was lost: that call could wait for ever.
        closeConnection({display_, std::move(watch_)});
    }

    XTestKeySink(const XTestKeySink&) = delete;
    XTestKeySink& operator=(const XTestKeySink&) = delete;

    bool typeCharacter(char32_t c, const MayGoOn& mayGoOn, std::string* refusal) override {
        if (!isTypeable(c))
            return false;
        return typeKey(c, mayGoOn, refusal);
    }

    bool typeEnter(const MayGoOn& mayGoOn, std::string* refusal) override {
        return typeKey(U'\r', mayGoOn, refusal);
    }

    // Without the lock, which a key waiting for a spare keycode holds.
    std::uint64_t scansToNoWindow() const override { return lostScans_; }

    RoadState roadState() const override {
        const std::lock_guard lock(roadMutex_);
        RoadState road = road_;
        road.road = "the X display " + name_;
        return road;
    }

private:
    // False, with `why` as the refusal.
    static bool refused(std::string* refusal, std::string why) {
        if (refusal)
            *refusal = std::move(why);
        return false;
    }

    std::string lostText() const {
        return "the connection to the X display " + name_ + " was lost";
    }

    // What the server refused last (`what`), in words; the connection's
    // loss where it broke.
    std::string refusedText(const std::string& what) const {
        if (watch_->lost())
            return lostText();
        return "the X server refused " + what + ": " + watch_->lastError();
    }

    // Types the character `c` ('\r': Return).
    bool typeKey(char32_t c, const MayGoOn& mayGoOn, std::string* refusal) {
        std::lock_guard lock(mutex_);
        if (!connectionUp())
            return refusedWhileLost(c == U'\r' || c == U'\n', refusal);

        for (;;) {
            if (watch_->lost())
                return refusedWhileLost(c == U'\r' || c == U'\n', refusal);
            ServerGrab grab(display_, *watch_);
            // The layout, its group or the locks may have changed since the
            // last key: the key is looked up in what holds now.
            const std::uint64_t before = watch_->errors();
            if (!loadKeyboard()) {
                grab.release();
                return refused(refusal, watch_->lost() || watch_->errors() != before
                                            ? refusedText("to give the keyboard's map")
                                            : "the X server gave no keyboard map");
            }
            std::optional<Key> key = findKey(c);
            if (!key) {
                const auto wait = borrowWait();
                if (wait) {
                    // Every spare keycode was pressed too recently: wait,
                    // without holding the server, while the caller may go
                    // on, and look again.
                    grab.release();
                    if (!sleepWhile(clock_, *wait, mayGoOn, kWaitStep))
                        return false;
                    continue;
                }
                key = borrowKeycode(c, refusal);
                if (!key)
                    return false;
            }
            const bool reaches = focusedWindow();
            if (watch_->lost())
                return refusedWhileLost(c == U'\r' || c == U'\n', refusal);
            const std::uint64_t beforePress = watch_->errors();
            press(*key);
            grab.release();
            // The round trip of the release has brought any error of the
            // press.
            if (watch_->lost() || watch_->errors() != beforePress)
                return refused(refusal, refusedText("the key press"));
            notePress(*key, reaches, c == U'\r' || c == U'\n');
            return true;
        }
    }

    // The keyboard whose map the keys are looked up in: the one XTest
    // presses its keys on, whose map a window reads them through (the server
    // gives the core keyboard the map of the device that sent the last key:
    // under XWayland the compositor's keyboard and the XTEST keyboard have
    // maps of their own). True once its map changes are selected; false
    // where the server has no such device or refuses it, and the core
    // keyboard's map is read instead (as where both are the same).
    bool chooseKeyboard() {
        const std::uint64_t before = watch_->errors();
        const std::optional<int> device = x11::xtestKeyboard(display_);
        if (device) {
            device_ = *device;
            selectMapChanges();
        }
        XSync(display_, False);
        if (device && !watch_->lost() && watch_->errors() == before)
            return true;
        device_ = XkbUseCoreKbd;
        return false;
    }

    // Asks to be told of every change of the keyboard's map (a layout
    // loaded, a keycode remapped, a new keyboard), so that it is read again
    // then.
    void selectMapChanges() {
        const unsigned int changes = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
        XkbSelectEvents(display_, static_cast<unsigned int>(device_), changes, changes);
    }

    // Reads the keyboard's state, and its map again when it has changed
    // (`lent`: a keycode just lent, whose symbols are read from it). The
    // state is the core keyboard's: the one a window reads each key with
    // (its locks, latches and group, whichever device changed them).
    bool loadKeyboard(KeyCode lent = 0) {
        // A round trip: every notice of a change the server made before it
        // has come by its end.
        if (XkbGetState(display_, XkbUseCoreKbd, &state_) != Success)
            return false;
        bool changed = keyboard_ == nullptr;
        // The connection takes no other events than those notices (and the
        // core keymap notice, which no client can refuse, and which comes
        // also when the core keyboard takes another device's map).
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            changed = true;
        }
        if (changed && !watch_->lost())
            loadMap(lent);
        return keyboard_ != nullptr && !watch_->lost();
    }

    // Reads the keyboard's map. Keycodes lent earlier that no longer hold
    // what they were lent (a new layout was loaded over them) are no longer
    // ours: they are forgotten, never reused or cleared.
    void loadMap(KeyCode lent) {
        if (keyboard_)
            XkbFreeKeyboard(keyboard_, 0, True);
        const unsigned int parts = XkbKeyTypesMask | XkbKeySymsMask | XkbModifierMapMask;
        keyboard_ = XkbGetMap(display_, parts, static_cast<unsigned int>(device_));
        if (!keyboard_ && device_ != XkbUseCoreKbd && !watch_->lost()) {
            // The server no longer gives the device's map (it went away):
            // the core keyboard's, from now on.
            device_ = XkbUseCoreKbd;
            selectMapChanges();
            keyboard_ = XkbGetMap(display_, parts, XkbUseCoreKbd);
        }
        if (!keyboard_)
            return;
        if (const auto loan = loans_.find(lent); loan != loans_.end()) {
            // The server keeps the symbols it was given in its own form.
            const KeySym* syms = XkbKeySymsPtr(keyboard_, lent);
            loan->second.symbols.assign(syms, syms + XkbKeyNumSyms(keyboard_, lent));
        }
        for (auto it = loans_.begin(); it != loans_.end();) {
            if (holds(it->first, it->second.symbols)) {
                ++it;
            } else {
                recent_.remove(it->first);
                it = loans_.erase(it);
            }
        }
        modifiers_ = x11::modifierKeys(*keyboard_);
    }

    // Whether the keycode's symbols are exactly `symbols`.
    bool holds(KeyCode keycode, const std::vector<KeySym>& symbols) const {
        const int count = XkbKeyNumSyms(keyboard_, keycode);
        const KeySym* syms = XkbKeySymsPtr(keyboard_, keycode);
        return count == static_cast<int>(symbols.size()) &&
               std::equal(syms, syms + count, symbols.begin());
    }

    // A key that types `c` with the modifiers in force (locks, latches,
    // keys held), the fewest modifier keys added (Shift, AltGr): in the
    // active group first, then in the layout's other groups. None where no
    // group has it.
    std::optional<Key> findKey(char32_t c) const {
        const x11::KeyState state{state_.mods, state_.group};
        return x11::findKey(*keyboard_, state, modifiers_, c);
    }

    // How long to wait before a spare keycode may be lent again: none where
    // one is free or its last press is past the grace time.
    std::optional<Clock::Duration> borrowWait() const {
        for (int kc = keyboard_->min_key_code; kc <= keyboard_->max_key_code; ++kc) {
            if (XkbKeyNumGroups(keyboard_, kc) == 0)
                return std::nullopt;
        }
        if (recent_.empty())
            return std::nullopt;
        const auto freeAt = loans_.at(recent_.front()).lastPress + grace_;
        const auto now = clock_.now();
        if (now >= freeAt)
            return std::nullopt;
        return freeAt - now;
    }

    // Maps a spare keycode (one without symbols, else the one least recently
    // pressed) to the character's keysym and reads the map back; the key
    // that then types it, or none, with the reason, when the keymap has no
    // spare keycode or the server refuses the change.
    std::optional<Key> borrowKeycode(char32_t c, std::string* refusal) {
        const KeySym keysym = x11::keysymToLend(c);
        KeyCode keycode = 0;
        for (int kc = keyboard_->min_key_code; keycode == 0 && kc <= keyboard_->max_key_code;
             ++kc) {
            if (XkbKeyNumGroups(keyboard_, kc) == 0)
                keycode = static_cast<KeyCode>(kc);
        }
        if (keycode == 0 && !recent_.empty())
            keycode = recent_.front();
        if (keycode == 0) {
            refused(refusal,
                    "no key of the keyboard's layout types it, and the keymap has no spare "
                    "keycode to lend it");
            return std::nullopt;
        }
        // The keysym on both levels of the alphabetic key type, which takes
        // Shift and Lock: a window reads the keysym however Shift, Caps Lock
        // or Shift Lock stand, whatever case its own rules give the
        // character. (A key type that leaves Lock to the window lets it
        // capitalise the keysym, also where the server knows no capital.)
        int types[XkbNumKbdGroups] = {XkbAlphabeticIndex};
        XkbMapChangesRec changes{};
        // The map is changed here first, then on the server: where the
        // server does not take it, it is read again as the server has it.
        const auto notLent = [&](const std::string& why) -> std::optional<Key> {
            if (!watch_->lost())
                loadMap(0);
            refused(refusal, why);
            return std::nullopt;
        };
        if (XkbChangeTypesOfKey(keyboard_, keycode, 1, XkbGroup1Mask, types, &changes) != Success)
            return notLent("Xlib could not give a spare keycode the key type it needs");
        KeySym* symbols = XkbResizeKeySyms(keyboard_, keycode, 2);
        if (!symbols)
            return notLent("Xlib could not give a spare keycode room for it");
        symbols[0] = keysym;
        symbols[1] = keysym;
        changes.changed |= XkbKeySymsMask;
        changes.first_key_sym = keycode;
        changes.num_key_syms = 1;
        // The server may refuse the change (XWayland refuses some): its
        // error comes by the round trip, and the keycode stays as it was.
        // Lent on the core keyboard, which the server passes on to every
        // keyboard of it: the XTEST keyboard, and the core keyboard whichever
        // device's map it has taken.
        const std::uint64_t before = watch_->errors();
        keyboard_->device_spec = XkbUseCoreKbd;
        XkbChangeMap(display_, keyboard_, &changes);
        XSync(display_, False);
        if (watch_->lost() || watch_->errors() != before)
            return notLent(refusedText("to lend it a spare keycode"));
        recent_.remove(keycode);
        recent_.push_back(keycode);
        loans_[keycode] = Loan{keysym, {}, {}};
        if (!loadKeyboard(keycode))
            return std::nullopt;
        return findKey(c);
    }

    // Whether a window has the keyboard focus, so that a key reaches one.
    // Where none has (XWayland while a native Wayland window has it), the
    // server drops the key.
    bool focusedWindow() const {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        return focus != None;
    }

    // Presses the key with its modifier keys held, in its group: the
    // modifiers and the group are as they were once it is up.
    void press(const Key& key) {
        for (const KeyCode held : key.held)
            XTestFakeKeyEvent(display_, held, True, CurrentTime);
        // A key of another group is pressed with that group latched: the
        // latch ends with the key, the user's group lock stays.
        if (key.group != state_.group)
            XkbLatchGroup(display_, XkbUseCoreKbd,
                          static_cast<unsigned int>(static_cast<short>(state_.latched_group) +
                                                    key.group - state_.group));
        XTestFakeKeyEvent(display_, key.code, True, CurrentTime);
        XTestFakeKeyEvent(display_, key.code, False, CurrentTime);
        for (auto held = key.held.rbegin(); held != key.held.rend(); ++held)
            XTestFakeKeyEvent(display_, *held, False, CurrentTime);
    }

    // After the server delivered a key: a spare keycode's press time, and
    // the count of scans that reached no window.
    void notePress(const Key& key, bool reached, bool endsLine) {
        const auto now = clock_.now();
        if (const auto loan = loans_.find(key.code); loan != loans_.end()) {
            loan->second.lastPress = now;
            recent_.remove(key.code);
            recent_.push_back(key.code);
        }
        if (reached) {
            inLostScan_ = false;
            return;
        }
        if (!inLostScan_ || now - lastLostKey_ >= kScanGap)
            ++lostScans_;
        inLostScan_ = !endsLine;
        lastLostKey_ = now;
    }

    std::mutex mutex_;
    Display* display_;
    std::unique_ptr<x11::WatchedConnection> watch_;  // destroyed after the display is closed
    std::string name_;                               // the display's name, for the user
    Clock& clock_;
    Clock::Duration grace_;
    XkbDescPtr keyboard_ = nullptr;            // the map as last read
    XkbStateRec state_{};                      // the keyboard's state as last read
    int device_ = XkbUseCoreKbd;               // the keyboard whose map is read
    std::vector<x11::ModifierKey> modifiers_;  // Shift, AltGr, level 5
    std::map<KeyCode, Loan> loans_;            // spare keycodes lent now
    std::list<KeyCode> recent_;                // lent keycodes, least recently pressed first
    std::atomic<std::uint64_t> lostScans_{0};
    bool inLostScan_ = false;
    Clock::TimePoint lastLostKey_{};

    // A lost connection: once the sink has found it lost, it never touches it
    // again, and at most once every kReopenGap, as keys come, it opens the
    // display anew in its place. Under the lock.

    // Whether the connection can be used: it was not lost, or the display
    // has just been opened anew.
    bool connectionUp() {
        if (!lossNoted_ && !watch_->lost())
            return true;
        noteLoss();
        const auto now = clock_.now();
        if (now < nextReopen_)
            return false;
        nextReopen_ = now + kReopenGap;
        return reopen();
    }

    // Once per loss: nothing learnt over the lost connection is used again
    // (its map, its lent keycodes, which the server dropped with it), and
    // the loss is counted.
    void noteLoss() {
        if (lossNoted_)
            return;
        lossNoted_ = true;
        nextReopen_ = clock_.now() + kReopenGap;
        if (keyboard_)
            XkbFreeKeyboard(keyboard_, 0, True);
        keyboard_ = nullptr;
        loans_.clear();
        recent_.clear();
        const std::lock_guard lock(roadMutex_);
        ++road_.losses;
        road_.lost = lostText();
    }

    // Opens the display again: true once it answers and takes what the keys
    // need of it. The lost connection is left as it is, for good; a new one
    // that does not take what the keys need is tried again later.
    bool reopen() {
        std::optional<Connection> fresh = openConnection(name_.c_str(), nullptr);
        if (!fresh)
            return false;
        closeConnection({display_, std::move(watch_)});
        display_ = fresh->display;
        watch_ = std::move(fresh->watch);
        if (!start(nullptr))
            return false;
        lossNoted_ = false;
        inLostRoadScan_ = false;
        const std::lock_guard lock(roadMutex_);
        ++road_.returns;
        return true;
    }

    // False, with the loss as the refusal; the key is counted, and so is
    // the scan it begins: scans of such keys are counted as
    // scansToNoWindow() counts its own.
    bool refusedWhileLost(bool endsLine, std::string* refusal) {
        noteLoss();
        const auto now = clock_.now();
        if (!inLostRoadScan_ || now - lastLostRoadKey_ >= kScanGap) {
            const std::lock_guard lock(roadMutex_);
            ++road_.scansLost;
        }
        inLostRoadScan_ = !endsLine;
        lastLostRoadKey_ = now;
        return refused(refusal, lostText());
    }

    bool lossNoted_ = false;
    Clock::TimePoint nextReopen_{};  // no attempt to open the display before it
    bool inLostRoadScan_ = false;
    Clock::TimePoint lastLostRoadKey_{};
    mutable std::mutex roadMutex_;  // never held while a key waits
    RoadState road_;
};

}  // namespace

std::unique_ptr<KeySink> makeXTestKeySink(const char* displayName, std::string* error, Clock& clock,
                                          Clock::Duration grace) {
    std::optional<Connection> connection = openConnection(displayName, error);
    if (!connection)
        return nullptr;
    auto sink = std::make_unique<XTestKeySink>(connection->display, std::move(connection->watch),
                                               DisplayString(connection->display), clock, grace);
    if (!sink->start(error))
        return nullptr;
    return sink;
}

}  // namespace platform
