// Helper of the quit-signal test: a process that types a character no
// keyboard layout has (SNOWMAN) on the display DISPLAY, so that its keyboard
// borrows a keycode for it, then runs an event loop that only QuitOnSignals
// ends. It writes "ready" on its standard output once the loop runs, and
// exits 0 when the loop ended in order (the keyboard gives its keycodes back
// as it goes). Usage: quit_signals_child DISPLAY
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <string>

#include "platform/keyboard.h"
#include "quit_signals.h"

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    std::string why;
    const auto keys = platform::makeXTestKeySink(argv[1], &why);
    if (!keys || !keys->typeCharacter(U'\u2603', {}))
        return 3;
    QCoreApplication app(argc, argv);
    const pelloran::QuitOnSignals quit([] { QCoreApplication::quit(); });
    if (!quit.installed())
        return 4;
    QTimer::singleShot(0, &app, [] {
        static const char kReady[] = "ready\n";
        [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, kReady, sizeof kReady - 1);
    });
    return app.exec() == 0 ? 0 : 5;
}
