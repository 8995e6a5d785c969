// Pelloran's main dialog on a 1280 x 720 screen with a panel (a private
// desktop: Xvfb with openbox), at the scale factor the program runs at
// (QT_SCALE_FACTOR 1, 1.5 and 2: tests/pelloran/CMakeLists.txt), with every
// note it can show at its longest: the road's notice, the port map's
// problems, and the news (scans that reached no window, characters not
// typed, a port lost, bytes dropped). Each note shows whole, in a window
// that lies within the work area with its buttons in view; where the screen
// has no room for all, the body scrolls to the rest, also by keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include "desktop_session.h"
#include "desktop_windows.h"
#include "main_dialog.h"
#include "news.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "wedge.h"
#include "window_place.h"
#include "x_window_checks.h"
#include "x_windows.h"

namespace {

using fennick::test::DesktopKey;
using fennick::test::XRect;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;
constexpr int kPanelHeight = 44;

std::string factorName() {
    const char* factor = std::getenv("QT_SCALE_FACTOR");
    return factor != nullptr ? factor : "1";
}

// The notice of the road that reaches X windows only, as the keyboard
// gives it.
QString waylandNotice() {
    platform::Session session;
    session.display = ":1";
    session.waylandDisplay = "wayland-0";
    const platform::KeySinkMakers makers{
        [](const std::string&, std::string*) -> std::unique_ptr<platform::KeySink> {
            return std::make_unique<platform::RecordingKeySink>();
        },
        [](const std::string& device, std::string* error) -> std::unique_ptr<platform::KeySink> {
            *error = device + " is not writable by this user";
            return nullptr;
        },
    };
    return QString::fromStdString(platform::chooseKeySink(session, makers).notice);
}

// A device path as long as a user may name one in the port map.
std::string longPath() {
    return "/dev/serial/by-path/" + std::string(180, 'p') + "-usb-0:1.4.3:1.0-port0";
}

// News at its longest: characters of four bytes, more than are named, the
// three reasons a scan may give; a port's number at its highest; a count of
// bytes at its most.
std::vector<pelloran::NewsItem> longestNews() {
    pelloran::UntypedCharacters untyped;
    for (char32_t c = 0x1F600; c < 0x1F600 + 20; ++c)
        untyped.note(c, "");
    untyped.reasons = {
        "the X server refused to lend it a spare keycode: BadValue (integer parameter out of "
        "range for operation) for request XKEYBOARD SetMap",
        "no key of the keyboard's layout types it, and the keymap has no spare keycode to lend it",
        "the connection to the X display :1 was lost",
    };
    untyped.typed = 1;
    return {pelloran::untypedNews(256, untyped),
            pelloran::portLostNews(
                255, "read " + longPath() + ": the device hung up (Input/output error)"),
            pelloran::droppedNews(254, std::numeric_limits<std::uint64_t>::max(),
                                  pelloran::DropsEnded::Paused),
            pelloran::droppingNews(253)};
}

// Every scan of a keyboard reached no window, as many as may be counted.
class NoWindowKeys final : public platform::KeySink {
public:
    bool typeCharacter(char32_t, const platform::MayGoOn&, std::string*) override { return true; }
    bool typeEnter(const platform::MayGoOn&, std::string*) override { return true; }
    std::uint64_t scansToNoWindow() const override { return lost; }
    std::uint64_t lost = 0;
};

class ScaledMainDialog : public ::testing::Test {
protected:
    void SetUp() override {
        x_ = fennick::test::desktopWindows();
        if (x_ == nullptr)
            GTEST_SKIP() << fennick::test::noDesktopReason();
        fennick::setUpDesktopWindows(pelloran::programIcon());
        ASSERT_TRUE(dir_.isValid());
    }

    // Checks that `dialog`, as it is now on the screen, shows every note
    // whole and its buttons in view, and lies within the work area.
    void expectWhole(pelloran::MainDialog& dialog, const std::string& name) {
        ASSERT_TRUE(fennick::test::placedOnX(*x_, dialog)) << name;
        const XRect area = x_->workArea();
        const XRect frame = fennick::test::frameOnX(*x_, dialog);
        EXPECT_TRUE(area.contains(frame))
            << name << ": " << toString(frame) << " in " << toString(area);
        for (const char* button : {"connect", "pause", "options", "about", "exit"}) {
            auto* b = dialog.findChild<QPushButton*>(QString::fromLatin1(button));
            ASSERT_NE(b, nullptr) << button;
            const QRect at(b->mapTo(&dialog, QPoint(0, 0)), b->size());
            EXPECT_TRUE(b->isVisible() && dialog.rect().contains(at))
                << name << ": the button " << button << " is out of view";
        }
        const auto* body = dialog.findChild<fennick::ScrollingBody*>();
        ASSERT_NE(body, nullptr);
        const QWidget* contents = body->widget();
        const auto scrollBarShown = [body] {
            return body->verticalScrollBar()->isVisible() ||
                   body->horizontalScrollBar()->isVisible();
        };
        // The window manager takes the window's new size a moment after the
        // window asked for it: until then the body's viewport is the old
        // size. Once settled, each note is in view or the body scrolls.
        const auto notesInView = [&] {
            if (scrollBarShown())
                return true;
            for (const char* note : {"portMessage", "typingMessage"}) {
                auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(note));
                if (label != nullptr && !label->isHidden() &&
                    !body->viewport()->rect().contains(
                        QRect(label->mapTo(body->viewport(), QPoint(0, 0)), label->size())))
                    return false;
            }
            return true;
        };
        [[maybe_unused]] const bool settled =
            QTest::qWaitFor(notesInView, fennick::test::kDesktopWaitMs);
        const bool scrolls = scrollBarShown();
        // What scrolls reaches all of the contents.
        if (contents->hasHeightForWidth()) {
            EXPECT_GE(contents->height(), contents->heightForWidth(contents->width())) << name;
        }
        for (const char* note : {"portMessage", "typingMessage"}) {
            auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(note));
            ASSERT_NE(label, nullptr);
            if (label->isHidden())
                continue;
            SCOPED_TRACE(std::string(note) + ": " + label->text().left(80).toStdString());
            EXPECT_GE(label->width(), label->minimumSizeHint().width())
                << name << ": the note is cut at its side";
            EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                << name << ": the note is cut at its bottom";
            const QRect inContents(label->mapTo(contents, QPoint(0, 0)), label->size());
            EXPECT_TRUE(contents->rect().contains(inContents)) << name;
            if (!scrolls) {
                const QRect inView(label->mapTo(body->viewport(), QPoint(0, 0)), label->size());
                EXPECT_TRUE(body->viewport()->rect().contains(inView))
                    << name << ": out of view without a scroll bar";
            }
        }
    }

    fennick::test::XWindows* x_ = nullptr;
    QTemporaryDir dir_;
};

// The desktop is as the test asks, seen at the factor.
TEST_F(ScaledMainDialog, TheDesktopIsA1280By720ScreenWithAPanelSeenAtTheFactor) {
    const XRect area = x_->workArea();
    EXPECT_EQ(area.width, kScreenWidth);
    EXPECT_EQ(area.height, kScreenHeight - kPanelHeight);
    QWidget probe;
    EXPECT_DOUBLE_EQ(probe.devicePixelRatio(), std::atof(factorName().c_str()));
}

// The dialog shows its notes whole as they come while it is on the screen:
// none, the road's notice, the port map's problems, then the news at its
// longest, the window growing with them (its body scrolling where the
// screen has no room).
TEST_F(ScaledMainDialog, EveryNoteShowsWholeAtItsLongest) {
    QSettings settings(dir_.filePath("pelloran.ini"), QSettings::IniFormat);
    NoWindowKeys keys;
    platform::VirtualClock clock;
    pelloran::Wedge wedge(
        keys, clock,
        [](const std::string&, const std::optional<platform::SerialSettings>&,
           platform::SerialAccess) { return std::unique_ptr<platform::SerialPort>(); },
        [](int) { return std::optional<std::string>(); });
    pelloran::MainDialog dialog(wedge, settings, {});
    dialog.watchTyping(keys, waylandNotice());
    dialog.show();
    ASSERT_NO_FATAL_FAILURE(expectWhole(dialog, "the notice"));

    dialog.setPortProblems({
        "/home/user/.config/OSTRAVEN SOFTWARE/ports.conf line 2: device path must be absolute: "
        "dev/ttyUSB0",
        "/home/user/.config/OSTRAVEN SOFTWARE/ports.conf line 3: " + longPath() +
            " is not a serial device",
    });
    ASSERT_NO_FATAL_FAILURE(expectWhole(dialog, "the notice and the port map's problems"));

    keys.lost = std::numeric_limits<std::uint64_t>::max();
    for (const pelloran::NewsItem& item : longestNews())
        wedge.news().post(item);
    dialog.onTimer();
    ASSERT_NO_FATAL_FAILURE(expectWhole(dialog, "every note at its longest"));

    // By keys: Tab reaches each note, which comes into view, and the keys
    // that scroll there (Page Down, Page Up, Right, Left) bring the rest of
    // it into view, each of its edges in turn, where the body scrolls.
    ASSERT_TRUE(fennick::test::activateOnDesktop(dialog));
    auto* first = dialog.findChild<QWidget*>(QStringLiteral("port"));
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(fennick::test::focusOnDesktop(*first, Qt::TabFocusReason));
    const auto* body = dialog.findChild<fennick::ScrollingBody*>();
    ASSERT_NE(body, nullptr);
    using namespace fennick::test::keys;
    const struct {
        const DesktopKey* key;
        const char* edge;
    } edges[] = {{&kPageDown, "bottom"}, {&kPageUp, "top"}, {&kRight, "right"}, {&kLeft, "left"}};
    for (const char* name : {"portMessage", "typingMessage"}) {
        SCOPED_TRACE(name);
        auto* note = dialog.findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(note, nullptr);
        // Whether the note's edge lies within the body's view.
        const auto edgeInView = [&](const std::string& edge) {
            const QRect view = body->viewport()->rect();
            const QRect at(note->mapTo(body->viewport(), QPoint(0, 0)), note->size());
            if (edge == "bottom")
                return at.bottom() <= view.bottom();
            if (edge == "top")
                return at.top() >= view.top();
            if (edge == "right")
                return at.right() <= view.right();
            return at.left() >= view.left();
        };
        for (int stops = 0; stops < 20 && QApplication::focusWidget() != note; ++stops)
            fennick::test::pressOnDesktop(kTab, dialog);
        ASSERT_EQ(QApplication::focusWidget(), note) << "Tab never reached the note";
        EXPECT_TRUE(body->viewport()->rect().intersects(
            QRect(note->mapTo(body->viewport(), QPoint(0, 0)), note->size())))
            << "the note has the focus out of view";
        for (const auto& edge : edges) {
            for (int presses = 0; presses < 300 && !edgeInView(edge.edge); ++presses)
                fennick::test::pressOnDesktop(*edge.key, dialog);
            EXPECT_TRUE(edgeInView(edge.edge))
                << edge.key->name << " never brought the note's " << edge.edge << " into view";
        }
        EXPECT_EQ(QApplication::focusWidget(), note);
    }
    dialog.exitWithoutSaving();
}

}  // namespace

// A 1280 x 720 screen with a panel along its bottom.
fennick::test::DesktopShape fennick::test::desktopShape() {
    return screenWithPanel(kScreenWidth, kScreenHeight, kPanelHeight);
}
