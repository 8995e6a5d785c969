// Pelloran's windows on a private desktop (Xvfb with openbox): each one
// reaches the window manager with the program's icon and at least the width
// its title needs, so the title bar shows the whole title; Options, About
// and the error box open over the main dialog, transient for it and
// centred, or by themselves in the middle of the screen while the main
// dialog is hidden in the tray. By keyboard, with real key presses: Space
// presses the main dialog's focused button, Enter (which a scanner may type
// into it) presses nothing there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>

#include "about_dialog.h"
#include "desktop_session.h"
#include "desktop_windows.h"
#include "main_dialog.h"
#include "options_dialog.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "wedge.h"
#include "x_window_checks.h"
#include "x_windows.h"
// Xlib's macros clash with GoogleTest and Qt: include it last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using fennick::test::DesktopKey;
using fennick::test::XRect;
using namespace fennick::test::keys;

using fennick::test::desktopWindows;

// Skips where Xvfb or openbox is not installed (the test program fails at
// start-up when they are and do not start); sets the program's windows up.
#define NEED_DESKTOP()                                         \
    do {                                                       \
        if (fennick::test::desktopKeys() == nullptr)           \
            GTEST_SKIP() << fennick::test::noDesktopReason();  \
        fennick::setUpDesktopWindows(pelloran::programIcon()); \
    } while (false)

::testing::AssertionResult framed(const QWidget& window) {
    if (fennick::test::placedOnX(*desktopWindows(), window))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the window manager never placed the window: "
                                         << fennick::test::placementOnX(*desktopWindows(), window);
}

XRect frameRect(const QWidget& window) {
    return fennick::test::frameOnX(*desktopWindows(), window);
}

TEST(PelloranWindows, ReachTheWindowManagerWithTheIconAndTheirTitlesWidth) {
    NEED_DESKTOP();
    Display* x = XOpenDisplay(fennick::test::desktopDisplay().c_str());
    ASSERT_TRUE(x);
    pelloran::AboutDialog about(pelloran::programIcon());
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Pelloran"),
                    QStringLiteral("Port open fail!!"));
    for (QWidget* window : std::initializer_list<QWidget*>{&about, &box}) {
        SCOPED_TRACE(window->windowTitle().toStdString());
        window->show();
        const Window id = static_cast<Window>(window->winId());
        ASSERT_TRUE(framed(*window));
        XWindowAttributes attributes{};
        ASSERT_TRUE(XGetWindowAttributes(x, id, &attributes));
        EXPECT_GE(attributes.width, fennick::titleBarWidth(*window));
        XSizeHints hints{};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(x, id, &hints, &supplied));
        ASSERT_TRUE(hints.flags & PMinSize);
        EXPECT_GE(hints.min_width, fennick::titleBarWidth(*window)) << "the least width it may get";
        const std::vector<long> icon = desktopWindows()->property(id, "_NET_WM_ICON");
        EXPECT_GE(icon.size(), 2u + 16u * 16u) << "the program's icon, not the generic one";
        window->hide();
    }
    XCloseDisplay(x);
}

// The main dialog with no port to open; what its buttons did.
class MainDialogKeys : public ::testing::Test {
protected:
    void SetUp() override {
        if (fennick::test::desktopKeys() == nullptr)
            GTEST_SKIP() << fennick::test::noDesktopReason();
        ASSERT_TRUE(dir_.isValid());
        dialog_->setErrorReporter(
            [this](QWidget*, const QString& text, const QString&) { errors_ << text; });
        // A dialog that a button opens is noted and closed at once.
        QObject::connect(&watch_, &QTimer::timeout, &watch_, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal != nullptr && modal != dialog_.get()) {
                opened_ << modal->windowTitle();
                modal->close();
            }
        });
        watch_.start(10);
        dialog_->show();
        ASSERT_TRUE(fennick::test::activateOnDesktop(*dialog_));
    }

    // What the dialog did after `key` on `w`: the windows it opened and the
    // failures it reported.
    QStringList after(const DesktopKey& key, const char* w) {
        auto* widget = dialog_->findChild<QWidget*>(QString::fromLatin1(w));
        if (widget == nullptr) {
            ADD_FAILURE() << "the dialog has no control " << w;
            return {};
        }
        // A key before has ended the dialog: no key reaches it any more.
        if (!dialog_->isVisible()) {
            ADD_FAILURE() << "the dialog has closed";
            return {QStringLiteral("(closed)")};
        }
        // The window a key before opened has closed; the main dialog has the
        // keys again once the window manager has made it active again.
        if (!fennick::test::focusOnDesktop(*widget, Qt::TabFocusReason)) {
            ADD_FAILURE() << w << " never got the focus";
            return {QStringLiteral("(no focus)")};
        }
        // A button acts on the key's press or its release, at once; a window
        // it opens is noted and closed before the release is through.
        fennick::test::pressOnDesktop(key, *dialog_);
        return opened_ + errors_;
    }

    QTemporaryDir dir_;
    QSettings settings_{dir_.filePath("pelloran.ini"), QSettings::IniFormat};
    platform::RecordingKeySink typed_;
    platform::VirtualClock clock_;
    pelloran::Wedge wedge_{
        typed_, clock_,
        [](const std::string&, const std::optional<platform::SerialSettings>&,
           platform::SerialAccess) { return std::unique_ptr<platform::SerialPort>(); },
        [](int) { return std::optional<std::string>(); }};
    std::unique_ptr<pelloran::MainDialog> dialog_ = std::make_unique<pelloran::MainDialog>(
        wedge_, settings_, std::vector<platform::PortEntry>{});
    QTimer watch_;
    QStringList opened_;
    QStringList errors_;
};

// Space presses the focused button.
TEST_F(MainDialogKeys, SpacePressesTheFocusedButton) {
    EXPECT_EQ(after(kSpace, "about"), QStringList{"About Pelloran"});
    opened_.clear();
    EXPECT_EQ(after(kSpace, "options"), QStringList{"Options"});
    opened_.clear();
    const QStringList connect = after(kSpace, "connect");
    ASSERT_EQ(connect.size(), 1);
    EXPECT_TRUE(connect[0].startsWith("Port open fail!!")) << connect[0].toStdString();
    EXPECT_TRUE(dialog_->isVisible());
}

// Enter, which a scanner may type into the dialog, presses nothing: not on
// a button, not in a field.
TEST_F(MainDialogKeys, EnterPressesNothing) {
    for (const DesktopKey& key : {kReturn, kKeypadEnter}) {
        for (const char* w : {"connect", "options", "about", "exit", "port", "baudRate"}) {
            EXPECT_EQ(after(key, w), QStringList()) << key.name << " on " << w;
            ASSERT_TRUE(dialog_->isVisible()) << key.name << " on " << w;
        }
    }
}

// Tab and Shift+Tab leave each of the dialog's drop-down lists for the next
// or previous control; the list keeps its entry.
TEST_F(MainDialogKeys, TabLeavesEachList) {
    int lists = 0;
    for (QComboBox* list : dialog_->findChildren<QComboBox*>()) {
        if (!list->isVisible() || !list->isEnabled())
            continue;
        ++lists;
        for (const DesktopKey& key : {kTab, kShiftTab}) {
            SCOPED_TRACE(list->objectName().toStdString() + ", " + key.name);
            const int entry = list->currentIndex();
            list->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(QApplication::focusWidget(), list);
            fennick::test::pressOnDesktop(key, *dialog_);
            EXPECT_NE(QApplication::focusWidget(), list);
            EXPECT_EQ(list->currentIndex(), entry);
        }
    }
    EXPECT_GE(lists, 4);
}

// Options, About and the box that says a port would not open, with the main
// dialog on the screen and hidden in the tray.
TEST(PelloranWindows, DialogsAndBoxesOpenOverTheMainDialogOrInTheMiddleWhenItIsHidden) {
    NEED_DESKTOP();
    struct Case {
        const char* title;
        std::function<void(pelloran::MainDialog&)> open;
    };
    const Case cases[] = {
        {"Options", [](pelloran::MainDialog& d) { d.showOptions(); }},
        {"About Pelloran", [](pelloran::MainDialog& d) { d.showAbout(); }},
        {"Pelloran", [](pelloran::MainDialog& d) { d.connectOrDisconnect(); }},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QSettings settings(dir.filePath("pelloran.ini"), QSettings::IniFormat);
    platform::RecordingKeySink keys;
    platform::VirtualClock clock;
    pelloran::Wedge wedge(
        keys, clock,
        [](const std::string&, const std::optional<platform::SerialSettings>&,
           platform::SerialAccess) -> std::unique_ptr<platform::SerialPort> { return nullptr; },
        [](int) -> std::optional<std::string> { return std::string("/nonexistent/tty"); });
    pelloran::MainDialog main(wedge, settings, {});
    const XRect screen = desktopWindows()->workArea();
    for (const bool hidden : {false, true}) {
        if (hidden)
            main.hide();
        else
            main.show();
        if (!hidden) {
            ASSERT_TRUE(framed(main));
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.title) + (hidden ? " from the tray" : ""));
            bool seen = false;
            QTimer poll;
            poll.setInterval(10);
            const QDeadlineTimer limit(fennick::test::kDesktopWaitMs);
            QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
                QWidget* shown = QApplication::activeModalWidget();
                if (shown == nullptr)
                    return;
                if (!fennick::test::isPlacedOnX(*desktopWindows(), *shown)) {
                    if (limit.hasExpired()) {
                        poll.stop();
                        ADD_FAILURE() << "the window manager never placed the window: "
                                      << fennick::test::placementOnX(*desktopWindows(), *shown);
                        shown->close();
                    }
                    return;
                }
                poll.stop();
                seen = true;
                EXPECT_EQ(shown->windowTitle(), QString::fromLatin1(c.title));
                const XRect placed = frameRect(*shown);
                EXPECT_TRUE(screen.contains(placed)) << toString(placed);
                const XRect over = hidden ? screen : frameRect(main);
                const unsigned long owner = desktopWindows()->transientFor(shown->winId());
                EXPECT_EQ(owner == main.winId(), !hidden) << "transient for the main dialog";
                EXPECT_TRUE(fennick::test::centredOver(placed, over));
                shown->close();
            });
            poll.start();
            c.open(main);
            EXPECT_TRUE(seen);
        }
    }
    main.exitWithoutSaving();
}

// The boxes Pelloran shows at start-up, before it has a window (no way to
// type, an unreadable profile), open in the middle of the screen's work
// area; the Options dialog's refusal opens over the Options dialog.
TEST(PelloranWindows, BoxesWithoutAWindowOpenInTheMiddleAndTheOptionsRefusalOverOptions) {
    NEED_DESKTOP();
    pelloran::Options options;
    pelloran::OptionsDialog optionsDialog(options, true);
    const struct {
        const char* name;
        std::function<void()> open;
        QWidget* over;  // null: the work area
    } cases[] = {
        {"start-up warning",
         [] {
             QMessageBox::warning(nullptr, QStringLiteral("Pelloran"),
                                  QStringLiteral("The profile cannot be read."));
         },
         nullptr},
        {"start-up error",
         [] {
             QMessageBox::critical(nullptr, QStringLiteral("Pelloran"),
                                   QStringLiteral("No way to type keystrokes here: none"));
         },
         nullptr},
        {"Options refusal",
         [&] {
             optionsDialog.findChild<QLineEdit*>(QStringLiteral("reconnectionDelay"))
                 ->setText(QStringLiteral("x"));
             optionsDialog.show();
             ASSERT_TRUE(framed(optionsDialog));
             optionsDialog.accept();
             optionsDialog.hide();
         },
         &optionsDialog},
    };
    const XRect area = desktopWindows()->workArea();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool seen = false;
        QTimer poll;
        poll.setInterval(10);
        const QDeadlineTimer limit(fennick::test::kDesktopWaitMs);
        QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box == nullptr || !fennick::test::isPlacedOnX(*desktopWindows(), *box)) {
                // A window that never gets there is closed, so that the
                // test goes on.
                if (modal != nullptr && limit.hasExpired()) {
                    poll.stop();
                    ADD_FAILURE() << "no box placed by the window manager: "
                                  << fennick::test::placementOnX(*desktopWindows(), *modal);
                    modal->close();
                }
                return;
            }
            poll.stop();
            seen = true;
            const XRect placed = frameRect(*box);
            const XRect over = c.over != nullptr ? frameRect(*c.over) : area;
            EXPECT_TRUE(area.contains(placed)) << toString(placed);
            EXPECT_TRUE(fennick::test::centredOver(placed, over));
            box->done(0);
        });
        poll.start();
        c.open();
        EXPECT_TRUE(seen);
    }
}

}  // namespace
