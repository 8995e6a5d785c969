// The Change Firmware dialog and the Imaging window by keys, as a screen
// reader hears them, on a private desktop (Xvfb with openbox) with real key
// presses. Tab runs through the firmware dialog in the order it reads; what
// Ask finds, and a new picture of the Imaging window, are heard where the
// focus is, and Space on Capture Image leaves the focus where it is while
// the engine works. The test listens to the accessibility events the
// program emits, as the AT-SPI bridge passes them on.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <functional>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "accessibility_listener.h"
#include "accessible_names.h"
#include "app/interaction.h"
#include "desktop_session.h"
#include "firmware/download_dialog.h"
#include "firmware/firmware_checks.h"
#include "firmware/package_dialog.h"
#include "firmware_dialog_devices.h"
#include "first_key_press.h"
#include "imaging_test_support.h"
#include "link/hid_link.h"
#include "link_test_support.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "res/strings.h"
#include "sim/dfu_device.h"

namespace brindle {
namespace {

namespace ctl = res::ctl;
using fennick::test::kDesktopWaitMs;
using fennick::test::pressOnDesktop;
using namespace fennick::test::keys;

bool waitFor(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, kDesktopWaitMs);
}

template <class W>
W* child(const QWidget& window, int id) {
    return window.findChild<W*>(res::idName(id));
}

// Runs `dialog` modally, as the program does; `act` runs inside once the
// dialog is the active window; the dialog is cancelled after.
void runModal(QDialog& dialog, const std::function<void()>& act) {
    QTimer::singleShot(0, &dialog, [&] {
        if (fennick::test::activateOnDesktop(dialog))
            act();
        if (dialog.isVisible())
            dialog.reject();
    });
    dialog.exec();
}

// ---- What a screen reader hears ----

// A focus change, or a change of an object's name or description, with the
// object as it stood then.
struct Event {
    QAccessible::Event type;
    QAccessible::Id id;
    QObject* object;
    QString name;
    QString description;
};

std::string describe(const std::vector<Event>& events) {
    std::ostringstream out;
    for (const Event& e : events) {
        out << "\n  "
            << (e.type == QAccessible::Focus         ? "focus"
                : e.type == QAccessible::NameChanged ? "name"
                                                     : "description")
            << " \"" << e.name.toStdString() << "\" \"" << e.description.toStdString() << "\"";
    }
    return out.str();
}

// Keeps what the program tells a screen reader from the moment it is
// cleared (or from a key's first press on).
class Listener {
public:
    // The focus is where the reader starts: what has it then is heard too.
    void clear() {
        events_.clear();
        QAccessibleInterface* face =
            QAccessible::queryAccessibleInterface(QApplication::focusWidget());
        focus_ = face != nullptr ? QAccessible::uniqueId(face) : 0;
    }
    // From the next press of `qtKey` on: the window manager may hand the
    // focus back to the window a moment later, and Qt tells of it again.
    void fromKey(int qtKey) {
        clear();
        key_.emplace(qtKey, [this] { clear(); });
    }
    // What a screen reader says: every focus change, and a change of the
    // object that has the focus.
    std::vector<Event> heard() const {
        std::vector<Event> said;
        QAccessible::Id focus = focus_;
        for (const Event& e : events_) {
            if (e.type == QAccessible::Focus)
                focus = e.id;
            if (e.type == QAccessible::Focus || e.id == focus)
                said.push_back(e);
        }
        return said;
    }
    // Whether `news` was heard as a change of `control`, which has the focus.
    bool heardAt(const QWidget* control, const QString& news) const {
        const std::vector<Event> said = heard();
        return std::any_of(said.begin(), said.end(), [&](const Event& e) {
            return e.object == control && e.type == QAccessible::DescriptionChanged &&
                   e.description == news;
        });
    }
    // The focus changes heard to anything but `control`.
    std::vector<Event> focusAwayFrom(const QWidget* control) const {
        std::vector<Event> away;
        for (const Event& e : events_) {
            if (e.type == QAccessible::Focus && e.object != control)
                away.push_back(e);
        }
        return away;
    }

private:
    void record(QAccessibleEvent* event) {
        const QAccessible::Event type = event->type();
        if (type != QAccessible::Focus && type != QAccessible::NameChanged &&
            type != QAccessible::DescriptionChanged)
            return;
        QAccessibleInterface* face = event->accessibleInterface();
        if (face == nullptr)
            return;
        events_.push_back({type, QAccessible::uniqueId(face), event->object(),
                           face->text(QAccessible::Name), face->text(QAccessible::Description)});
    }

    std::vector<Event> events_;
    QAccessible::Id focus_ = 0;
    std::optional<fennick::test::FirstKeyPress> key_;
    fennick::test::AccessibilityListener hearing_{[this](QAccessibleEvent* e) { record(e); }};
};

// Qt's bridge passes the program's accessibility on only while a screen
// reader asks for it; this one asks always, once the accessibility bus is
// there.
const bool kAlwaysOn = (qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"), true);

class Heard : public ::testing::Test {
protected:
    void SetUp() override {
        if (fennick::test::desktopKeys() == nullptr)
            GTEST_SKIP() << fennick::test::noDesktopReason();
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs a session bus with the accessibility bus (ctest runs this "
                            "under with-a11y-bus)";
        ASSERT_TRUE(kAlwaysOn);
        ASSERT_TRUE(waitFor([] { return QAccessible::isActive(); }))
            << "Qt's accessibility never came on: no accessibility bus";
    }
};

// ---- Change Firmware ----

// Whether Tab stops at `w` as it stands.
bool tabStop(const QWidget* w) {
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisible() && w->isEnabled() &&
           w->focusProxy() == nullptr;
}

// The Tab stops of `window` in the order it reads: row by row from the top
// (controls that overlap vertically share a row), each row from the left.
std::vector<QWidget*> readingOrder(QWidget& window) {
    const auto place = [&window](const QWidget* w) {
        return QRect(w->mapTo(&window, QPoint(0, 0)), w->size());
    };
    std::vector<QWidget*> stops;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (tabStop(w) && w->window() == &window)
            stops.push_back(w);
    }
    std::sort(stops.begin(), stops.end(),
              [&](const QWidget* a, const QWidget* b) { return place(a).top() < place(b).top(); });
    std::vector<std::vector<QWidget*>> rows;
    int bottom = INT_MIN;
    for (QWidget* w : stops) {
        if (rows.empty() || place(w).top() > bottom)
            rows.emplace_back();
        rows.back().push_back(w);
        bottom = std::max(bottom, place(w).bottom());
    }
    std::vector<QWidget*> order;
    for (std::vector<QWidget*>& row : rows) {
        std::sort(row.begin(), row.end(), [&](const QWidget* a, const QWidget* b) {
            return place(a).left() < place(b).left();
        });
        order.insert(order.end(), row.begin(), row.end());
    }
    return order;
}

std::string names(const std::vector<QWidget*>& widgets) {
    std::string text;
    for (const QWidget* w : widgets)
        text += " " + fennick::test::heardName(const_cast<QWidget*>(w)).toStdString();
    return text;
}

// Model 0 on a scanner that gives its version as "1.23/Ozzandel".
struct Firmware {
    platform::VirtualClock clock;
    RecordingInteraction ui;
    std::string asked;
    test::ScriptedDevice device{[this](std::string_view bytes, sim::Line& line) {
        asked += bytes;
        if (asked.ends_with(">!VR\r"))
            line.send("1.23/Ozzandel\r");
    }};
    test::SimulatedPorts ports{clock, device};
    sim::DfuBusSim dfu;
    platform::hid::FakeBus hid;
    HidScanners scanners{hid};
    SerialPortSettings serial{0, 7, 1, 0, 0, 0};
    CDownload dialog{firmware::DownloadServices{ports.library, clock, ui, dfu, scanners,
                                                "/nonexistent", [] { return 0; }},
                     firmware::kKindProgram, 0, &serial, "Ozzandel"};
    int ends = 0;
    Firmware() {
        QObject::connect(&dialog, &TransferDialog::transferEnded, &dialog, [this] { ++ends; });
    }
};

// Pulvane's package upgrade on devices none of which answers.
struct Upgrade : test::FirmwareDevices {
    CFWDownload dialog{package(), 20, &serial, "Pulvane"};
    int ends = 0;
    Upgrade() {
        QObject::connect(&dialog, &TransferDialog::transferEnded, &dialog, [this] { ++ends; });
    }
};

// Each firmware dialog with Download enabled, so that Tab stops at every
// control: from the first control as the dialog reads, each Tab goes on to
// the next one, and from the last back to the first.
TEST_F(Heard, FirmwareTabFollowsTheReadingOrder) {
    struct Case {
        const char* name;
        std::size_t stops;
        std::function<void(const std::function<void(TransferDialog&, const int&)>&)> with;
    };
    const Case cases[] = {
        {"Change Firmware: Model, File, Find, the two versions, Ask, Download, Cancel", 8,
         [](const auto& walk) {
             Firmware f;
             walk(f.dialog, f.ends);
         }},
        {"Upgrade Firmware: Model, File, Find, Download version, the steps, Download, Close", 7,
         [](const auto& walk) {
             Upgrade u;
             walk(u.dialog, u.ends);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QWidget*> order;
        std::vector<QWidget*> walked;
        c.with([&](TransferDialog& dialog, const int& ends) {
            runModal(dialog, [&] {
                ASSERT_TRUE(waitFor([&] { return ends == 1; })) << "the set-up never ended";
                child<QPushButton>(dialog, 1004)->setEnabled(true);
                order = readingOrder(dialog);
                ASSERT_FALSE(order.empty());
                ASSERT_TRUE(fennick::test::focusOnDesktop(*order.front(), Qt::TabFocusReason));
                walked.push_back(QApplication::focusWidget());
                for (std::size_t i = 0; i < order.size(); ++i) {
                    QWidget* before = QApplication::focusWidget();
                    pressOnDesktop(kTab, dialog);
                    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() != before; }))
                        << "Tab stays on" << names({before});
                    walked.push_back(QApplication::focusWidget());
                }
            });
        });
        ASSERT_EQ(order.size(), c.stops) << names(order);
        std::vector<QWidget*> expected = order;
        expected.push_back(order.front());
        EXPECT_EQ(walked, expected) << "reads:" << names(order) << "\nTab runs:" << names(walked);
    }
}

// Space on Ask: the version the scanner gives shows in Current version, and
// is heard on Ask, which keeps the focus.
TEST_F(Heard, FirmwareAsksAnswerIsHeardAtTheFocus) {
    Firmware f;
    auto* ask = child<QPushButton>(f.dialog, 1175);
    Listener listener;
    bool told = false;
    runModal(f.dialog, [&] {
        ASSERT_TRUE(waitFor([&] { return f.ends == 1; })) << "the set-up never ended";
        ASSERT_TRUE(fennick::test::focusOnDesktop(*ask, Qt::TabFocusReason));
        listener.fromKey(Qt::Key_Space);
        pressOnDesktop(kSpace, f.dialog);
        told = waitFor([&] {
            return f.ends == 2 && listener.heardAt(ask, QStringLiteral("Current version: 1.23"));
        });
    });
    EXPECT_EQ(child<QLineEdit>(f.dialog, 1173)->text(), "1.23");
    EXPECT_TRUE(told) << "heard:" << describe(listener.heard());
    EXPECT_TRUE(listener.focusAwayFrom(ask).empty())
        << "the focus left Ask:" << describe(listener.focusAwayFrom(ask));
    EXPECT_TRUE(f.ui.messages().empty());
}

// ---- The Imaging window ----

// The window on the recording SDK, which captures a 600 x 400 picture.
struct Imaging : test::ImagingOnFake {
    int shown = 0;
    Imaging() {
        sdk.picture = {test::bmpPicture(600, 400), 600, 400};
        QObject::connect(&dialog, &CXandrel::imageShown, &dialog, [this] { ++shown; });
    }
};

const QString kNews = QStringLiteral("New image: 600 x 400 pixels");

// Space on Capture Image while the engine takes its time: the focus stays
// on Capture, a second Space starts nothing, and the picture is heard on
// Capture once it shows.
TEST_F(Heard, ImagingSpaceOnCaptureKeepsTheFocusAndThePictureIsHeard) {
    Imaging d;
    auto* capture = child<QPushButton>(d.dialog, ctl::kImagingCapture);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    d.sdk.onAcquire = [released] { released.wait(); };
    Listener listener;
    bool capturing = false;
    QWidget* focusWhileCapturing = nullptr;
    bool told = false;
    runModal(d.dialog, [&] {
        ASSERT_TRUE(fennick::test::focusOnDesktop(*capture, Qt::TabFocusReason));
        listener.fromKey(Qt::Key_Space);
        pressOnDesktop(kSpace, d.dialog);
        capturing = d.dialog.capturing();
        pressOnDesktop(kSpace, d.dialog);  // refused: the engine is at work
        focusWhileCapturing = QApplication::focusWidget();
        release.set_value();
        told = waitFor([&] { return d.shown == 1 && listener.heardAt(capture, kNews); });
    });
    EXPECT_TRUE(capturing) << "Space did not start a capture";
    EXPECT_EQ(focusWhileCapturing, capture);
    EXPECT_TRUE(told) << "heard:" << describe(listener.heard());
    EXPECT_TRUE(listener.focusAwayFrom(capture).empty())
        << "the focus left Capture:" << describe(listener.focusAwayFrom(capture));
    EXPECT_EQ(d.sdk.only("acquire").size(), 1u);
    EXPECT_TRUE(d.ui.messages().empty());
}

// A picture the engine sends by itself is heard where the focus is (here
// Save Image); the same size again is heard again.
TEST_F(Heard, ImagingPictureFromTheEngineIsHeardAtTheFocus) {
    Imaging d;
    auto* save = child<QPushButton>(d.dialog, ctl::kImagingSave);
    Listener listener;
    bool first = false;
    bool second = false;
    runModal(d.dialog, [&] {
        ASSERT_TRUE(fennick::test::focusOnDesktop(*save, Qt::TabFocusReason));
        ASSERT_TRUE(waitFor([&] { return save->hasFocus(); }));
        for (bool* told : {&first, &second}) {
            listener.clear();
            const int before = d.shown;
            d.sdk.sendOnItsOwn({1, 0, d.sdk.picture, {}});
            *told = waitFor([&] { return d.shown == before + 1 && listener.heardAt(save, kNews); });
        }
    });
    EXPECT_TRUE(first) << "heard:" << describe(listener.heard());
    EXPECT_TRUE(second) << "heard:" << describe(listener.heard());
}

// The window's texts are English whatever the interface language; so is
// the name of its picture area.
TEST(ImagingNames, ThePictureAreaIsNamedInEnglishLikeTheWindow) {
    const res::Language before = res::interfaceLanguage();
    res::setInterfaceLanguage(res::Language::German);
    {
        Imaging d;
        EXPECT_EQ(fennick::test::heardName(child<QWidget>(d.dialog, ctl::kImagingPicture)),
                  "Image");
    }
    res::setInterfaceLanguage(before);
}

}  // namespace
}  // namespace brindle
