// Pelloran: types what serial scanners read into the focused window.
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <csignal>
#include <cstdio>
#include <string>

#include "about_dialog.h"
#include "command_line.h"
#include "desktop_windows.h"
#include "main_dialog.h"
#include "platform/keyboard.h"
#include "platform/ports.h"
#include "platform/serial.h"
#include "profile.h"
#include "quit_signals.h"
#include "wedge.h"

int main(int argc, char** argv) {
    // A write to an X display that went away (an XWayland that ended, the
    // typing connection lost) would end the program with SIGPIPE before
    // Xlib could see the error; ignored, the write fails and the keyboard
    // tells the connection lost, as it does every other X failure.
    std::signal(SIGPIPE, SIG_IGN);
    // Answered before the application object exists, so without a display.
    const std::string version = std::string("pelloran (Fennick) ") + pelloran::kVersion;
    const platform::ProgramUsage usage{
        "pelloran",
        "pelloran [OPTION]...",
        "Types what serial barcode scanners read into the focused window. It waits in\n"
        "the notification area; its window chooses the ports and their line settings.\n"
        "Qt's own options (-platform, -display, -style, ...) are taken as Qt documents\n"
        "them.\n",
        version,
        {}};
    fennick::ProgramCommandLine line(argc, argv, usage, 0);
    if (const auto code = line.answer())
        return *code;
    const auto application = fennick::startApplication<QApplication>(line);
    if (!application)
        return 1;
    QApplication& app = *application;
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
        QMessageBox::warning(nullptr, QStringLiteral("Pelloran"),
                             pelloran::keepingPathsWhole(text));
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
