// A virtual keyboard through uinput.
#include "platform/keyboard.h"

#include <fcntl.h>
#include <linux/input.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

constexpr auto kSettleTime = std::chrono::milliseconds(200);

// The keys of a US layout: the character each key gives plain and with Shift.
struct LayoutKey {
    char plain;
    char shifted;
    int code;
};

constexpr std::array<LayoutKey, 48> kUsLayout = {{
    {'1', '!', KEY_1},          {'2', '@', KEY_2},           {'3', '#', KEY_3},
    {'4', '$', KEY_4},          {'5', '%', KEY_5},           {'6', '^', KEY_6},
    {'7', '&', KEY_7},          {'8', '*', KEY_8},           {'9', '(', KEY_9},
    {'0', ')', KEY_0},          {'-', '_', KEY_MINUS},       {'=', '+', KEY_EQUAL},
    {'q', 'Q', KEY_Q},          {'w', 'W', KEY_W},           {'e', 'E', KEY_E},
    {'r', 'R', KEY_R},          {'t', 'T', KEY_T},           {'y', 'Y', KEY_Y},
    {'u', 'U', KEY_U},          {'i', 'I', KEY_I},           {'o', 'O', KEY_O},
    {'p', 'P', KEY_P},          {'[', '{', KEY_LEFTBRACE},   {']', '}', KEY_RIGHTBRACE},
    {'a', 'A', KEY_A},          {'s', 'S', KEY_S},           {'d', 'D', KEY_D},
    {'f', 'F', KEY_F},          {'g', 'G', KEY_G},           {'h', 'H', KEY_H},
    {'j', 'J', KEY_J},          {'k', 'K', KEY_K},           {'l', 'L', KEY_L},
    {';', ':', KEY_SEMICOLON},  {'\'', '"', KEY_APOSTROPHE}, {'`', '~', KEY_GRAVE},
    {'\\', '|', KEY_BACKSLASH}, {'z', 'Z', KEY_Z},           {'x', 'X', KEY_X},
    {'c', 'C', KEY_C},          {'v', 'V', KEY_V},           {'b', 'B', KEY_B},
    {'n', 'N', KEY_N},          {'m', 'M', KEY_M},           {',', '<', KEY_COMMA},
    {'.', '>', KEY_DOT},        {'/', '?', KEY_SLASH},       {' ', ' ', KEY_SPACE},
}};

class UinputKeySink final : public KeySink {
public:
    // `readable`: the device was opened for reading too, so the keyboard
    // lights the desktop sets on it can be read.
    UinputKeySink(int fd, bool readable, std::string device)
        : fd_(fd), readable_(readable), device_(std::move(device)) {}
    ~UinputKeySink() override {
        ioctl(fd_, UI_DEV_DESTROY);
        close(fd_);
    }
    UinputKeySink(const UinputKeySink&) = delete;
    UinputKeySink& operator=(const UinputKeySink&) = delete;

    bool typeCharacter(char32_t c, const MayGoOn&, std::string* refusal) override {
        if (!isTypeable(c))
            return false;
        std::lock_guard lock(mutex_);
        readLights();
        // The case of a letter follows Caps Lock as the desktop has it.
        const UinputKey key = uinputKeyFor(c, capsLock_);
        if (key.code == 0) {
            if (refusal)
                *refusal = "the virtual keyboard on " + device_ +
                           " has only the keys of a US layout, and none of them types it";
            return false;
        }
        bool ok = true;
        if (key.shift)
            ok = emit(KEY_LEFTSHIFT, 1);
        ok = ok && emit(key.code, 1);
        ok = emit(key.code, 0) && ok;
        if (key.shift)
            ok = emit(KEY_LEFTSHIFT, 0) && ok;
        return ok || refused(refusal);
    }

    bool typeEnter(const MayGoOn&, std::string* refusal) override {
        std::lock_guard lock(mutex_);
        const bool down = emit(KEY_ENTER, 1);
        return (emit(KEY_ENTER, 0) && down) || refused(refusal);
    }

private:
    // The lights the desktop set on the device since the last look: Caps
    // Lock's tells whether it is on.
    void readLights() {
        if (!readable_)
            return;
        input_event event{};
        while (read(fd_, &event, sizeof event) == static_cast<ssize_t>(sizeof event)) {
            if (event.type == EV_LED && event.code == LED_CAPSL)
                capsLock_ = event.value != 0;
        }
    }

    // False where the device took no whole event: it is gone, or full.
    bool emit(int code, int value) {
        input_event events[2] = {};
        events[0].type = EV_KEY;
        events[0].code = static_cast<__u16>(code);
        events[0].value = value;
        events[1].type = EV_SYN;
        events[1].code = SYN_REPORT;
        const ssize_t n = write(fd_, events, sizeof events);
        if (n == static_cast<ssize_t>(sizeof events))
            return true;
        writeError_ = n < 0 ? errno : EIO;
        return false;
    }

    // False, with why the device took no key.
    bool refused(std::string* refusal) const {
        if (refusal)
            *refusal = "the virtual keyboard on " + device_ +
                       " did not take the key: " + std::strerror(writeError_);
        return false;
    }

    std::mutex mutex_;
    int fd_;
    bool readable_;
    std::string device_;
    bool capsLock_ = false;
    int writeError_ = 0;  // of the last write the device did not take whole
};

}  // namespace

UinputKey uinputKeyFor(char32_t c, bool capsLock) {
    switch (c) {
        case U'\r':
        case U'\n':
            return {KEY_ENTER, false};
        case U'\t':
            return {KEY_TAB, false};
        case U'\b':
            return {KEY_BACKSPACE, false};
        case U'\x1B':
            return {KEY_ESC, false};
        default:
            break;
    }
    // Caps Lock turns the case of letters, as a US layout does: Shift
    // turns it back.
    const bool letter = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
    const bool turned = capsLock && letter;
    for (const auto& key : kUsLayout) {
        if (static_cast<char32_t>(key.plain) == c)
            return {key.code, turned};
        if (static_cast<char32_t>(key.shifted) == c)
            return {key.code, !turned};
    }
    return {};
}

std::unique_ptr<KeySink> makeUinputKeySink(const std::string& device, std::string* error,
                                           Clock& clock) {
    // Read and write, to read the keyboard lights; write only where reading
    // is not allowed.
    bool readable = true;
    int fd = open(device.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EPERM)) {
        readable = false;
        fd = open(device.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd < 0) {
        if (error) {
            switch (errno) {
                case ENOENT:
                    *error = device + " does not exist (the uinput module is not loaded)";
                    break;
                case EACCES:
                case EPERM:
                    *error = device + " is not writable by this user";
                    break;
                default:
                    *error = "cannot open " + device + ": " + std::strerror(errno);
                    break;
            }
        }
        return nullptr;
    }
    bool ok = ioctl(fd, UI_SET_EVBIT, EV_KEY) == 0 && ioctl(fd, UI_SET_EVBIT, EV_SYN) == 0;
    // The desktop sets its keyboard lights on every keyboard, this one too.
    ok = ok && ioctl(fd, UI_SET_EVBIT, EV_LED) == 0 && ioctl(fd, UI_SET_LEDBIT, LED_CAPSL) == 0;
    for (const int code : {KEY_LEFTSHIFT, KEY_ENTER, KEY_TAB, KEY_BACKSPACE, KEY_ESC}) {
        ok = ok && ioctl(fd, UI_SET_KEYBIT, code) == 0;
    }
    for (const auto& key : kUsLayout)
        ok = ok && ioctl(fd, UI_SET_KEYBIT, key.code) == 0;
    uinput_setup setup{};
    setup.id.bustype = BUS_VIRTUAL;
    setup.id.vendor = 0x0001;
    setup.id.product = 0x0001;
    std::strncpy(setup.name, "Fennick virtual keyboard", UINPUT_MAX_NAME_SIZE - 1);
    ok = ok && ioctl(fd, UI_DEV_SETUP, &setup) == 0 && ioctl(fd, UI_DEV_CREATE) == 0;
    if (!ok) {
        if (error)
            *error = "cannot set up a virtual keyboard on " + device + ": " + std::strerror(errno);
        close(fd);
        return nullptr;
    }
    // The desktop needs a moment to take up a new input device; keys sent
    // before that are lost.
    clock.sleep(kSettleTime);
    return std::make_unique<UinputKeySink>(fd, readable, device);
}

}  // namespace platform
