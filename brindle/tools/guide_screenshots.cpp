// Takes the user guide's screenshots from the program itself: the main
// window, Setup > Scanner Setup, Tool > Export Config and Tool > Download
// Firmware > Download Program, each opened through its command as a user
// would, then grabbed from the display and written as a PNG with a colour
// table. Run it through scripts/screenshots, which gives it a virtual X
// display; without one the windows paint themselves instead.
//
// Usage: guide_screenshots OUTPUT-FOLDER
//
// The program starts as on a new machine: a private user profile and
// machine settings (removed at the end), the interface in English, the
// installation folder the build's program folder (its start-up picture),
// and COM1 naming no device, so no serial port is touched.

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <functional>

#include "app/application.h"
#include "pictures.h"
#include "res/ids.h"
#include "shell/main_frame.h"
#include "shell/shell.h"

namespace {

namespace cmd = brindle::res::cmd;

QString outputFolder;
int failures = 0;

void fail(const QString& why) {
    std::fprintf(stderr, "guide_screenshots: %s\n", qPrintable(why));
    ++failures;
}

// The window as the display shows it (the X server's pixels), or as it
// paints itself on a platform that cannot grab.
QImage shot(QWidget& window) {
    if (!QTest::qWaitForWindowExposed(&window))
        fail(window.objectName() + QStringLiteral(" was never shown"));
    QTest::qWait(300);  // workers started on opening finish, the last paint lands
    QImage image = window.screen()->grabWindow(window.winId()).toImage();
    if (image.isNull() || image.size() != window.size() * window.devicePixelRatio())
        image = window.grab().toImage();
    return image;
}

void save(const QImage& image, const QString& name) {
    const QString path = QDir(outputFolder).filePath(name);
    if (!fennick::withColourTable(image).save(path, "PNG", 9))
        fail(QStringLiteral("cannot write ") + path);
    else
        std::printf("%s %dx%d\n", qPrintable(path), image.width(), image.height());
}

// Runs `commandId`; the modal window it opens is grabbed into `name` and
// closed. Fails when no window, or another than one of class `expected`
// opens (a message box in its place, for one).
void modalShot(brindle::CMainFrame& frame, int commandId, const char* expected,
               const QString& name) {
    bool seen = false;
    QTimer timer;
    int tries = 0;
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            if (++tries > 400) {
                timer.stop();
                fail(name + QStringLiteral(": no window opened"));
            }
            return;
        }
        timer.stop();
        seen = true;
        if (!modal->inherits(expected))
            fail(name + QStringLiteral(": ") + modal->metaObject()->className() +
                 QStringLiteral(" opened instead of ") + expected);
        else
            save(shot(*modal), name);
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    });
    timer.start(10);
    // The command runs once its trigger has returned: the events go on
    // until the window it opens has been taken and closed, or none came.
    frame.executeCommand(commandId);
    while (timer.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!seen)
        fail(name + QStringLiteral(": the command opened nothing"));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: guide_screenshots OUTPUT-FOLDER\n");
        return 2;
    }
    qputenv("LC_ALL", "C.UTF-8");
    qputenv("LANGUAGE", "en");
    qputenv("FENNICK_PORTS", "COM1=/nonexistent/guide-screenshots");
    QApplication qapp(argc, argv);
    outputFolder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(outputFolder)) {
        std::fprintf(stderr, "guide_screenshots: cannot make %s\n", argv[1]);
        return 1;
    }

    QTemporaryDir profile;
    QTemporaryDir machine;
    if (!profile.isValid() || !machine.isValid()) {
        std::fprintf(stderr, "guide_screenshots: no temporary folder\n");
        return 1;
    }
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profile.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, machine.path());
    QSettings(QSettings::IniFormat, QSettings::SystemScope, "VELMORA", "Fennick V2.22")
        .setValue("MAINPATH", QStringLiteral(FENNICK_PROGRAM_FOLDER));

    brindle::CBrindleApp app;
    brindle::BrindleShell shell(app);
    if (!shell.InitInstance({})) {
        std::fprintf(stderr, "guide_screenshots: the program did not start\n");
        return 1;
    }
    brindle::CMainFrame& frame = *shell.frame();
    save(shot(frame), QStringLiteral("main-window.png"));
    modalShot(frame, cmd::kScannerSetup, "brindle::pages::SettingsSheet",
              QStringLiteral("settings-sheet.png"));
    modalShot(frame, cmd::kExportConfig, "brindle::CExportDlg", QStringLiteral("export.png"));
    modalShot(frame, cmd::kDownloadProgram, "brindle::CDownload",
              QStringLiteral("change-firmware.png"));
    return failures == 0 ? 0 : 1;
}
