// The main dialog and the Options dialog under the offscreen platform.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <mutex>

#include "about_dialog.h"
#include "accessible_names.h"
#include "main_dialog.h"
#include "options_dialog.h"
#include "picture_checks.h"
#include "platform/pty.h"
#include "run_tests.h"
#include "window_checks.h"

using namespace std::chrono_literals;
using pelloran::MainDialog;
using pelloran::OptionsDialog;
using pelloran::Wedge;

namespace {

// Each test gets a fresh temporary folder holding its own INI profile, a recording key sink, a
// virtual clock and a Wedge built on them. The Wedge's resolver reads devices_, so a test can open
// a port only after it puts that port's device path there. wedge_ is declared after keys_, clock_
// and devices_, so it is destroyed before them, and the lambdas it was given never outlive the
// members they capture through this.
class MainDialogTest : public ::testing::Test {
protected:
    // The fatal assertion ends the test early when no temporary folder can be made. Every profile
    // write then goes to a file inside dir_, never to a shared settings store.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        settings_ =
            std::make_unique<QSettings>(dir_.filePath("pelloran.ini"), QSettings::IniFormat);
        // Ports are opened by the platform's serial opener, but with the fixture's virtual clock,
        // so tests move time forward by hand. The second lambda turns a port number into a device
        // path.
        wedge_ = std::make_unique<Wedge>(
            keys_, clock_,
            [this](const std::string& path, const std::optional<platform::SerialSettings>& s,
                   platform::SerialAccess access) {
                return platform::openSerialPort(path, s, access, clock_);
            },
            [this](int n) -> std::optional<std::string> {
                // devices_ is keyed by the number after COM (1 for COM1), while a PortEntry's
                // first field is one less. The tests below show this: {11, "COM12"} becomes
                // current port 12.
                const auto it = devices_.find(n);
                // An unknown number gives no path, so opening that port fails; OpenFailureIsShown
                // relies on this for COM5.
                if (it == devices_.end())
                    return std::nullopt;
                return it->second;
            });
    }

    // With no ports given, the dialog falls back to a plain COM1 and COM2 list. The error reporter
    // appends only the text to errors_ and ignores the parent and the third argument, so tests can
    // assert on what would have been reported.
    std::unique_ptr<MainDialog> makeDialog(std::vector<platform::PortEntry> ports = {}) {
        auto dialog = std::make_unique<MainDialog>(*wedge_, *settings_, ports);
        dialog->setErrorReporter(
            [this](QWidget*, const QString& text, const QString&) { errors_.push_back(text); });
        return dialog;
    }

    // findChild matches the object name and returns nullptr when no child has that name. Callers
    // that dereference the result rely on the dialog naming its lists this way.
    static QComboBox* combo(QWidget* w, const char* name) {
        return w->findChild<QComboBox*>(QString::fromLatin1(name));
    }
    // Returns the item texts in list order, for comparing whole lists at once.
    static QStringList items(QComboBox* c) {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    }
    // Selects a port the way the user would, then tells the dialog of the choice with the same
    // index. A fatal assertion here returns only from this helper, not from the test that calls
    // it.
    static void choose(MainDialog& d, const QString& text) {
        QComboBox* port = combo(&d, "port");
        // The entry of port `text` ("COM12 /dev/b"), or the fixed entry.
        int i = port->findText(text + " ", Qt::MatchStartsWith);
        // The fallback list has entries with no path after the name, such as "COM1", so an exact
        // match is tried when no entry starts with text plus a space.
        if (i < 0)
            i = port->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        port->setCurrentIndex(i);
        d.choosePort(i);
    }
    // A separator action has empty text, so it appears as "" in the result, as between About and
    // Exit in the tray menu checks below.
    static QStringList menuTexts(QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions())
            out << a->text();
        return out;
    }

    // QTemporaryDir removes the folder and its contents when it is destroyed, so each test's
    // profile and symlinks go with the fixture.
    QTemporaryDir dir_;
    std::unique_ptr<QSettings> settings_;
    platform::RecordingKeySink keys_;
    // Time moves only when a test calls advance(); the reconnection tests advance it a second
    // before the tick that reopens a port.
    platform::VirtualClock clock_;
    // Filled by each test before it connects; entries added later, as the port adder does, are
    // seen at the next lookup.
    std::map<int, std::string> devices_;
    std::unique_ptr<Wedge> wedge_;
    // Collects every error text the dialog reports; tests end by expecting it empty when no step
    // should fail.
    QStringList errors_;
};

// With the program's window set-up, every window shows Pelloran's icon and
// is as wide as its title needs: the main dialog, About, Options and a
// message box.
TEST_F(MainDialogTest, EveryWindowShowsTheProgramsIconAndIsAsWideAsItsTitle) {
    // The window set-up is done before any window is created, so that every window below is made
    // under it.
    fennick::setUpDesktopWindows(pelloran::programIcon());
    const QIcon icon = pelloran::programIcon();
    const auto check = [&icon](QWidget* w) { fennick::test::expectProgramWindow(*w, icon); };
    auto dialog = makeDialog();
    dialog->show();
    check(dialog.get());
    QStringList titles;
    // The timer is queued before the click, so it runs inside the modal window's own event loop.
    // It records that window's title, checks it, and closes it so that click() can return and the
    // loop can go on to the next button.
    for (const char* button : {"about", "options"}) {
        QTimer::singleShot(0, dialog.get(), [&] {
            QWidget* shown = QApplication::activeModalWidget();
            ASSERT_NE(shown, nullptr);
            titles << shown->windowTitle();
            check(shown);
            shown->close();
        });
        dialog->findChild<QPushButton*>(QString::fromLatin1(button))->click();
    }
    EXPECT_EQ(titles, QStringList({"About Pelloran", "Options"}));
    // A message box shown with show() is not modal, so no timer is needed; it only has to pass the
    // same icon and width check.
    QMessageBox box(QMessageBox::Warning, "Pelloran", "Port open fail!!");
    box.show();
    check(&box);
}

// Every field of the three windows has a name a listener understands; the
// five lists of the main dialog are named by their labels.
TEST_F(MainDialogTest, EveryFieldIsNamedByItsLabel) {
    auto dialog = makeDialog();
    dialog->show();
    // Each pair holds an object name and the label text a listener must hear for that list.
    const std::pair<const char*, const char*> lists[] = {{"port", "Port:"},
                                                         {"baudRate", "Baud rate:"},
                                                         {"parity", "Parity:"},
                                                         {"dataBit", "Data bit:"},
                                                         {"stopBit", "Stop Bit:"}};
    for (const auto& [name, label] : lists)
        EXPECT_EQ(fennick::test::heardName(combo(dialog.get(), name)), label) << name;
    // The port list is editable, so its line edit takes the focus and must carry the label's name
    // as well.
    EXPECT_EQ(fennick::test::heardName(combo(dialog.get(), "port")->lineEdit()), "Port:");
    pelloran::Options options;
    // true makes the Options dialog editable, the state in which every field, the end character
    // list included, is enabled.
    OptionsDialog optionsDialog(options, true);
    optionsDialog.show();
    pelloran::AboutDialog about(pelloran::programIcon());
    about.show();
    // namingFaults gives one string per fault. Each fault is reported separately, prefixed by its
    // window's title, so a single run shows every fault in all three windows.
    for (QWidget* window : std::initializer_list<QWidget*>{dialog.get(), &optionsDialog, &about}) {
        for (const std::string& fault : fennick::test::namingFaults(*window))
            ADD_FAILURE() << window->windowTitle().toStdString() << ": " << fault;
    }
}

// An empty resolver list gives the two fixed names with no path. A listed port is shown as its
// name, a space and its device path, and the list becomes editable so a device path can be typed
// in. The baud rate list's index is what the profile stores: index 1 is 1200 and index 4 is 9600.
TEST_F(MainDialogTest, PortListComesFromTheResolverOrIsCom1AndCom2) {
    auto empty = makeDialog();
    EXPECT_EQ(items(combo(empty.get(), "port")), (QStringList{"COM1", "COM2"}));

    auto listed = makeDialog({{0, "COM1", "/dev/ttyS0"}, {11, "COM12", "/dev/rfcomm0"}});
    QComboBox* port = combo(listed.get(), "port");
    EXPECT_EQ(items(port), (QStringList{"COM1 /dev/ttyS0", "COM12 /dev/rfcomm0"}));
    EXPECT_TRUE(port->isEditable());
    EXPECT_EQ(items(combo(listed.get(), "baudRate")),
              (QStringList{"600", "1200", "2400", "4800", "9600", "14400", "19200", "38400",
                           "56000", "57600", "115200"}));
    EXPECT_EQ(items(combo(listed.get(), "parity")),
              (QStringList{"None", "Odd", "Even", "Mark", "Space"}));
}

TEST_F(MainDialogTest, ShowsTheLogoAboveThePortSettings) {
    auto dialog = makeDialog();
    auto* logo = dialog->findChild<QLabel*>("logo");
    ASSERT_NE(logo, nullptr);
    // The logo must load, and it must be held at 300 by 64 pixels.
    EXPECT_FALSE(logo->pixmap().isNull());
    EXPECT_EQ(logo->pixmap().size(), QSize(300, 64));
}

// The logo is held for ratios 1 and 2; the program's icon is drawn at the
// size it is asked at times the ratio, not a 32-pixel picture enlarged.
TEST(PelloranPictures, AreDrawnForTheDevicePixelRatio) {
    fennick::test::expectPictureAtEveryRatio(QStringLiteral("pelloran-logo.png"));
    const QIcon icon = pelloran::programIcon();
    for (const qreal ratio : {1.0, 1.5, 2.0}) {
        for (const int size : {16, 22, 32}) {
            SCOPED_TRACE(testing::Message() << size << " x " << ratio);
            // The expected pixel count is rounded from size times ratio; for example, 22 at 1.5
            // gives 33 pixels and 16 at 2.0 gives 32.
            const int pixels = qRound(size * ratio);
            // The pixmap is asked for at the logical size, so it must come back with the full
            // pixel count and with the ratio recorded on it.
            const QPixmap asked = icon.pixmap(QSize(size, size), ratio);
            EXPECT_EQ(asked.size(), QSize(pixels, pixels));
            EXPECT_EQ(asked.devicePixelRatio(), ratio);
            // A fresh icon drawn at that many pixels.
            const QPixmap drawing = pelloran::programIcon().pixmap(QSize(pixels, pixels), 1.0);
            // The pixmap asked at the ratio must match, pixel for pixel after premultiplied(), an
            // icon drawn straight at the full pixel count with ratio 1.
            EXPECT_EQ(fennick::test::premultiplied(asked), fennick::test::premultiplied(drawing));
        }
    }
}

TEST_F(MainDialogTest, ChoosingCom12MakesItTheCurrentPort) {
    auto dialog = makeDialog({{0, "COM1", "/dev/a"}, {11, "COM12", "/dev/b"}});
    // The current port is 0 before any choice is made.
    EXPECT_EQ(dialog->currentPort(), 0);
    choose(*dialog, "COM12");
    // The entry's first field 11 becomes port 12, one more, the number after COM.
    EXPECT_EQ(dialog->currentPort(), 12);
}

TEST_F(MainDialogTest, SavedPortIsSelectedByNameNotByPrefix) {
    settings_->setValue("Port", "COM1");
    // COM12 is listed first, so a match on the saved name's prefix alone would land on "COM12
    // /dev/b"; the dialog must pick the exact name.
    auto dialog = makeDialog({{11, "COM12", "/dev/b"}, {0, "COM1", "/dev/a"}});
    EXPECT_EQ(combo(dialog.get(), "port")->currentText(), "COM1 /dev/a");
}

TEST_F(MainDialogTest, PauseTogglesOnlyWhileConnectedAndTheMenuFollows) {
    // The pseudo-terminal's slave side stands in as COM1's device, so the port really opens.
    platform::PtyPair pty;
    devices_[1] = pty.slavePath();
    auto dialog = makeDialog({{0, "COM1", pty.slavePath()}});
    choose(*dialog, "COM1");
    dialog->togglePause();  // not connected: nothing happens
    EXPECT_FALSE(wedge_->paused(1));
    // While nothing is connected the tray menu offers Connect and Pause, and the togglePause call
    // before it left the wedge unpaused.
    EXPECT_EQ(menuTexts(dialog->trayMenu()),
              (QStringList{"Connect", "Pause", "About", "", "Exit"}));

    dialog->connectOrDisconnect();
    ASSERT_TRUE(wedge_->connected(1));
    EXPECT_EQ(dialog->findChild<QPushButton*>("connect")->text(), "Disconnect");
    // Once connected, pausing works: the tray menu's second item becomes Resume and the first
    // becomes Disconnect.
    dialog->togglePause();
    EXPECT_TRUE(wedge_->paused(1));
    EXPECT_EQ(menuTexts(dialog->trayMenu()),
              (QStringList{"Disconnect", "Resume", "About", "", "Exit"}));
    dialog->togglePause();
    EXPECT_FALSE(wedge_->paused(1));
    EXPECT_EQ(menuTexts(dialog->trayMenu()).at(1), "Pause");

    // The port is paused again, so the Disconnect that follows is checked to clear a live pause.
    dialog->togglePause();
    dialog->connectOrDisconnect();  // Disconnect clears pause too
    EXPECT_FALSE(wedge_->connected(1));
    EXPECT_FALSE(wedge_->paused(1));
    EXPECT_EQ(menuTexts(dialog->trayMenu()).at(1), "Pause");
    EXPECT_TRUE(errors_.isEmpty());
}

// The dialog's buttons run the tray menu's commands and show each item's
// name and state, whatever state the port is in: idle, connected, paused.
TEST_F(MainDialogTest, TheButtonsAreTheTrayMenusCommands) {
    platform::PtyPair pty;
    devices_[1] = pty.slavePath();
    auto dialog = makeDialog({{0, "COM1", pty.slavePath()}});
    choose(*dialog, "COM1");
    // Clicks the button with that object name, the same path a user's press takes.
    const auto press = [&](const char* name) {
        dialog->findChild<QPushButton*>(QString::fromLatin1(name))->click();
    };
    // Each step names the button pressed before the state is read; nullptr is the idle state at
    // the start.
    const struct {
        const char* pressed;  // the button pressed before, if any
        QStringList items;    // the menu's items, "-" for one that is greyed
    } steps[] = {
        {nullptr, {"Connect", "-Pause", "About", "Exit"}},
        {"connect", {"Disconnect", "Pause", "About", "Exit"}},
        {"pause", {"Disconnect", "Resume", "About", "Exit"}},
        {"pause", {"Disconnect", "Pause", "About", "Exit"}},
        {"connect", {"Connect", "-Pause", "About", "Exit"}},
    };
    for (const auto& step : steps) {
        if (step.pressed != nullptr)
            press(step.pressed);
        SCOPED_TRACE(step.pressed != nullptr ? step.pressed : "nothing pressed");
        QStringList items;
        // Separators are skipped so the menu's items line up one for one with the four buttons.
        for (QAction* item : dialog->trayMenu()->actions()) {
            if (!item->isSeparator())
                items << (item->isEnabled() ? "" : "-") + item->text();
        }
        EXPECT_EQ(items, step.items);
        QStringList buttons;
        for (const char* name : {"connect", "pause", "about", "exit"}) {
            auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(name));
            ASSERT_NE(button, nullptr) << name;
            // A greyed button gets the same "-" mark as a greyed menu item, so the two lists must
            // agree in both text and enabled state.
            buttons << (button->isEnabled() ? "" : "-") + button->text();
        }
        EXPECT_EQ(buttons, items);
    }
    // The last step pressed Connect a second time, which disconnects, so the port ends closed.
    EXPECT_FALSE(wedge_->connected(1));
    EXPECT_TRUE(errors_.isEmpty());
}

TEST_F(MainDialogTest, OpenFailureIsShown) {
    // No devices_ entry exists for port 5, so the resolver gives no path and the open fails.
    auto dialog = makeDialog({{4, "COM5", "/dev/none"}});
    choose(*dialog, "COM5");
    dialog->connectOrDisconnect();
    // Shown in two lines, with no carriage return for a screen reader to read.
    EXPECT_EQ(errors_, (QStringList{"Port open fail!!\nPlease check the status!!"}));
}

TEST_F(MainDialogTest, TypedDevicePathBecomesAPortAndConnects) {
    platform::PtyPair pty;
    auto dialog = makeDialog({{0, "COM1", "/dev/a"}});
    std::vector<std::string> added;
    // The adder records each path it is given and registers port 4's device so the wedge can
    // resolve it. It then returns the entry {3, "COM4", path}, that is, port 4. Its two string
    // out-parameters are left untouched.
    dialog->setPortAdder([&](std::string_view path, std::string*, std::string*) {
        added.emplace_back(path);
        devices_[4] = std::string(path);
        return std::optional<platform::PortEntry>({{3, "COM4", std::string(path)}});
    });
    auto* message = dialog->findChild<QLabel*>("portMessage");
    ASSERT_NE(message, nullptr);

    // "ttyUSB7" is neither a listed entry nor a path the adder is called for. No open is tried, so
    // openCount stays 0, and the reason goes to the label under the list instead of to an error
    // report.
    combo(dialog.get(), "port")->setEditText("ttyUSB7");
    dialog->connectOrDisconnect();
    EXPECT_EQ(wedge_->openCount(), 0);
    EXPECT_TRUE(message->text().startsWith("\"ttyUSB7\" names no port"));
    EXPECT_TRUE(errors_.isEmpty());

    // Typing the pty's path calls the adder once with that exact path. The dialog then chooses the
    // new port 4, connects it and shows its entry as name and path.
    combo(dialog.get(), "port")->setEditText(QString::fromStdString(pty.slavePath()));
    dialog->connectOrDisconnect();
    EXPECT_EQ(added, std::vector<std::string>{pty.slavePath()});
    EXPECT_EQ(dialog->currentPort(), 4);
    EXPECT_TRUE(wedge_->connected(4));
    EXPECT_EQ(combo(dialog.get(), "port")->currentText(),
              QString::fromStdString("COM4 " + pty.slavePath()));
    // The label's earlier complaint about "ttyUSB7" is hidden once a typed path succeeds.
    EXPECT_TRUE(message->isHidden());
    // The port is disconnected before saving, and the profile keeps the port's name, "COM4", not
    // its device path.
    dialog->connectOrDisconnect();
    dialog->saveSettings();
    EXPECT_EQ(settings_->value("Port").toString(), "COM4");
}

TEST_F(MainDialogTest, PortMapProblemsAreShownUnderTheList) {
    auto dialog = makeDialog({{0, "COM1", "/dev/a"}});
    // Each string passed to setPortProblems is one problem; here a single line from a port map
    // file.
    dialog->setPortProblems({"/tmp/x/ports.conf line 2: not a port name: COMX"});
    auto* message = dialog->findChild<QLabel*>("portMessage");
    ASSERT_NE(message, nullptr);
    // The accessible name keeps the raw text for a screen reader, while the visible text goes
    // through keepingPathsWhole, which changes any text that holds a path.
    EXPECT_EQ(message->accessibleName(), "/tmp/x/ports.conf line 2: not a port name: COMX");
    EXPECT_EQ(message->text(), pelloran::keepingPathsWhole(message->accessibleName()));
    EXPECT_FALSE(message->isHidden());
}

// A keyboard whose count of scans that reached no window the test sets.
class NoWindowSink final : public platform::KeySink {
public:
    // Both typing calls succeed at once and type nothing; only the count of scans that reached no
    // window matters here.
    bool typeCharacter(char32_t, const platform::MayGoOn&, std::string*) override { return true; }
    bool typeEnter(const platform::MayGoOn&, std::string*) override { return true; }
    // lost is a running total that the test raises by hand. The dialog tells only the growth since
    // its last tick: from 1 to 3 it tells "2 scans".
    std::uint64_t scansToNoWindow() const override { return lost; }
    std::atomic<std::uint64_t> lost{0};
};

// Where the keys cannot reach every window (XTest on a Wayland session),
// the window says so for as long as it runs, and tells each scan that
// reached no window once, at the next tick; on an X11 session it says
// nothing until a scan reaches no window.
TEST_F(MainDialogTest, SaysWhichWindowsGetNoKeysAndTellsEachScanThatReachedNone) {
    const QString notice = QStringLiteral(
        "This is a Wayland session and Pelloran cannot use /dev/uinput, so it types through "
        "XWayland: only windows of X programs get the keys; native Wayland windows get none.");
    // Each session kind gets a fresh dialog and sink, so the two passes share no state.
    for (const bool wayland : {true, false}) {
        SCOPED_TRACE(wayland ? "Wayland" : "X11");
        auto dialog = makeDialog({{0, "COM1", "/dev/a"}});
        auto* message = dialog->findChild<QLabel*>("typingMessage");
        ASSERT_NE(message, nullptr);
        NoWindowSink keys;
        // The second argument is the standing notice; the X11 pass gives an empty one.
        dialog->watchTyping(keys, wayland ? notice : QString());
        dialog->show();
        // The typing message is visible from the start only when a notice is given.
        EXPECT_EQ(message->isVisible(), wayland);
        EXPECT_EQ(message->accessibleName(), wayland ? notice : QString());
        // A tick with no new lost scans leaves the message as it was.
        dialog->onTimer();
        EXPECT_EQ(message->accessibleName(), wayland ? notice : QString());

        // The total goes from 0 to 1: one scan is told, in the singular, "A scan".
        keys.lost = 1;
        dialog->onTimer();
        EXPECT_TRUE(message->isVisible());
        QString said = message->accessibleName();
        // On Wayland the notice stays first, and the lost scan is told after it.
        EXPECT_EQ(said.startsWith(notice), wayland) << said.toStdString();
        EXPECT_TRUE(said.contains("A scan reached no window (at ")) << said.toStdString();
        EXPECT_TRUE(said.contains("no window had the keyboard focus.")) << said.toStdString();
        EXPECT_EQ(said.contains("Native Wayland windows get no keys from Pelloran here."), wayland)
            << said.toStdString();
        // Two more scans before the next tick: told together, once.
        keys.lost = 3;
        // The total goes from 1 to 3, so two scans are told together, as a count.
        dialog->onTimer();
        said = message->accessibleName();
        EXPECT_TRUE(said.contains("2 scans reached no window")) << said.toStdString();
        // A tick with the total unchanged adds nothing, so each lost scan is told only once.
        dialog->onTimer();
        EXPECT_EQ(message->accessibleName(), said);
    }
}

// The wedge's news is told at the next tick: on standard error every item,
// with the time it is told; in the window the latest of each topic, at most
// kShownNews of them, the newest last.
TEST_F(MainDialogTest, TellsTheWedgesNewsInTheWindowAndOnStandardError) {
    auto dialog = makeDialog({{0, "COM1", "/dev/a"}});
    auto* message = dialog->findChild<QLabel*>("typingMessage");
    ASSERT_NE(message, nullptr);
    NoWindowSink keys;
    // An empty notice leaves only news in the message.
    dialog->watchTyping(keys, {});
    QStringList trayMessages;
    dialog->setTrayMessenger([&](const QString& text) { trayMessages << text; });
    dialog->show();
    // One character is noted with its reason, and typed = 3 counts the characters of the scan that
    // were typed.
    pelloran::UntypedCharacters untyped;
    untyped.note(U'\u00E9', "no key of the keyboard's layout types it");
    untyped.typed = 3;
    pelloran::News& news = wedge_->news();
    // News port numbers are the number after COM: 1 is told as COM1 and 2 as COM2. COM1's loss and
    // its return share one topic.
    news.post(pelloran::portLostNews(1, "read /dev/ttyS0: the device hung up"));
    news.post(pelloran::untypedNews(2, untyped));
    news.post(pelloran::portBackNews(1, false));
    // gtest's capture holds standard error until GetCapturedStderr returns it, so the tick's
    // output can be checked line by line.
    testing::internal::CaptureStderr();
    dialog->onTimer();
    const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
    // The time of telling is written as "(at HH:MM:SS): ", with the digits left free.
    const QString time = QStringLiteral(R"(\(at \d\d:\d\d:\d\d\): )");
    // The anchored pattern must match the whole line, not just a part of it.
    const auto matches = [](const QString& text, const QString& pattern) {
        return QRegularExpression(QRegularExpression::anchoredPattern(pattern))
            .match(text)
            .hasMatch();
    };
    // The trailing ".*" leaves the rest of the loss line unchecked.
    const QString lost = "COM1 was lost " + time + R"(read /dev/ttyS0: the device hung up\. .*)";
    const QString keysNews =
        QRegularExpression::escape("COM2: \u00E9 (U+00E9) of a scan was not typed ") + time +
        "no key of the keyboard's layout types it\\. The rest of the scan "
        "was typed\\.";
    const QString back = "COM1 is back " + time + R"(its scans are typed again\.)";
    // Qt may add warnings of its own.
    const QStringList said = err.split('\n').filter(QRegularExpression("^pelloran: "));
    // Every item is written on standard error, in the order it was posted, even the loss that its
    // return later replaces.
    ASSERT_EQ(said.size(), 3) << err.toStdString();
    EXPECT_TRUE(matches(said[0], "pelloran: " + lost)) << said[0].toStdString();
    EXPECT_TRUE(matches(said[1], "pelloran: " + keysNews)) << said[1].toStdString();
    EXPECT_TRUE(matches(said[2], "pelloran: " + back)) << said[2].toStdString();
    // One tray message for the tick, with every item.
    ASSERT_EQ(trayMessages.size(), 1);
    // The tray message holds the same three lines without the prefix, joined by newlines; adding
    // "pelloran: " before each of its lines gives back the standard error lines.
    EXPECT_EQ(QStringLiteral("pelloran: ") +
                  trayMessages[0].split('\n').join(QStringLiteral("\npelloran: ")),
              said.join('\n'));
    // COM1's return takes the place of its loss.
    QStringList shown = message->accessibleName().split('\n');
    // Two topics remain: COM2's untyped keys, and COM1's return, which replaced its loss and is
    // now the newest line.
    ASSERT_EQ(shown.size(), 2) << message->accessibleName().toStdString();
    EXPECT_TRUE(matches(shown[0], keysNews)) << shown[0].toStdString();
    EXPECT_TRUE(matches(shown[1], back)) << shown[1].toStdString();
    EXPECT_TRUE(message->isVisible());

    // More topics than the window shows: the oldest go.
    for (int port = 3; port <= 6; ++port)
        news.post(pelloran::droppingNews(port));
    // This tick's standard error is captured and dropped, since only the window is checked now.
    testing::internal::CaptureStderr();
    dialog->onTimer();
    testing::internal::GetCapturedStderr();
    shown = message->accessibleName().split('\n');
    // Four new topics join the two held ones, and the window keeps only kShownNews lines, the
    // newest last.
    ASSERT_EQ(shown.size(), static_cast<qsizetype>(pelloran::kShownNews));
    // Line i must be port i + 3's news: the older topics, COM2's and COM1's, are gone, and the new
    // ones keep the order in which they were posted.
    for (std::size_t i = 0; i < pelloran::kShownNews; ++i)
        EXPECT_TRUE(shown[static_cast<qsizetype>(i)].startsWith(
            QStringLiteral("COM%1 sends faster than it is typed").arg(i + 3)))
            << shown[static_cast<qsizetype>(i)].toStdString();
}

// A keyboard whose road's state the test sets (an X display lost, and back).
class RoadSink final : public platform::KeySink {
public:
    bool typeCharacter(char32_t, const platform::MayGoOn&, std::string*) override { return true; }
    bool typeEnter(const platform::MayGoOn&, std::string*) override { return true; }
    // The mutex is mutable so that the const roadState can lock it; each read returns a copy taken
    // under the lock.
    platform::RoadState roadState() const override {
        const std::lock_guard lock(mutex);
        return road;
    }
    // Sets the three counters at once, so a read never sees some of them changed and others not.
    void set(std::uint64_t losses, std::uint64_t returns, std::uint64_t scansLost) {
        const std::lock_guard lock(mutex);
        road.losses = losses;
        road.returns = returns;
        road.scansLost = scansLost;
    }
    mutable std::mutex mutex;
    // Nothing has been lost or returned yet; the two strings name the display and give the reason
    // for a loss.
    platform::RoadState road{0, 0, 0, "the X display :1",
                             "the connection to the X display :1 was lost"};
};

// The X display the keys are typed on goes away while scan after scan
// comes: that is told once, in the window, in one tray message and on
// standard error, however many ticks and scans pass; its return is told
// once, with the scans it cost, and takes the loss's place in the window.
TEST_F(MainDialogTest, ALostDisplayIsToldOnceAndItsReturnWithTheScansItCost) {
    auto dialog = makeDialog({{0, "COM1", "/dev/a"}});
    auto* message = dialog->findChild<QLabel*>("typingMessage");
    ASSERT_NE(message, nullptr);
    RoadSink keys;
    dialog->watchTyping(keys, {});
    QStringList trayMessages;
    dialog->setTrayMessenger([&](const QString& text) { trayMessages << text; });
    dialog->show();
    // Runs one tick and returns only the lines on standard error that start with "pelloran: ",
    // dropping anything Qt adds.
    const auto tick = [&] {
        testing::internal::CaptureStderr();
        dialog->onTimer();
        return QString::fromStdString(testing::internal::GetCapturedStderr())
            .split('\n')
            .filter(QRegularExpression("^pelloran: "));
    };
    const QString time = QStringLiteral(R"(\(at \d\d:\d\d:\d\d\): )");
    const auto matches = [](const QString& text, const QString& pattern) {
        return QRegularExpression(QRegularExpression::anchoredPattern(pattern))
            .match(text)
            .hasMatch();
    };
    // With all counters at zero, a tick tells nothing.
    EXPECT_EQ(tick(), QStringList{});

    // One loss, no return, and one scan lost: the loss is outstanding and is told at the next
    // tick.
    keys.set(1, 0, 1);
    const QString lost = "The X display :1 was lost " + time +
                         QRegularExpression::escape(
                             "the connection to the X display :1 was lost. No scan is typed "
                             "until it answers again; Pelloran then opens it again by itself, at "
                             "the next scan, and types again.");
    QStringList said = tick();
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(matches(said[0], "pelloran: " + lost)) << said[0].toStdString();
    // Exactly one tray message is sent for the loss.
    ASSERT_EQ(trayMessages.size(), 1);
    EXPECT_TRUE(matches(message->accessibleName(), lost))
        << message->accessibleName().toStdString();
    // Sixty scans more, over ticks: nothing more is told.
    for (std::uint64_t scans = 2; scans <= 61; scans += 20) {
        // While losses stays at 1 and returns at 0, a rising scan count tells nothing and sends no
        // tray message.
        keys.set(1, 0, scans);
        EXPECT_EQ(tick(), QStringList{});
    }
    EXPECT_EQ(trayMessages.size(), 1);

    // Returns catches up with losses, so the return is told with the total of 61 scans lost.
    keys.set(1, 1, 61);
    const QString back = "The X display :1 answers again " + time +
                         QRegularExpression::escape(
                             "61 scans that came while it was lost were not typed, whole "
                             "or in part. Scans are typed again.");
    said = tick();
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(matches(said[0], "pelloran: " + back)) << said[0].toStdString();
    EXPECT_EQ(trayMessages.size(), 2);
    // In the window the return replaces the loss line.
    EXPECT_TRUE(matches(message->accessibleName(), back))
        << message->accessibleName().toStdString();

    // Lost and back again between two ticks: both told, with that loss's
    // one scan.
    keys.set(2, 2, 62);
    // Losses and returns each rose by one since the last tick, and scans lost rose from 61 to 62.
    // The new loss is told, then its return, with 62 - 61 = 1 scan, in the singular.
    said = tick();
    ASSERT_EQ(said.size(), 2);
    EXPECT_TRUE(matches(said[0], "pelloran: " + lost)) << said[0].toStdString();
    EXPECT_TRUE(said[1].endsWith(
        "a scan that came while it was lost was not typed, whole or in part. Scans are typed "
        "again."))
        << said[1].toStdString();
}

// A note that holds only while its port is paused ("COM1 is back ... it
// stays paused", bytes dropped "... The port is paused") goes once the user
// resumes or disconnects the port; the other notes stay.
TEST_F(MainDialogTest, NotesOfAPauseGoWhenThePortIsResumedOrDisconnected) {
    platform::PtyPair pty;
    devices_[1] = pty.slavePath();
    auto dialog = makeDialog({{0, "COM1", pty.slavePath()}});
    auto* message = dialog->findChild<QLabel*>("typingMessage");
    ASSERT_NE(message, nullptr);
    NoWindowSink keys;
    dialog->watchTyping(keys, {});
    // Tray messages are discarded; this test reads only the window.
    dialog->setTrayMessenger([](const QString&) {});
    choose(*dialog, "COM1");
    dialog->connectOrDisconnect();
    ASSERT_TRUE(wedge_->connected(1));
    // The first pass ends the pause with Resume and leaves the port connected; the second pauses
    // again and then disconnects.
    for (const bool disconnect : {false, true}) {
        SCOPED_TRACE(disconnect ? "Disconnect" : "Resume");
        dialog->togglePause();
        ASSERT_TRUE(wedge_->paused(1));
        // The true flag makes this the return note that says the port stays paused.
        wedge_->news().post(pelloran::portBackNews(1, true));
        // Seven bytes dropped, ending because the port is paused; this note too holds only while
        // the pause lasts.
        wedge_->news().post(pelloran::droppedNews(1, 7, pelloran::DropsEnded::Paused));
        // COM2's news does not depend on COM1's pause and must survive it.
        wedge_->news().post(pelloran::droppingNews(2));
        testing::internal::CaptureStderr();
        dialog->onTimer();
        testing::internal::GetCapturedStderr();
        // All three notes are shown before the pause ends.
        ASSERT_EQ(message->accessibleName().split('\n').size(), 3)
            << message->accessibleName().toStdString();
        if (disconnect)
            dialog->connectOrDisconnect();
        else
            dialog->togglePause();
        EXPECT_FALSE(wedge_->paused(1));
        const QString shown = message->accessibleName();
        EXPECT_FALSE(shown.contains("paused")) << shown.toStdString();
        // Only COM2's note is left, now at the top.
        EXPECT_TRUE(shown.startsWith("COM2 sends faster than it is typed")) << shown.toStdString();
    }
}

// A paused port is lost (its device goes away) while the focus is on its
// Resume button: the button still reads Resume and keeps the focus, so
// that the next Space resumes the port rather than open what follows it;
// the port stays paused, or resumed, through its reopening.
TEST_F(MainDialogTest, APausedPortThatIsLostKeepsItsResumeButtonAndTheFocus) {
    auto pty = std::make_unique<platform::PtyPair>();
    // COM1's device path is a symlink, so the same path can later point at a new pty and the port
    // can reopen under its old name.
    const auto link = std::filesystem::path(dir_.filePath("COM1").toStdString());
    std::filesystem::create_symlink(pty->slavePath(), link);
    devices_[1] = link.string();
    auto dialog = makeDialog({{0, "COM1", link.string()}});
    choose(*dialog, "COM1");
    dialog->show();
    // The window must be active before focus and key clicks reach its buttons.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    dialog->connectOrDisconnect();
    ASSERT_TRUE(wedge_->connected(1));
    auto* pause = dialog->findChild<QPushButton*>("pause");
    ASSERT_NE(pause, nullptr);
    pause->setFocus();
    // Space on the focused button presses it, pausing the port.
    QTest::keyClick(pause, Qt::Key_Space);
    ASSERT_TRUE(wedge_->paused(1));
    ASSERT_EQ(pause->text(), "Resume");

    pty.reset();  // COM1's device goes away
    // The wedge notices the loss on its own; the test polls for up to ten seconds until port 1's
    // status reads 0.
    ASSERT_TRUE(QTest::qWaitFor([&] { return wedge_->status(1) == 0; }, 10000));
    // The tick takes up the loss, after which the status reads -1, and the button must not change.
    dialog->onTimer();
    ASSERT_EQ(wedge_->status(1), -1);
    EXPECT_EQ(pause->text(), "Resume");
    EXPECT_TRUE(pause->isEnabled());
    EXPECT_EQ(menuTexts(dialog->trayMenu()).at(1), "Resume");
    // (Space where the focus went instead would open a dialog and wait.)
    ASSERT_EQ(QApplication::focusWidget(), pause)
        << "the focus went to " << QApplication::focusWidget()->objectName().toStdString();

    // The same Space now resumes the port, even though its device is gone.
    QTest::keyClick(pause, Qt::Key_Space);
    EXPECT_FALSE(wedge_->paused(1)) << "Space did not resume the lost port";
    EXPECT_EQ(pause->text(), "Pause");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "Space opened a dialog";

    // A new pty appears behind the same link path.
    pty = std::make_unique<platform::PtyPair>();
    std::filesystem::remove(link);
    std::filesystem::create_symlink(pty->slavePath(), link);
    // The virtual clock moves on a second so that the tick may reopen the port.
    clock_.advance(1s);
    dialog->onTimer();
    ASSERT_TRUE(wedge_->connected(1));
    EXPECT_FALSE(wedge_->paused(1));
    // Reopening the port leaves the focus where it was.
    EXPECT_EQ(QApplication::focusWidget(), pause);
    EXPECT_TRUE(errors_.isEmpty());
}

// The box that says a port did not open shows a device path in its reason
// whole, with no place to break a line inside it.
TEST(PelloranTexts, TheOpenFailureBoxKeepsADevicePathWhole) {
    const QString reason = QStringLiteral(
        "cannot open /dev/serial/by-id/usb-Lorem_Ipsum_Serial_Adapter_0123456789ABCDEF-if00-port0");
    // The box is built with the open failure text and a reason holding a long device path.
    const auto box =
        pelloran::errorBox(nullptr, QString::fromLatin1(pelloran::kOpenFailText), reason);
    // The informative text is the reason passed through keepingPathsWhole, and the check after it
    // shows that this changes the reason.
    EXPECT_EQ(box->informativeText(), pelloran::keepingPathsWhole(reason));
    EXPECT_NE(box->informativeText(), reason);
}

// The texts that name paths wrap between words, never inside a path, at
// any width that holds the longest path.
TEST(PelloranTexts, NoLineBreaksInsideAPath) {
    const QString text = QStringLiteral(
        "No way to type keystrokes in this Wayland session: Pelloran types through "
        "/dev/uinput, and /dev/uinput does not exist (the uinput module is not loaded) (see "
        "\"Typing on Wayland\" in the README); nor is there an XWayland display ($DISPLAY is "
        "not set) to type into X programs, and /run/user/1000/wayland-0 has no X display.");
    const QString shown = pelloran::keepingPathsWhole(text);
    // The paths are passed through the same function, so they can be found as they appear in the
    // shown text. "/dev/uinput" is checked both with and without its trailing comma.
    QStringList paths;
    for (const char* path : {"/dev/uinput,", "/dev/uinput", "/run/user/1000/wayland-0"})
        paths << pelloran::keepingPathsWhole(QString::fromLatin1(path));
    const QFont font = QApplication::font();
    // Widths run from 200 to 600 in steps of five, each laid out afresh.
    for (int width = 200; width <= 600; width += 5) {
        QTextLayout layout(shown, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        std::vector<int> starts;
        // Each line is given the width and its start offset is recorded; createLine returns an
        // invalid line once the text is used up.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            starts.push_back(line.textStart());
        }
        layout.endLayout();
        // The text must wrap at least once, or the check below would prove nothing.
        ASSERT_GT(starts.size(), 1u) << "the text fits on one line at width " << width;
        for (const int start : starts) {
            for (const QString& path : paths) {
                // Every occurrence of each path is checked. A line that starts strictly inside a
                // path fails, while a line that starts at the path's first character is allowed.
                for (qsizetype at = shown.indexOf(path); at >= 0; at = shown.indexOf(path, at + 1))
                    EXPECT_FALSE(start > at && start < at + path.size())
                        << "a line starts inside " << path.toStdString() << " at width " << width;
            }
        }
    }
}

TEST_F(MainDialogTest, ConnectWithoutAChoiceOpensTheListedPort) {
    platform::PtyPair pty;
    devices_[2] = pty.slavePath();
    // The saved "COM2" selects COM2's entry at start-up, with no choice made by the test.
    settings_->setValue("Port", "COM2");
    auto dialog = makeDialog({{0, "COM1", "/dev/a"}, {1, "COM2", pty.slavePath()}});
    // Connecting with no choice made opens the selected entry and makes port 2 current.
    dialog->connectOrDisconnect();
    EXPECT_EQ(dialog->currentPort(), 2);
    EXPECT_TRUE(wedge_->connected(2));
}

TEST_F(MainDialogTest, ReconnectionKeepsTheUsersCurrentPort) {
    auto pty = std::make_unique<platform::PtyPair>();
    const auto link = std::filesystem::path(dir_.filePath("COM1").toStdString());
    std::filesystem::create_symlink(pty->slavePath(), link);
    devices_[1] = link.string();
    // COM2's path has no devices_ entry; it is only chosen, never connected.
    auto dialog = makeDialog({{0, "COM1", link.string()}, {1, "COM2", "/dev/none"}});
    choose(*dialog, "COM1");
    dialog->connectOrDisconnect();
    ASSERT_TRUE(wedge_->connected(1));
    // The user moves to COM2 while COM1 stays connected.
    choose(*dialog, "COM2");

    pty.reset();  // COM1's device goes away
    // This wait runs on real time, up to ten seconds, letting events run each millisecond until
    // the wedge reports the loss.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (wedge_->status(1) != 0 && std::chrono::steady_clock::now() < end)
        QTest::qWait(1);
    ASSERT_EQ(wedge_->status(1), 0);
    // The tick turns the loss into status -1, and the user's choice of COM2 stays.
    dialog->onTimer();
    EXPECT_EQ(wedge_->status(1), -1);
    EXPECT_EQ(dialog->currentPort(), 2);

    pty = std::make_unique<platform::PtyPair>();
    std::filesystem::remove(link);
    std::filesystem::create_symlink(pty->slavePath(), link);
    // After a second on the virtual clock, the next tick reopens COM1 through the new pty behind
    // the link.
    clock_.advance(1s);
    dialog->onTimer();
    EXPECT_TRUE(wedge_->connected(1));
    EXPECT_EQ(dialog->currentPort(), 2);
    // COM1 reconnects by itself, yet the dialog keeps showing COM2, which is not connected, so its
    // button reads Connect.
    EXPECT_EQ(dialog->findChild<QPushButton*>("connect")->text(), "Connect");
    EXPECT_TRUE(errors_.isEmpty());
}

TEST_F(MainDialogTest, TitleBarCloseSavesTheProfileAndExitDoesNot) {
    {
        auto dialog = makeDialog({{0, "COM1", "/dev/a"}, {2, "COM3", "/dev/b"}});
        choose(*dialog, "COM3");
        combo(dialog.get(), "baudRate")->setCurrentIndex(4);
        combo(dialog.get(), "parity")->setCurrentIndex(2);
        combo(dialog.get(), "dataBit")->setCurrentIndex(0);
        combo(dialog.get(), "stopBit")->setCurrentIndex(1);
        // Leaving through exitWithoutSaving writes nothing, so the profile ends with no keys at
        // all.
        dialog->exitWithoutSaving();
    }
    EXPECT_TRUE(settings_->allKeys().isEmpty());

    {
        auto dialog = makeDialog({{0, "COM1", "/dev/a"}, {2, "COM3", "/dev/b"}});
        dialog->show();
        choose(*dialog, "COM3");
        combo(dialog.get(), "baudRate")->setCurrentIndex(4);
        combo(dialog.get(), "parity")->setCurrentIndex(2);
        combo(dialog.get(), "dataBit")->setCurrentIndex(0);
        combo(dialog.get(), "stopBit")->setCurrentIndex(1);
        // The close behaves like the title bar's close: it hides the dialog and writes the
        // profile.
        dialog->close();
        EXPECT_FALSE(dialog->isVisible());
    }
    QSettings reread(dir_.filePath("pelloran.ini"), QSettings::IniFormat);
    EXPECT_EQ(reread.value("Port").toString(), "COM3");
    // The profile stores list indexes, not values: 4 is the fifth baud rate, 9600.
    EXPECT_EQ(reread.value("Baud rate").toInt(), 4);
    EXPECT_EQ(reread.value("Parity").toInt(), 2);
    EXPECT_EQ(reread.value("Databit").toInt(), 0);
    EXPECT_EQ(reread.value("Stop bit").toInt(), 1);

    // And they come back at the next start.
    auto again = makeDialog({{0, "COM1", "/dev/a"}, {2, "COM3", "/dev/b"}});
    EXPECT_EQ(combo(again.get(), "port")->currentText(), "COM3 /dev/b");
    // The four fields are the baud rate, parity, data bit and stop bit indexes, in that order.
    EXPECT_EQ(again->lineSettings(), (pelloran::LineSettings{4, 2, 0, 1}));
}

// Writing the profile may take long (a disk under load, a home folder on
// the network): the title bar's close stops the typing first, so that no
// key comes while it writes.
TEST_F(MainDialogTest, TheTitleBarsCloseStopsTheTypingBeforeItWritesTheProfile) {
    // A profile whose writes ask the wedge how many ports are open.
    static std::function<void()> written;
    // registerFormat takes plain function pointers, so both lambdas capture nothing and reach the
    // test through the static written. Reading succeeds with no values, and every write calls the
    // hook and then reports success.
    const QSettings::Format watched = QSettings::registerFormat(
        QStringLiteral("watched"), [](QIODevice&, QSettings::SettingsMap&) { return true; },
        [](QIODevice&, const QSettings::SettingsMap&) {
            if (written)
                written();
            return true;
        });
    // The profile file lives in dir_ and uses the watched format, so each write runs the hook.
    QSettings profile(dir_.filePath("pelloran.watched"), watched);
    platform::PtyPair com1;
    devices_[1] = com1.slavePath();
    // The dialog is built by hand, not through makeDialog, so that it uses this profile and not
    // the fixture's.
    MainDialog dialog(*wedge_, profile, {{0, "COM1", com1.slavePath()}});
    dialog.show();
    choose(dialog, "COM1");
    dialog.connectOrDisconnect();
    ASSERT_TRUE(wedge_->connected(1));

    int openWhileWriting = -1;
    // While the profile is written, the hook records how many ports the wedge has open.
    written = [&] { openWhileWriting = wedge_->openCount(); };
    dialog.close();
    // written is static and would outlive this test, so it is cleared at once.
    written = nullptr;
    EXPECT_EQ(openWhileWriting, 0) << "the profile was written while the port typed";
}

TEST_F(MainDialogTest, ProfileDefaultsAndDamagedValues) {
    auto fresh = makeDialog();
    // Index 1 in the baud rate list is 1200; the other three fields are the zero-based indexes of
    // parity, data bit and stop bit.
    EXPECT_EQ(fresh->lineSettings(), (pelloran::LineSettings{1, 0, 1, 0}));  // 1200 8N1
    // Each value is damaged in its own way: 99 lies past the eleven baud rates, "odd" is not a
    // number, -1 is negative, and 2147483648 is one past the largest 32-bit int. Every field falls
    // back to its default.
    settings_->setValue("Baud rate", 99);
    settings_->setValue("Parity", "odd");
    settings_->setValue("Databit", -1);
    settings_->setValue("Stop bit", "2147483648");
    auto damaged = makeDialog();
    EXPECT_EQ(damaged->lineSettings(), (pelloran::LineSettings{1, 0, 1, 0}));
}

TEST_F(MainDialogTest, EnterAndEscDoNotEndTheDialog) {
    auto dialog = makeDialog();
    dialog->show();
    // Return, Enter and Escape are the keys a QDialog would take to accept or reject.
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    QTest::keyClick(dialog.get(), Qt::Key_Enter);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    // result stays 0, the value a QDialog holds before it is accepted.
    EXPECT_EQ(dialog->result(), 0);
}

// The Options dialog.
struct OptionsFixture {
    // Options starts at its defaults, which the tests below rely on.
    pelloran::Options options;
    QStringList refusals;
    // The dialog gets the fixture's options, and refuse collects each refusal's text instead of
    // showing it.
    std::unique_ptr<OptionsDialog> open(bool editable = true) {
        auto d = std::make_unique<OptionsDialog>(options, editable);
        d->refuse = [this](QWidget*, const QString& text) { refusals << text; };
        return d;
    }
};

// The five fields are changed through their widgets and then cancelled.
TEST(OptionsDialogTest, CancelRestoresAllFiveValues) {
    OptionsFixture f;
    auto dialog = f.open();
    dialog->findChild<QCheckBox*>("comInfoDisplay")->setChecked(true);
    dialog->findChild<QCheckBox*>("sendEnterKey")->setChecked(true);
    dialog->findChild<QLineEdit*>("reconnectionDelay")->setText("3000");
    dialog->findChild<QComboBox*>("encoding")->setCurrentIndex(4);
    dialog->findChild<QComboBox*>("endChar")->setCurrentIndex(2);
    dialog->reject();
    // Whatever the widgets changed, reject leaves the options at their defaults: both flags off, a
    // delay of 1000 ms, encoding 0 and end character 13.
    EXPECT_FALSE(f.options.portPrefix);
    EXPECT_FALSE(f.options.sendEnter);
    EXPECT_EQ(f.options.reconnectDelayMs, 1000);
    EXPECT_EQ(f.options.encoding, 0);
    EXPECT_EQ(f.options.endCharacter, 13);
}

TEST(OptionsDialogTest, OkTakesTheValues) {
    OptionsFixture f;
    auto dialog = f.open();
    // The default end character 13 is CR, 0x0D, and its list is hidden while sendEnter is off.
    EXPECT_EQ(dialog->findChild<QComboBox*>("endChar")->currentText(), "CR    [0D]");
    EXPECT_TRUE(dialog->findChild<QComboBox*>("endChar")->isHidden());
    EXPECT_EQ(dialog->findChild<QComboBox*>("encoding")->itemText(5), "Thai(CP 874)");
    dialog->findChild<QCheckBox*>("comInfoDisplay")->setChecked(true);
    dialog->findChild<QLineEdit*>("reconnectionDelay")->setText("2500");
    dialog->findChild<QComboBox*>("encoding")->setCurrentIndex(1);
    // Index 9 is LF, which is stored as 10 (0x0A).
    dialog->findChild<QComboBox*>("endChar")->setCurrentIndex(9);  // LF
    // Only accept writes the widgets' values into the options.
    dialog->accept();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(f.options.portPrefix);
    EXPECT_EQ(f.options.reconnectDelayMs, 2500);
    EXPECT_EQ(f.options.encoding, 1);
    EXPECT_EQ(f.options.endCharacter, 10);
}

TEST(OptionsDialogTest, DelayMustBeWithin500And5000) {
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {{"499", false},  {"500", true}, {"5000", true},
                 {"5001", false}, {"", false},   {"1e3", false}};
    for (const auto& c : cases) {
        OptionsFixture f;
        auto dialog = f.open();
        dialog->findChild<QLineEdit*>("reconnectionDelay")->setText(c.text);
        dialog->accept();
        EXPECT_EQ(dialog->result() == QDialog::Accepted, c.accepted) << c.text;
        // Each refused value calls refuse exactly once, and an accepted one not at all.
        EXPECT_EQ(f.refusals.size(), c.accepted ? 0 : 1) << c.text;
        if (!c.accepted) {
            // A refused value leaves the delay at its default, 1000 ms.
            EXPECT_EQ(f.options.reconnectDelayMs, 1000) << c.text;
        }
    }
}

TEST(OptionsDialogTest, EndCharacterIsEditableOnlyWithNoPortOpen) {
    OptionsFixture f;
    // The flag says whether the end character may be edited; the test's name ties false to a port
    // being open.
    EXPECT_TRUE(f.open(true)->findChild<QComboBox*>("endChar")->isEnabled());
    EXPECT_FALSE(f.open(false)->findChild<QComboBox*>("endChar")->isEnabled());
}

}  // namespace

int main(int argc, char** argv) {
    // Qt requires the QApplication to exist before any widget is created, so it is built before
    // the tests are set up and run.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return fennick::test::runAllTests();
}
