#pragma once
// What the program-shell tests share: a private installation folder, machine
// settings and user profile, a started shell with recorded message boxes,
// and a way to answer a modal dialog from inside its event loop.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include <vector>
#include "platform/clock.h"

#include "app/application.h"
#include "app/interaction.h"
#include "shell/main_frame.h"
#include "shell/shell.h"

// gtest prints QStrings as text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace brindle::testing {

// Real time for runs against a simulator on a pseudo-terminal in this
// process. The program's waits are fixed times after which it reads once;
// a loaded machine that stalls the process between a command and its answer
// lets such a wait run out before the simulator's thread has even read the
// command, and the program finds no answer. So each wait lasts its own time
// and then until the simulator followed has settled (read what the program
// wrote and sent what it answers: PtyRunner::settled), at most kSettleLimit
// longer, so that a scanner that does not answer still shows as one. What
// the program does after each wait is unchanged.
//
// On virtual time (useVirtualTime) a wait does not pass in real time: the
// clock moves on by the whole wait at once, and the wait lasts only until
// the simulator has settled. For roads whose fixed waits (a cradle's many
// seconds) only give a device time to answer, which a settled simulator
// has done.
class SettlingClock final : public platform::Clock {
public:
    static constexpr auto kSettleLimit = std::chrono::seconds(10);

    void useVirtualTime() { virtualTime_ = true; }

    TimePoint now() const override { return platform::steadyClock().now() + Duration(skipped_); }
    void sleep(Duration d) override {
        if (virtualTime_)
            skipped_ += d.count();
        else
            platform::steadyClock().sleep(d);
        std::function<bool()> settled;
        {
            std::lock_guard lock(mutex_);
            settled = settled_;
        }
        if (!settled)
            return;
        const auto giveUp = now() + kSettleLimit;
        while (!settled() && now() < giveUp)
            platform::steadyClock().sleep(std::chrono::milliseconds(1));
    }

    // The simulator the waits follow from now on (PtyRunner::settled); it
    // must outlive every wait of the program that follows.
    void follow(std::function<bool()> settled) {
        std::lock_guard lock(mutex_);
        settled_ = std::move(settled);
    }

private:
    std::mutex mutex_;
    std::function<bool()> settled_;
    std::atomic<bool> virtualTime_{false};
    std::atomic<Duration::rep> skipped_{0};  // the waits virtual time has skipped
};

// Runs `act` on the first modal dialog of type D that opens, from inside
// its event loop. Gives up (and fails) when none opens within 30 seconds:
// a deadline rather than a count of timer rounds, so that a loaded machine
// whose dialog opens late is not taken for one that never opens (the dialog
// would then wait for an answer that never comes).
template <class D>
void whenModal(std::function<void(D*)> act) {
    auto* timer = new QTimer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    QObject::connect(timer, &QTimer::timeout, [timer, deadline, act] {
        if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        } else if (std::chrono::steady_clock::now() > deadline) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal " << D::staticMetaObject.className() << " opened";
        }
    });
    timer->start(5);
}

// Chooses `path` in a file dialog as a user would type it: its folder, then
// its name in the name field. QFileDialog::selectFile() leaves the name field
// alone while that field has the keyboard focus, which it gets whenever the
// dialog was activated first: accepting then chose the folder, and the dialog
// stayed open.
inline void chooseInFileDialog(QFileDialog* dialog, const QString& path) {
    const QFileInfo file(path);
    dialog->setDirectory(file.absolutePath());
    dialog->selectFile(path);
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setText(file.fileName());
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// A private machine, installation folder and user profile for each test.
class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(machine_.isValid() && profile_.isValid() && install_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, machine_.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profile_.path());
        QSettings machine(QSettings::IniFormat, QSettings::SystemScope, "VELMORA", "Fennick V2.22");
        machine.setValue("MAINPATH", install_.path());
    }
    void TearDown() override { stop(); }

    QString installFile(const QString& name) const { return install_.path() + "/" + name; }

    void setProfileValue(const QString& key, const QVariant& value) {
        QSettings p(QSettings::IniFormat, QSettings::UserScope, "OSTRAVEN SOFTWARE", "Fennick");
        p.setValue(key, value);
    }
    void removeProfileValue(const QString& key) {
        QSettings p(QSettings::IniFormat, QSettings::UserScope, "OSTRAVEN SOFTWARE", "Fennick");
        p.remove(key);
    }
    QVariant profileValue(const QString& key) {
        QSettings p(QSettings::IniFormat, QSettings::UserScope, "OSTRAVEN SOFTWARE", "Fennick");
        return p.value(key);
    }

    // Starts the program with `arguments`; false when start-up fails.
    bool start(const QStringList& arguments = {}) {
        std::vector<std::filesystem::path> paths;
        for (const QString& argument : arguments)
            paths.emplace_back(QFile::encodeName(argument).toStdString());
        return startWith(paths);
    }
    // The same with arguments as the system's bytes.
    bool startWith(const std::vector<std::filesystem::path>& arguments) {
        app_ = std::make_unique<CBrindleApp>();
        if (clock_)
            app_->clock = clock_;
        shell_ = std::make_unique<BrindleShell>(*app_, realBoxes_ ? nullptr : &ui_);
        return shell_->InitInstance(arguments);
    }
    void stop() {
        shell_.reset();
        app_.reset();
    }

    CMainFrame& frame() { return *shell_->frame(); }
    CBrindleDoc& doc() { return shell_->documents().document(); }
    // Runs a command as its menu item does; what the command left to run
    // once it had returned (a dialog it opens) runs before this returns.
    void run(int commandId) {
        frame().executeCommand(commandId);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }

    QTemporaryDir machine_;
    QTemporaryDir profile_;
    QTemporaryDir install_;
    RecordingInteraction ui_;
    bool realBoxes_ = false;            // the program shows its boxes (ui_ records none) when set
    platform::Clock* clock_ = nullptr;  // the program's clock when set before start()
    SettlingClock settling_;
    std::unique_ptr<CBrindleApp> app_;
    std::unique_ptr<BrindleShell> shell_;
};

}  // namespace brindle::testing
