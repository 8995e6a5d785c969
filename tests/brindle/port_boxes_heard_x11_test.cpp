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
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>
// Only key symbols; Xlib itself stays out (its macros clash with Qt).
#include <X11/keysym.h>

#include "accessibility_listener.h"
#include "desktop_session.h"
#include "first_key_press.h"
#include "link/host_port_dialogs.h"
#include "pages/settings_sheet.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "sheet_test_support.h"

namespace brindle {
namespace {

namespace ctl = res::ctl;
using fennick::test::DesktopKey;
using fennick::test::kDesktopWaitMs;
using fennick::test::pressOnDesktop;
using fennick::test::runModal;

bool waitFor(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, kDesktopWaitMs);
}

template <class W>
W* child(const QWidget& window, int id) {
    auto* w = window.findChild<W*>(res::idName(id));
    if (w == nullptr)
        ADD_FAILURE() << "no control " << id << " in " << window.windowTitle().toStdString();
    return w;
}

// Keys that type a letter or digit.
const DesktopKey kF{"f", "F", XK_f, {}, Qt::Key_F};
const DesktopKey kO{"o", "O", XK_o, {}, Qt::Key_O};
const DesktopKey kT{"t", "T", XK_t, {}, Qt::Key_T};
const DesktopKey k1{"1", "1", XK_1, {}, Qt::Key_1};
const DesktopKey kUp{"Up", "Up", XK_Up, {}, Qt::Key_Up};
const DesktopKey kDown{"Down", "Down", XK_Down, {}, Qt::Key_Down};
const DesktopKey kAltDown{"Alt+Down", "AltDown", XK_Down, {XK_Alt_L}, Qt::Key_Down};
const DesktopKey kAltB{"Alt+B", "AltB", XK_b, {XK_Alt_L}, Qt::Key_B};
const DesktopKey kAltP{"Alt+P", "AltP", XK_p, {XK_Alt_L}, Qt::Key_P};
const DesktopKey kCtrlA{"Ctrl+A", "CtrlA", XK_a, {XK_Control_L}, Qt::Key_A};

// ---- What a screen reader hears ----

// A focus change, or a change of an object's name, value or description,
// with the object as it stood then.
struct Event {
    QAccessible::Event type;
    QObject* object;
    QString name;
    QString description;
};

// Whether `e` changes what a reader says the object is: its name, or the
// value of a combo box, which the bridge passes on as a change of its name.
bool renames(const Event& e) {
    return e.type == QAccessible::NameChanged || e.type == QAccessible::ValueChanged;
}

std::string describe(const std::vector<Event>& events) {
    std::ostringstream out;
    for (const Event& e : events) {
        out << "\n  "
            << (e.type == QAccessible::Focus                ? "focus"
                : renames(e)                                ? "name"
                : e.type == QAccessible::DescriptionChanged ? "description"
                                                            : "other")
            << " \"" << e.name.toStdString() << "\"";
        if (!e.description.isEmpty())
            out << " \"" << e.description.toStdString() << "\"";
        if (e.object != nullptr)
            out << " (" << e.object->metaObject()->className() << ")";
    }
    return out.str();
}

// Hears what the program tells a screen reader, and keeps what a reader
// read as a long-running one does.
class Listener {
public:
    void clear() { events_.clear(); }
    const std::vector<Event>& events() const { return events_; }

    // The focus changes heard to anything but `control`.
    std::vector<Event> focusAwayFrom(const QWidget* control) const {
        std::vector<Event> away;
        for (const Event& e : events_) {
            if (e.type == QAccessible::Focus && e.object != control)
                away.push_back(e);
        }
        return away;
    }
    // The changes of `control`'s name heard.
    std::vector<Event> renamed(const QWidget* control) const {
        std::vector<Event> said;
        for (const Event& e : events_) {
            if (renames(e) && e.object == control)
                said.push_back(e);
        }
        return said;
    }
    // Whether `news` was heard as the description of `control`.
    bool toldAt(const QWidget* control, const QString& news) const {
        for (const Event& e : events_) {
            if (e.type == QAccessible::DescriptionChanged && e.object == control &&
                e.description == news)
                return true;
        }
        return false;
    }

    fennick::test::ReaderCache reader;

private:
    void record(QAccessibleEvent* event) {
        reader.hear(event);
        const QAccessible::Event type = event->type();
        if (type != QAccessible::Focus && type != QAccessible::NameChanged &&
            type != QAccessible::ValueChanged && type != QAccessible::DescriptionChanged)
            return;
        QAccessibleInterface* face = event->accessibleInterface();
        if (face == nullptr)
            return;
        events_.push_back({type, event->object(), face->text(QAccessible::Name),
                           face->text(QAccessible::Description)});
    }

    std::vector<Event> events_;
    fennick::test::AccessibilityListener hearing_{[this](QAccessibleEvent* e) { record(e); }};
};

// Presses `key` in `window`; `listener` keeps what it is told from the
// key's first press on (the window manager may hand the focus back to a
// window a moment before, and Qt tells of that again).
void pressHeard(Listener& listener, const DesktopKey& key, const QWidget& window) {
    const fennick::test::FirstKeyPress from(key.qtKey, [&listener] { listener.clear(); });
    listener.clear();
    pressOnDesktop(key, window);
}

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
    void SetUp() override {
        if (fennick::test::desktopKeys() == nullptr)
            GTEST_SKIP() << fennick::test::noDesktopReason();
        // Qt tells assistive technology nothing until a screen reader's bus
        // is there (ctest runs this with one).
        ASSERT_TRUE(waitFor([] { return QAccessible::isActive(); }))
            << "no accessibility bus: run through tests/support/with-a11y-bus";
    }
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
        {"Return in the port box", {fennick::test::keys::kReturn}, ctl::kHostPortCombo},
        {"Alt+P in the port box", {kAltP}, ctl::kHostPortCombo},
        {"Space on Port Setting",
         {fennick::test::keys::kTab, fennick::test::keys::kSpace},
         ctl::kPortSettingButton},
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
            for (const DesktopKey& key : {kF, kO, kO})
                pressOnDesktop(key, dialog);
            ASSERT_EQ(box->currentText().toStdString(), "foo");
            for (const DesktopKey& key : c.keys)
                pressHeard(listener, key, dialog);
            ASSERT_EQ(QApplication::focusWidget(), focus);
            // Port Setting's access key clicks it a moment after the key.
            ASSERT_TRUE(waitFor([&] { return message->isVisible(); })) << "no reason shows";
            told = listener.toldAt(focus, QString::fromLatin1(kRefusal));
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
        {kPortBox, {kF, kO, kO, kUp}},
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
            pressOnDesktop(fennick::test::keys::kTab, *scene.dialog);
            ASSERT_NE(QApplication::focusWidget(), box);
            pressOnDesktop(fennick::test::keys::kShiftTab, *scene.dialog);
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
        {kBaudRate, kAltB, k1},
        {kScanMode, std::nullopt, kT},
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
