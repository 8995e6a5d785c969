// Pelloran: types what serial scanners read into the focused window.
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <cstdio>

#include "command_line.h"
#include "desktop_windows.h"
#include "main_dialog.h"
#include "platform/keyboard.h"
#include "platform/ports.h"
#include "platform/serial.h"
#include "profile.h"
#include "quit_signals.h"
#include "wedge.h"

namespace {

constexpr char kUsage[] =
    "Usage: pelloran\n"
    "Types what serial barcode scanners read into the focused window. It waits in the\n"
    "notification area; its window chooses the ports and their line settings.\n"
    "\n"
    "  --help  print this help and exit\n";

}  // namespace

int main(int argc, char** argv) {
    // Answered before the application object exists, so without a display.
    if (!fennick::findTextOption(argc, argv, {fennick::kHelpOption}).empty()) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    QApplication app(argc, argv);  // takes out the arguments meant for Qt
    // The program takes no other arguments: one left is a mistake, said
    // rather than ignored.
    if (argc > 1) {
        std::fprintf(stderr, "pelloran: unknown argument: %s\nTry 'pelloran --help'.\n", argv[1]);
        return 2;
    }
    QApplication::setOrganizationName(QStringLiteral("OSTRAVEN SOFTWARE"));
    QApplication::setApplicationName(QStringLiteral("pelloran"));
    // Hidden in the tray is still running: the program ends with its dialog.
    QApplication::setQuitOnLastWindowClosed(false);
    // Every window, the message boxes below included, shows the program's
    // icon and is as wide as its title; every dialog takes Enter alike.
    fennick::setUpDesktopWindows(pelloran::programIcon());

    // The road the keys take, chosen by the session.
    platform::KeySinkChoice keyRoad = platform::chooseKeySink(platform::Session::fromEnvironment());
    if (!keyRoad.sink) {
        std::fprintf(stderr, "pelloran: %s\n", keyRoad.error.c_str());
        pelloran::showNoKeyRoad(QString::fromStdString(keyRoad.error));
        return 1;
    }
    platform::KeySink* keys = keyRoad.sink.get();

    const platform::PortResolver resolver;
    platform::reportPortProblems(resolver, "pelloran", stderr);
    pelloran::Wedge wedge(
        *keys, platform::steadyClock(),
        [](const std::string& path, const std::optional<platform::SerialSettings>& settings,
           platform::SerialAccess access) {
            return platform::openSerialPort(path, settings, access);
        },
        [&resolver](int portNumber) { return resolver.path(portNumber - 1); });

    std::optional<fennick::SettingsProblem> profileProblem;
    const auto settings = pelloran::openProfile(&profileProblem);
    if (profileProblem) {
        const QString text = QString::fromStdString(profileProblem->text)
                                 .arg(QFile::decodeName(profileProblem->file.c_str()));
        std::fprintf(stderr, "pelloran: %s\n", text.toLocal8Bit().constData());
        QMessageBox::warning(nullptr, QStringLiteral("Pelloran"), text);
    }
    pelloran::MainDialog dialog(wedge, *settings, resolver.list());
    dialog.setPortAdder([&resolver](std::string_view path, std::string* error, std::string* note) {
        return resolver.addPath(path, error, note);
    });
    dialog.setPortProblems(resolver.problemTexts());
    dialog.watchTyping(*keys, QString::fromStdString(keyRoad.notice));
    QObject::connect(&dialog, &QDialog::finished, &app, &QApplication::quit);
    // SIGTERM and SIGINT close the program as the title bar's close does, so
    // the ports are closed and the borrowed keycodes given back.
    const pelloran::QuitOnSignals quitOnSignals([&dialog] {
        dialog.close();
        QApplication::quit();
    });
    dialog.show();
    return app.exec();
}
