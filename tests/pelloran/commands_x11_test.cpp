// Pelloran's main dialog by keys, as a screen reader hears it, on a private
// desktop (Xvfb with openbox, and no notification area) with real key
// presses and two ports on pseudo-terminals: the line settings of an open
// port stay as it runs with them; Pause, Resume and Exit, which the tray
// menu offers, are buttons heard by their current names, as the menu's
// items are; a port list that names no port is refused where the user is,
// and the reason is shown whole; while a burst of lines is being typed,
// Disconnect, Pause, Exit and the title bar's close answer at once and no
// key is typed after them; no key of a long line comes after Pause, nor
// after Resume. The test listens to the accessibility events the program
// emits, as the AT-SPI bridge passes them on, and keeps what it read as a
// screen reader does.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accessibility_listener.h"
#include "desktop_session.h"
#include "desktop_windows.h"
#include "main_dialog.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/pty.h"
#include "scanner_end.h"
#include "wedge.h"

namespace {

using fennick::test::DesktopKey;
using fennick::test::HeardEvent;
using fennick::test::kDesktopWaitMs;
using fennick::test::waitFor;
using pelloran::test::sendFromScanner;
using namespace fennick::test::keys;

const char* const kLineBoxes[] = {"baudRate", "parity", "dataBit", "stopBit"};

// The dark pixels of `image`: its text.
int inkOf(const QImage& image) {
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    }
    return dark;
}

// The text of `label` drawn whole, in one line, as the label's colours and
// font draw it.
QImage inOneLine(const QLabel& label) {
    const QFontMetrics metrics(label.font());
    QImage image(metrics.horizontalAdvance(label.text()) + 8, metrics.height() + 8,
                 QImage::Format_RGB32);
    image.fill(label.palette().color(QPalette::Window));
    QPainter painter(&image);
    painter.setFont(label.font());
    painter.setPen(label.palette().color(QPalette::WindowText));
    painter.drawText(4, 4 + metrics.ascent(), label.text());
    return image;
}

// The main dialog, shown and active, over COM1 and COM2 on two
// pseudo-terminals, with a reader that has read it and the tray menu.
// Presses `key` on the control `name` of `dialog`, which has the focus
// first.
void pressOnControl(QWidget& dialog, const char* name, const DesktopKey& key) {
    QWidget* at = dialog.findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(at, nullptr) << "the dialog has no control " << name;
    ASSERT_TRUE(fennick::test::focusOnDesktop(*at, Qt::TabFocusReason)) << name;
    fennick::test::pressOnDesktop(key, dialog);
}

class ByKeys : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fennick::test::readyToListen())
            return;
        ASSERT_TRUE(dir_.isValid());
        fennick::setUpDesktopWindows(pelloran::programIcon());
        dialog_ = std::make_unique<pelloran::MainDialog>(
            wedge_, settings_,
            std::vector<platform::PortEntry>{{0, "COM1", com1_.slavePath()},
                                             {1, "COM2", com2_.slavePath()}});
        dialog_->setErrorReporter(
            [this](QWidget*, const QString& text, const QString&) { errors_ << text; });
        dialog_->show();
        ASSERT_TRUE(fennick::test::activateOnDesktop(*dialog_));
        // What a reader speaks of here: a focus change, and a change of the
        // name or the description of the object that has the focus.
        listener_.emplace(std::vector<QAccessible::Event>{
            QAccessible::Focus, QAccessible::NameChanged, QAccessible::DescriptionChanged});
        listener_->reader.readTree(QAccessible::queryAccessibleInterface(dialog_.get()));
        listener_->reader.readTree(QAccessible::queryAccessibleInterface(dialog_->trayMenu()));
    }
    void TearDown() override {
        listener_.reset();
        dialog_.reset();
    }

    QWidget* control(const char* name) {
        return dialog_->findChild<QWidget*>(QString::fromLatin1(name));
    }
    std::string shown(const char* box) {
        auto* combo = qobject_cast<QComboBox*>(control(box));
        return combo != nullptr ? combo->currentText().toStdString() : "(no such list)";
    }
    // The line boxes that can be changed.
    std::vector<std::string> changeable() {
        std::vector<std::string> names;
        for (const char* box : kLineBoxes) {
            if (control(box)->isEnabled())
                names.emplace_back(box);
        }
        return names;
    }

    void pressOn(const char* name, const DesktopKey& key) { pressOnControl(*dialog_, name, key); }
    QAccessibleInterface* face(const char* name) {
        return QAccessible::queryAccessibleInterface(control(name));
    }
    // The tray menu's item that runs the same command as `button`.
    QAccessibleInterface* itemLike(const char* button) {
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(dialog_->trayMenu());
        const QString name = face(button)->text(QAccessible::Name);
        for (int i = 0; menu != nullptr && i < menu->childCount(); ++i) {
            auto* action = qobject_cast<QAction*>(menu->child(i)->object());
            if (action != nullptr && action->text() == name)
                return menu->child(i);
        }
        return nullptr;
    }

    void connectCom1() {
        ASSERT_NO_FATAL_FAILURE(pressOn("connect", kSpace));
        ASSERT_TRUE(wedge_.connected(1)) << "Space on Connect did not open COM1";
    }

    QTemporaryDir dir_;
    QSettings settings_{dir_.filePath("pelloran.ini"), QSettings::IniFormat};
    platform::PtyPair com1_;
    platform::PtyPair com2_;
    platform::RecordingKeySink typed_;
    platform::VirtualClock clock_;
    pelloran::Wedge wedge_{
        typed_, clock_,
        [this](const std::string& path, const std::optional<platform::SerialSettings>& settings,
               platform::SerialAccess access) {
            return platform::openSerialPort(path, settings, access, clock_);
        },
        [this](int n) -> std::optional<std::string> {
            if (n == 1)
                return com1_.slavePath();
            if (n == 2)
                return com2_.slavePath();
            return std::nullopt;
        }};
    std::unique_ptr<pelloran::MainDialog> dialog_;
    QStringList errors_;
    std::optional<fennick::test::Listener> listener_;
};

// COM1 open: Tab from the port list round the dialog reaches none of its
// line settings, so Down on each that Tab stops at changes nothing; what the
// dialog shows is what the port runs with, as the other end reads it.
TEST_F(ByKeys, AnOpenPortsLineSettingsCannotBeChangedByKeys) {
    ASSERT_NO_FATAL_FAILURE(connectCom1());
    QWidget* port = control("port");
    ASSERT_TRUE(fennick::test::focusOnDesktop(*port, Qt::TabFocusReason));
    std::vector<std::string> reached;
    for (int stops = 0; stops < 12; ++stops) {
        QWidget* before = QApplication::focusWidget();
        // Tab has moved the focus, if it does, once Qt has taken the key.
        fennick::test::pressOnDesktop(kTab, *dialog_);
        ASSERT_NE(QApplication::focusWidget(), before)
            << "Tab stays on " << before->objectName().toStdString();
        QWidget* at = QApplication::focusWidget();
        if (at == port)
            break;
        for (const char* box : kLineBoxes) {
            if (at == control(box)) {
                reached.emplace_back(box);
                fennick::test::pressOnDesktop(kDown, *dialog_);
            }
        }
    }
    EXPECT_EQ(reached, std::vector<std::string>{}) << "Tab reached these settings of the open port";
    EXPECT_EQ(changeable(), std::vector<std::string>{});
    const platform::SerialSettings far = com1_.slaveSettings();
    EXPECT_EQ(shown("baudRate"), std::to_string(far.baudRate));
    EXPECT_EQ(shown("stopBit"), far.stopBits == platform::StopBits::Two ? "2" : "1");
}

// Another port chosen by keys has its settings free, while COM1 stays open;
// back on COM1 they show what it runs with and are fixed again; Disconnect
// frees them.
TEST_F(ByKeys, AnotherPortIsFreeAndAnOpenOneShowsWhatItRunsWith) {
    const std::vector<std::string> all(std::begin(kLineBoxes), std::end(kLineBoxes));
    ASSERT_NO_FATAL_FAILURE(connectCom1());
    pressOn("port", kDown);
    ASSERT_EQ(dialog_->currentPort(), 2);
    EXPECT_EQ(changeable(), all) << "COM2, not open";
    pressOn("stopBit", kDown);
    EXPECT_EQ(shown("stopBit"), "2");

    pressOn("port", kUp);
    ASSERT_EQ(dialog_->currentPort(), 1);
    EXPECT_EQ(changeable(), std::vector<std::string>{}) << "COM1, open";
    EXPECT_EQ(shown("stopBit"), "1") << "COM1 runs with one stop bit";
    EXPECT_EQ(com1_.slaveSettings().stopBits, platform::StopBits::One);

    pressOn("connect", kSpace);
    ASSERT_FALSE(wedge_.connected(1));
    EXPECT_EQ(changeable(), all) << "COM1, closed";
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(", ").toStdString();
}

// Every command of the tray menu is a button that Tab reaches, heard by the
// item's name: Connect, Pause (once a port is open: it pauses that port),
// About and Exit.
TEST_F(ByKeys, EveryTrayCommandIsAButtonTabReachesByTheItemsName) {
    ASSERT_NO_FATAL_FAILURE(connectCom1());
    QStringList items;
    for (QAction* item : dialog_->trayMenu()->actions()) {
        if (!item->isSeparator())
            items << item->text();
    }
    QStringList buttons;
    QWidget* first = control("port");
    ASSERT_TRUE(fennick::test::focusOnDesktop(*first, Qt::TabFocusReason));
    for (int stops = 0; stops < 12; ++stops) {
        QWidget* before = QApplication::focusWidget();
        fennick::test::pressOnDesktop(kTab, *dialog_);
        ASSERT_NE(QApplication::focusWidget(), before)
            << "Tab stays on " << before->objectName().toStdString();
        QWidget* at = QApplication::focusWidget();
        if (at == first)
            break;
        QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(at);
        if (heard->role() == QAccessible::PushButton)
            buttons << listener_->reader.name(heard);
    }
    EXPECT_EQ(items.join(", ").toStdString(), "Disconnect, Pause, About, Exit");
    for (const QString& item : items)
        EXPECT_TRUE(buttons.contains(item))
            << item.toStdString() << " is not among " << buttons.join(", ").toStdString();
}

// Space on Pause pauses COM1 and is heard once, as the button's new name,
// Resume; a reader that read the tray menu has the item's new name too.
// What comes meanwhile is dropped, and is not typed after Space on Resume;
// what comes after is.
TEST_F(ByKeys, PauseAndResumeAreHeardByTheirNewNamesAndDropWhatCameMeanwhile) {
    ASSERT_NO_FATAL_FAILURE(connectCom1());
    QAccessibleInterface* button = face("pause");
    ASSERT_NE(button, nullptr) << "no Pause button";
    QAccessibleInterface* item = itemLike("pause");
    ASSERT_NE(item, nullptr) << "no tray item like the Pause button";
    const auto check = [&](bool paused, const std::string& name) {
        EXPECT_EQ(wedge_.paused(1), paused);
        EXPECT_EQ(listener_->reader.name(button).toStdString(), name);
        EXPECT_EQ(listener_->reader.name(item).toStdString(), name) << "the tray menu's item";
        const std::vector<HeardEvent> said = listener_->spoken();
        ASSERT_EQ(said.size(), 1u) << "one announcement, as the new name:" << describe(said);
        EXPECT_EQ(said[0].type, QAccessible::NameChanged) << describe(said);
        EXPECT_EQ(said[0].name.toStdString(), name);
        EXPECT_EQ(QApplication::focusWidget(), control("pause"));
    };

    ASSERT_TRUE(fennick::test::focusOnDesktop(*control("pause"), Qt::TabFocusReason));
    fennick::test::pressHeard(*listener_, kSpace, *dialog_);
    check(true, "Resume");

    sendFromScanner(com1_, "lost\r");
    ASSERT_TRUE(waitFor([&] { return wedge_.bytesReceived(1) == 5; })) << "COM1's reader read none";
    fennick::test::pressHeard(*listener_, kSpace, *dialog_);
    check(false, "Pause");

    sendFromScanner(com1_, "kept\r");
    // Read, typed, and waiting for more: what it typed is all it types.
    ASSERT_TRUE(waitFor([&] { return wedge_.bytesReceived(1) == 10 && wedge_.readerWaiting(1); }))
        << "COM1's reader read " << wedge_.bytesReceived(1) << " bytes of 10";
    EXPECT_EQ(typed_.text(), U"kept\r");
    EXPECT_EQ(listener_->reader.stale(QAccessible::queryAccessibleInterface(dialog_.get())),
              std::vector<std::string>{});
}

// A reader that read the tray menu while no port was open keeps its Pause
// item greyed, as it is; Connect makes it available and Disconnect greys
// it again, and the reader keeps each, as of every other item.
TEST_F(ByKeys, AReaderKeepsTheTrayMenusPauseAvailableOnlyWhileAPortIsOpen) {
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(dialog_->trayMenu());
    QAccessibleInterface* item = itemLike("pause");
    ASSERT_NE(item, nullptr) << "no tray item like the Pause button";
    const auto check = [&](bool available, const char* after) {
        SCOPED_TRACE(after);
        EXPECT_EQ(control("pause")->isEnabled(), available);
        EXPECT_EQ(!listener_->reader.state(item).disabled, available);
        EXPECT_EQ(listener_->reader.stale(menu), std::vector<std::string>{});
    };
    check(false, "start");
    ASSERT_NO_FATAL_FAILURE(connectCom1());
    check(true, "Connect");
    ASSERT_NO_FATAL_FAILURE(pressOn("connect", kSpace));
    ASSERT_FALSE(wedge_.connected(1)) << "Space on Disconnect left COM1 open";
    check(false, "Disconnect");
}

// Space on Exit ends the program as the tray menu's Exit does: the port is
// closed and the settings changed by keys are not saved.
TEST_F(ByKeys, ExitEndsWithoutSavingTheSettings) {
    pressOn("baudRate", kDown);
    ASSERT_EQ(shown("baudRate"), "2400");
    ASSERT_NO_FATAL_FAILURE(connectCom1());
    QSignalSpy finished(dialog_.get(), &QDialog::finished);
    ASSERT_NO_FATAL_FAILURE(pressOn("exit", kSpace));
    // The button acts on the key's release, which Qt has taken.
    ASSERT_EQ(finished.count(), 1) << "the dialog did not end";
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_EQ(wedge_.openCount(), 0);
    EXPECT_EQ(settings_.allKeys().join(", ").toStdString(), "") << "settings were saved";
}

// A typed text that names no port, a device path or a name: Space on
// Connect is refused where the user is (heard on Connect, which keeps the
// focus), and the reason shows under the list, whole, one line or three.
TEST_F(ByKeys, APortListThatNamesNoPortIsRefusedAtTheFocusAndShownWhole) {
    const QString path = QStringLiteral(
        "/dev/serial/by-id/usb-Lorem_Ipsum_Serial_Adapter_0123456789ABCDEF-if00-port0");
    const QString name =
        QStringLiteral("the scanner by the north entrance, second till from the left");
    const struct {
        QString typed;
        QString said;
    } cases[] = {
        {path, QStringLiteral("cannot use ") + path},
        {name, QStringLiteral("\"") + name +
                   QStringLiteral("\" names no port: choose one from the list or type a device "
                                  "path such as /dev/ttyUSB0.")},
    };
    auto* port = qobject_cast<QComboBox*>(control("port"));
    auto* message = dialog_->findChild<QLabel*>(QStringLiteral("portMessage"));
    ASSERT_NE(message, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        port->setEditText(c.typed);
        ASSERT_TRUE(fennick::test::focusOnDesktop(*control("connect"), Qt::TabFocusReason));
        fennick::test::pressHeard(*listener_, kSpace, *dialog_);
        EXPECT_EQ(wedge_.openCount(), 0);
        EXPECT_EQ(listener_->reader.description(face("connect")).toStdString(),
                  c.said.toStdString())
            << "heard:" << describe(listener_->spoken());
        EXPECT_EQ(QApplication::focusWidget(), control("connect"));

        // Read as it was said; shown with no line break inside a path.
        EXPECT_EQ(message->accessibleName().toStdString(), c.said.toStdString());
        EXPECT_EQ(message->text(), pelloran::keepingPathsWhole(c.said));
        ASSERT_TRUE(message->isVisible()) << "the reason is not shown";
        // Shown whole: the label draws as much of the text as the text drawn
        // in one line does, however it breaks it.
        const auto drawn = [&] {
            return message->isVisible() && dialog_->rect().contains(message->geometry()) &&
                   std::abs(inkOf(message->grab().toImage()) - inkOf(inOneLine(*message))) <=
                       inkOf(inOneLine(*message)) / 20;
        };
        EXPECT_TRUE(waitFor(drawn))
            << "the reason is cut: the label, " << message->width() << " x " << message->height()
            << ", draws " << inkOf(message->grab().toImage()) << " dark pixels of "
            << inkOf(inOneLine(*message));
    }
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(", ").toStdString();
}

// The main dialog over COM1 on a pseudo-terminal, typing at its real pace
// (a pause after every key) into a recording keyboard.
struct BurstRun {
    BurstRun() {
        dialog = std::make_unique<pelloran::MainDialog>(
            wedge, settings, std::vector<platform::PortEntry>{{0, "COM1", com1.slavePath()}});
    }
    QTemporaryDir dir;
    QSettings settings{dir.filePath("pelloran.ini"), QSettings::IniFormat};
    platform::PtyPair com1;
    platform::RecordingKeySink typed;
    pelloran::Wedge wedge{
        typed, platform::steadyClock(),
        [](const std::string& path, const std::optional<platform::SerialSettings>& s,
           platform::SerialAccess access) { return platform::openSerialPort(path, s, access); },
        [this](int n) -> std::optional<std::string> {
            return n == 1 ? std::optional(com1.slavePath()) : std::nullopt;
        }};
    std::unique_ptr<pelloran::MainDialog> dialog;

    // Space on the dialog's button `name`.
    void press(const char* name) { pressOnControl(*dialog, name, kSpace); }
};

// A scanner's burst of lines is being typed when the user disconnects,
// pauses, exits or closes the window: the window answers at once (it waits
// for no more than a key), no key is typed after it, and what was typed is
// the burst's beginning.
TEST(DuringABurst, DisconnectPauseExitAndCloseAnswerAtOnceAndNoKeyComesAfter) {
    if (fennick::test::desktopKeys() == nullptr)
        GTEST_SKIP() << fennick::test::noDesktopReason();
    fennick::setUpDesktopWindows(pelloran::programIcon());
    std::string burst;
    for (int line = 0; line < 20; ++line)
        burst += "LINE-" + std::to_string(100 + line) + "-ABCDEFGHIJKLMNOPQRSTUVWXYZ01234\r";
    const struct {
        const char* name;
        std::function<bool(BurstRun&)> act;  // whether it got done
    } endings[] = {
        {"Disconnect",
         [](BurstRun& r) {
             r.press("connect");
             return !r.wedge.connected(1);
         }},
        {"Pause",
         [](BurstRun& r) {
             r.press("pause");
             return r.wedge.paused(1);
         }},
        {"Exit",
         [](BurstRun& r) {
             r.press("exit");
             return !r.dialog->isVisible() && r.wedge.openCount() == 0;
         }},
        {"the title bar's close",
         [](BurstRun& r) {
             QSignalSpy finished(r.dialog.get(), &QDialog::finished);
             fennick::test::desktopWindows()->close(r.dialog->winId());
             return waitFor([&] { return finished.count() == 1; }) && r.wedge.openCount() == 0;
         }},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        BurstRun run;
        run.dialog->show();
        ASSERT_TRUE(fennick::test::activateOnDesktop(*run.dialog));
        ASSERT_NO_FATAL_FAILURE(run.press("connect"));
        ASSERT_TRUE(run.wedge.connected(1)) << "Space on Connect did not open COM1";
        sendFromScanner(run.com1, burst);
        ASSERT_TRUE(run.typed.waitForCount(10, std::chrono::milliseconds(kDesktopWaitMs)))
            << "the burst is not being typed";

        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(ending.act(run)) << "not done";
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        const std::size_t typedThen = run.typed.count();
        // Generous for a busy machine; the rest of the burst takes seconds.
        EXPECT_LT(took.count(), 2000) << "the window answered after " << took.count() << " ms";
        // A reader that went on typing would be busy until the burst's end.
        ASSERT_TRUE(waitFor([&] { return !run.wedge.connected(1) || run.wedge.readerWaiting(1); }));
        EXPECT_EQ(run.typed.count(), typedThen) << "keys typed after it";
        const std::u32string typed = run.typed.text();
        EXPECT_LT(typed.size(), burst.size());
        EXPECT_EQ(typed, std::u32string(burst.begin(), burst.begin() + typed.size()));
    }
}

// One long line is being typed when the user presses Pause, then Resume:
// no key of the line comes after Pause, none after Resume either, and what
// the scanner sends after Resume is typed.
TEST(DuringALongLine, NoKeyOfItComesAfterPauseNorAfterResume) {
    if (fennick::test::desktopKeys() == nullptr)
        GTEST_SKIP() << fennick::test::noDesktopReason();
    fennick::setUpDesktopWindows(pelloran::programIcon());
    BurstRun run;
    run.dialog->show();
    ASSERT_TRUE(fennick::test::activateOnDesktop(*run.dialog));
    ASSERT_NO_FATAL_FAILURE(run.press("connect"));
    ASSERT_TRUE(run.wedge.connected(1)) << "Space on Connect did not open COM1";
    std::string line;
    for (int i = 0; i < 2000; ++i)
        line += static_cast<char>('a' + i % 26);
    line += "\r";
    sendFromScanner(run.com1, line);
    ASSERT_TRUE(run.typed.waitForCount(10, std::chrono::milliseconds(kDesktopWaitMs)))
        << "the line is not being typed";

    ASSERT_NO_FATAL_FAILURE(run.press("pause"));
    ASSERT_TRUE(run.wedge.paused(1)) << "Space on Pause did not pause COM1";
    const std::size_t typedThen = run.typed.count();
    EXPECT_LT(typedThen, line.size()) << "the whole line was typed";
    ASSERT_TRUE(waitFor([&] { return run.wedge.readerWaiting(1); })) << "the reader is busy";
    EXPECT_EQ(run.typed.count(), typedThen) << "keys typed after Pause";

    ASSERT_NO_FATAL_FAILURE(run.press("pause"));
    ASSERT_FALSE(run.wedge.paused(1)) << "Space on Resume did not resume COM1";
    sendFromScanner(run.com1, "kept\r");
    ASSERT_TRUE(waitFor([&] {
        return run.wedge.bytesReceived(1) == line.size() + 5 && run.wedge.readerWaiting(1);
    })) << "COM1's reader read "
        << run.wedge.bytesReceived(1) << " bytes of " << line.size() + 5;
    EXPECT_EQ(run.typed.text(),
              std::u32string(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(typedThen)) +
                  U"kept\r");
}

}  // namespace
