// Brindle's port boxes and its other combo boxes by keys, as a screen reader
// hears them, on a private desktop (Xvfb with openbox) with real key
// presses. The test listens to the accessibility events the program emits,
// as the AT-SPI bridge passes them on, with a reader that keeps what it read
// of each object until it is told of a change. A port the Host RS232 Setup
// dialog refuses is heard where the focus is, and its reason shows whole
// under the list; what a reader holds of a combo box is the text the box
// shows, whichever way the text changed, each change heard once; typing
// ahead in a closed list box keeps the reader on the box.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accessibility_listener.h"
#include "control_by_id.h"
#include "desktop_session.h"
#include "link/host_port_dialogs.h"
#include "pages/settings_sheet.h"
#include "res/ids.h"
#include "sheet_test_support.h"

namespace brindle {
namespace {

namespace ctl = res::ctl;
using fennick::test::DesktopKey;
using fennick::test::Listener;
using fennick::test::pressHeard;
using fennick::test::pressOnDesktop;
using fennick::test::runModal;
using fennick::test::waitFor;
using testing::child;
using namespace fennick::test::keys;

// What a combo box shows: the text in its field, or its current item.
QString shown(const QComboBox* box) {
    return box->isEditable() ? box->lineEdit()->text() : box->currentText();
}

// The name a reader keeps for `box`.
QString kept(Listener& listener, QComboBox* box) {
    return listener.reader.name(QAccessible::queryAccessibleInterface(box));
}

class BoxesHeard : public ::testing::Test {
protected:
    void SetUp() override { fennick::test::readyToListen(); }
};

// ---- The boxes ----

// COM1 and COM3 with their device paths; COM3 is the record's port.
HostPortSource twoPorts() {
    HostPortSource ports;
    ports.list = [] {
        return std::optional(std::vector<platform::PortEntry>{{0, "COM1", "/dev/ttyS0"},
                                                              {2, "COM3", "/dev/ttyUSB0"}});
    };
    return ports;
}

// A dialog or sheet with one of its combo boxes, as a test opens it.
struct Scene {
    std::shared_ptr<void> keep;  // holds the dialog and what it works on
    QDialog* dialog = nullptr;
    QComboBox* box = nullptr;
};

Scene hostSetup() {
    struct Held {
        SerialPortSettings record{2, 7, 1, 0, 0, 0};
        CRS232set dialog{5, &record, twoPorts()};
    };
    auto held = std::make_shared<Held>();
    return {held, &held->dialog, child<QComboBox>(held->dialog, ctl::kHostPortCombo)};
}

Scene portSetting() {
    struct Held {
        SerialPortSettings record{2, 7, 1, 0, 0, 0};  // 9600 baud
        CCOMportset dialog{5, &record};
    };
    auto held = std::make_shared<Held>();
    return {held, &held->dialog, child<QComboBox>(held->dialog, ctl::kBaudCombo)};
}

// Model 7's setup sheet on its scan page, with the page's list of scan
// modes ("Good-read off", "Momentary" chosen, "Alternate", "Timeout off",
// "Continue").
Scene setupSheetPage() {
    struct Held {
        std::unique_ptr<CBrindleDoc> doc = testing::newDocument(7);
        testing::SheetDriver driver;
    };
    auto held = std::make_shared<Held>();
    held->doc->scanSettings.scanGroupFlag = 1;  // the page's controls can be used
    held->driver.sheet =
        testing::buildSheet(testing::SheetKind::Setup, *held->doc, held->driver.ui);
    auto* box = held->driver.get<QComboBox>(135, 1044);
    return {held, held->driver.sheet.get(), box};
}

struct BoxKind {
    const char* name;
    Scene (*open)();
};

const BoxKind kPortBox{"Host RS232 Setup's port box (editable, in a dialog)", hostSetup};
const BoxKind kBaudRate{"Port Setting's baud rate (a list, in a dialog)", portSetting};
const BoxKind kScanMode{"the scan page's scan mode (a list, on a settings page)", setupSheetPage};

// ---- A refused port ----

constexpr char kRefusal[] =
    "\"foo\" names no port: choose one from the list or type a device path such as "
    "/dev/ttyUSB0.";

// "foo" typed into the port box, then OK (Return, the default button) or
// Port Setting (by its access key, or Space once Tab has reached it): the
// dialog stays open, the reason is heard at the control that has the focus,
// which keeps it, and it shows whole under the list.
TEST_F(BoxesHeard, ARefusedPortIsHeardWhereTheUserIsAndShownWhole) {
    struct Case {
        const char* name;
        std::vector<DesktopKey> keys;  // the last one asks for the port
        int focusId;                   // the control that has the focus then
    };
    const Case cases[] = {
        {"Return in the port box", {kReturn}, ctl::kHostPortCombo},
        {"Alt+P in the port box", {alt('p')}, ctl::kHostPortCombo},
        {"Space on Port Setting", {kTab, kSpace}, ctl::kPortSettingButton},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SerialPortSettings record{2, 7, 1, 0, 0, 0};
        CRS232set dialog(5, &record, twoPorts());
        dialog.setPortSettingRunner([](CCOMportset&) {
            ADD_FAILURE() << "Port Setting opened for a port that is not there";
            return static_cast<int>(QDialog::Rejected);
        });
        auto* box = child<QComboBox>(dialog, ctl::kHostPortCombo);
        auto* focus = child<QWidget>(dialog, c.focusId);
        auto* message = dialog.findChild<QLabel*>(QStringLiteral("portMessage"));
        ASSERT_NE(message, nullptr);
        Listener listener;
        bool told = false;
        bool whole = false;
        const fennick::test::ModalEnding run = runModal(dialog, [&] {
            ASSERT_TRUE(fennick::test::focusOnDesktop(*box, Qt::TabFocusReason));
            pressOnDesktop(kCtrlA, dialog);
            fennick::test::typeOnDesktop("foo", dialog);
            ASSERT_EQ(box->currentText().toStdString(), "foo");
            for (const DesktopKey& key : c.keys)
                pressHeard(listener, key, dialog);
            ASSERT_EQ(QApplication::focusWidget(), focus);
            // Port Setting's access key clicks it a moment after the key.
            ASSERT_TRUE(waitFor([&] { return message->isVisible(); })) << "no reason shows";
            told = listener.heardAt(focus, QString::fromLatin1(kRefusal));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const QRect inDialog(message->mapTo(&dialog, QPoint(0, 0)), message->size());
            whole = message->height() >= message->heightForWidth(message->width()) &&
                    dialog.rect().contains(inDialog);
        });
        EXPECT_TRUE(run.stayedOpen) << "the dialog closed on a port that is not there";
        EXPECT_EQ(record.portIndex, 2);
        EXPECT_TRUE(told) << "heard:" << describe(listener.events());
        EXPECT_TRUE(listener.focusAwayFrom(focus).empty())
            << "the focus moved:" << describe(listener.focusAwayFrom(focus));
        EXPECT_TRUE(whole) << "the reason shows " << message->height() << " pixels high of "
                           << message->heightForWidth(message->width()) << " it needs";
        EXPECT_EQ(message->text().toStdString(), kRefusal);
    }
}

// ---- What a reader holds of a box ----

// A box's text changed by keys: each key that changes it is heard once, as
// a new name of the box, and the reader then holds what the box shows; so
// it does after Tab and Shift+Tab bring the focus back to the box.
TEST_F(BoxesHeard, AComboBoxIsHeardByTheTextItShows) {
    struct Case {
        const BoxKind& kind;
        std::vector<DesktopKey> keys;
    };
    const Case cases[] = {
        // Typed over, then an item chosen.
        {kPortBox, {character('f'), character('o'), character('o'), kUp}},
        {kBaudRate, {kDown, kDown}},
        {kScanMode, {kDown, kUp}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind.name);
        Scene scene = c.kind.open();
        ASSERT_NE(scene.box, nullptr);
        QComboBox* box = scene.box;
        Listener listener;
        runModal(*scene.dialog, [&] {
            ASSERT_TRUE(fennick::test::focusOnDesktop(*box, Qt::TabFocusReason));
            if (box->isEditable())
                pressOnDesktop(kCtrlA, *scene.dialog);
            const QString first = kept(listener, box);  // read as the focus comes
            EXPECT_EQ(first.toStdString(), shown(box).toStdString());
            for (const DesktopKey& key : c.keys) {
                SCOPED_TRACE(key.name);
                const QString before = shown(box);
                pressHeard(listener, key, *scene.dialog);
                ASSERT_NE(shown(box).toStdString(), before.toStdString())
                    << "the key changed nothing";
                EXPECT_EQ(kept(listener, box).toStdString(), shown(box).toStdString());
                EXPECT_EQ(listener.renamed(box).size(), 1u)
                    << "heard:" << describe(listener.events());
            }
            pressOnDesktop(kTab, *scene.dialog);
            ASSERT_NE(QApplication::focusWidget(), box);
            pressOnDesktop(kShiftTab, *scene.dialog);
            ASSERT_EQ(QApplication::focusWidget(), box);
            EXPECT_EQ(kept(listener, box).toStdString(), shown(box).toStdString())
                << "after Tab and Shift+Tab";
        });
    }
}

// ---- Typing ahead ----

// In a closed list box, a typed digit or letter takes the next item that
// starts with it, and is heard on the box alone; the reader stays on the
// box, so that the arrow key after it is heard there too. The list then
// opens on the item typed.
TEST_F(BoxesHeard, TypingAheadKeepsTheReaderOnTheBox) {
    struct Case {
        const BoxKind& kind;
        std::optional<DesktopKey> reach;  // the key that brings the focus to the box
        DesktopKey typed;
    };
    const Case cases[] = {
        {kBaudRate, alt('b'), character('1')},
        {kScanMode, std::nullopt, character('t')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind.name);
        Scene scene = c.kind.open();
        ASSERT_NE(scene.box, nullptr);
        QComboBox* box = scene.box;
        int expected = -1;
        for (int i = box->currentIndex() + 1; i < box->count() && expected < 0; ++i) {
            if (box->itemText(i).startsWith(QLatin1String(c.typed.name), Qt::CaseInsensitive))
                expected = i;
        }
        ASSERT_GE(expected, 0) << "no item after the current one starts with " << c.typed.name;
        ASSERT_LT(expected + 1, box->count()) << "Down would have nowhere to go";
        Listener listener;
        runModal(*scene.dialog, [&] {
            if (c.reach) {
                pressOnDesktop(*c.reach, *scene.dialog);
                ASSERT_EQ(QApplication::focusWidget(), box);
            } else {
                ASSERT_TRUE(fennick::test::focusOnDesktop(*box, Qt::TabFocusReason));
            }
            kept(listener, box);  // read as the focus comes
            for (const DesktopKey& key : {c.typed, kDown}) {
                SCOPED_TRACE(key.name);
                pressHeard(listener, key, *scene.dialog);
                EXPECT_TRUE(listener.focusAwayFrom(box).empty())
                    << "the reader left the box:" << describe(listener.focusAwayFrom(box));
                EXPECT_EQ(listener.renamed(box).size(), 1u)
                    << "heard:" << describe(listener.events());
                EXPECT_EQ(kept(listener, box).toStdString(), shown(box).toStdString());
            }
            EXPECT_EQ(box->currentIndex(), expected + 1);
            // Opened, the list shows the box's item as its current one.
            pressOnDesktop(kAltDown, *scene.dialog);
            QAbstractItemView* list = box->view();
            EXPECT_TRUE(waitFor([&] { return list->isVisible(); })) << "the list never opened";
            EXPECT_EQ(list->currentIndex().row(), box->currentIndex());
            EXPECT_TRUE(list->viewport()->rect().intersects(list->visualRect(list->currentIndex())))
                << "the current item is out of sight";
            box->hidePopup();
        });
    }
}

}  // namespace
}  // namespace brindle
