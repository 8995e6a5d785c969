// The firmware dialogs and the Imaging window by keys, as a screen reader
// hears them, on a private desktop (Xvfb with openbox) with real key
// presses. Tab runs through the firmware dialogs in the order they read;
// what Ask finds, and a new picture of the Imaging window, are heard where
// the focus is, and Space on Capture Image leaves the focus where it is
// while the engine works; the upgrade's steps are heard as check boxes,
// ticked as they end. The test listens to the accessibility events the
// program emits, as the AT-SPI bridge passes them on.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "accessibility_listener.h"
#include "accessible_names.h"
#include "app/interaction.h"
#include "control_by_id.h"
#include "desktop_session.h"
#include "firmware/download_dialog.h"
#include "firmware/firmware_checks.h"
#include "firmware/package_dialog.h"
#include "firmware_dialog_devices.h"
#include "firmware_test_support.h"
#include "imaging_test_support.h"
#include "link/hid_link.h"
#include "link_test_support.h"
#include "res/ids.h"
#include "res/strings.h"
#include "sim/dfu_device.h"
#include "sim/hid_firmware_device.h"
#include "xandrel_engine_support.h"

namespace brindle {
namespace {

namespace ctl = res::ctl;
using fennick::test::Listener;
using fennick::test::pressHeard;
using fennick::test::pressOnDesktop;
using fennick::test::runModal;
using fennick::test::waitFor;
using testing::child;
using testing::tabStop;
using namespace fennick::test::keys;

class Heard : public ::testing::Test {
protected:
    void SetUp() override { fennick::test::readyToListen(); }
};

// ---- Change Firmware ----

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

// Where each of `walked` stands in `order` (-1: not there).
std::vector<int> placesIn(const std::vector<QWidget*>& order, const std::vector<QWidget*>& walked) {
    std::vector<int> places;
    for (const QWidget* w : walked) {
        const auto at = std::find(order.begin(), order.end(), w);
        places.push_back(at == order.end() ? -1 : static_cast<int>(at - order.begin()));
    }
    return places;
}

// Holds a device's answer until opened; opened at the latest as it goes.
class Gate {
public:
    ~Gate() { open(); }
    void open() {
        std::call_once(opened_, [this] { promise_.set_value(); });
    }
    void wait() const { future_.wait(); }

private:
    std::promise<void> promise_;
    std::shared_future<void> future_ = promise_.get_future().share();
    std::once_flag opened_;
};

// Model 0 on a scanner that gives its version as "1.23/Ozzandel".
struct Firmware {
    platform::VirtualClock clock;
    RecordingInteraction ui;
    std::string asked;
    // Runs in the worker's thread as the scanner is about to answer.
    std::function<void()> beforeVersion = [] {};
    test::ScriptedDevice device{[this](std::string_view bytes, sim::Line& line) {
        asked += bytes;
        if (asked.ends_with(">!VR\r")) {
            beforeVersion();
            line.send("1.23/Ozzandel\r");
        }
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
        // The dialog and its controls go with `with`: only their names and
        // places are kept.
        std::string reads;
        std::string runs;
        std::size_t stops = 0;
        std::vector<int> walked;
        c.with([&](TransferDialog& dialog, const int& ends) {
            runModal(dialog, [&] {
                ASSERT_TRUE(waitFor([&] { return ends == 1; })) << "the set-up never ended";
                child<QPushButton>(dialog, 1004)->setEnabled(true);
                const std::vector<QWidget*> order = readingOrder(dialog);
                ASSERT_FALSE(order.empty());
                reads = names(order);
                stops = order.size();
                ASSERT_TRUE(fennick::test::focusOnDesktop(*order.front(), Qt::TabFocusReason));
                std::vector<QWidget*> focused{QApplication::focusWidget()};
                for (std::size_t i = 0; i < order.size(); ++i) {
                    QWidget* before = QApplication::focusWidget();
                    pressOnDesktop(kTab, dialog);
                    if (QApplication::focusWidget() == before) {
                        ADD_FAILURE() << "Tab stays on" << names({before});
                        break;
                    }
                    focused.push_back(QApplication::focusWidget());
                }
                runs = names(focused);
                walked = placesIn(order, focused);
            });
        });
        EXPECT_EQ(stops, c.stops) << "reads:" << reads;
        // From the first stop round to the first again.
        std::vector<int> expected;
        for (std::size_t i = 0; i <= stops; ++i)
            expected.push_back(static_cast<int>(i % std::max<std::size_t>(stops, 1)));
        EXPECT_EQ(walked, expected) << "reads:" << reads << "\nTab runs:" << runs;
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
        pressHeard(listener, kSpace, f.dialog);
        told = waitFor([&] {
            return f.ends == 2 && listener.heardAt(ask, QStringLiteral("Current version: 1.23"));
        });
    });
    EXPECT_EQ(child<QLineEdit>(f.dialog, 1173)->text(), "1.23");
    EXPECT_TRUE(told) << "heard:" << describe(listener.spoken());
    EXPECT_TRUE(listener.focusAwayFrom(ask).empty())
        << "the focus left Ask:" << describe(listener.focusAwayFrom(ask));
    EXPECT_TRUE(f.ui.messages().empty());
}

// Space on Ask, then Shift+Tab into Current version while the scanner takes
// its time: its answer is heard in the field where the focus now is, and the
// dialog goes on taking keys.
TEST_F(Heard, FirmwareAsksAnswerIsHeardInTheFieldTheFocusMovedTo) {
    Firmware f;
    Gate answer;  // opens as it goes, before the dialog whose worker waits at it
    auto* ask = child<QPushButton>(f.dialog, 1175);
    auto* current = child<QLineEdit>(f.dialog, 1173);
    Listener listener;
    bool moved = false;
    bool told = false;
    bool keysTaken = false;
    QWidget* focusAfter = nullptr;
    runModal(f.dialog, [&] {
        ASSERT_TRUE(waitFor([&] { return f.ends == 1; })) << "the set-up never ended";
        f.beforeVersion = [&answer] { answer.wait(); };
        ASSERT_TRUE(fennick::test::focusOnDesktop(*ask, Qt::TabFocusReason));
        pressOnDesktop(kSpace, f.dialog);
        pressOnDesktop(kShiftTab, f.dialog);
        moved = current->hasFocus();
        listener.clear();
        answer.open();
        told = waitFor(
            [&] { return f.ends == 2 && listener.heardAt(current, "Current version: 1.23"); });
        QWidget* before = QApplication::focusWidget();
        focusAfter = before;
        pressOnDesktop(kTab, f.dialog);
        keysTaken = QApplication::focusWidget() != before;
    });
    EXPECT_TRUE(moved) << "Shift+Tab from Ask did not reach Current version";
    EXPECT_EQ(current->text().toStdString(), "1.23");
    EXPECT_TRUE(told) << "heard:" << describe(listener.spoken());
    EXPECT_EQ(focusAfter, current) << "the answer took the focus from where the user had moved it";
    EXPECT_TRUE(keysTaken) << "Tab moved nothing after the answer";
    EXPECT_TRUE(f.ui.messages().empty());
}

// Upgrade Firmware's steps by keys: Tab into the list is heard on its
// current row, a check box not checked, the first time and again after
// Down, Tab out and Shift+Tab back. A reader that read the rows before the
// upgrade has each ticked, under its new text, once a good package has
// gone through the cradle (DFU) and the scanner (USB-HID).
TEST_F(Heard, UpgradeStepsAreCheckBoxesHeardAsTheListIsEnteredAndAsTheyTick) {
    Upgrade u;
    const test::PulvanePackage pulvane;
    test::writeBytes(u.temp.path() / "PV.pkg", pulvane.file());
    u.hid.add("/dev/hidraw0",
              std::make_shared<sim::HidFirmwareSim>(U"Pulvane", pulvane.scannerPayload(),
                                                    sim::HidFirmwareSim::Options{}));
    sim::DfuDeviceSim cradle({});
    u.dfu.add("USB:1-4:0", cradle);
    auto* steps = child<QTreeWidget>(u.dialog, 1791);
    auto* version = child<QLineEdit>(u.dialog, 1172);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(steps);
    Listener listener;
    fennick::test::HeardEvent first;
    fennick::test::HeardEvent again;
    const auto onRow = [&] {
        return waitFor([&] {
            return steps->hasFocus() && listener.lastFocus().role == QAccessible::CheckBox;
        });
    };
    const fennick::test::ModalEnding ending = runModal(u.dialog, [&] {
        ASSERT_TRUE(waitFor([&] { return u.ends == 1; })) << "the set-up never ended";
        listener.reader.readTree(QAccessible::queryAccessibleInterface(&u.dialog));
        ASSERT_TRUE(fennick::test::focusOnDesktop(*version, Qt::TabFocusReason));
        pressHeard(listener, kTab, u.dialog);
        ASSERT_TRUE(onRow()) << "heard:" << describe(listener.focuses());
        first = listener.lastFocus();
        pressOnDesktop(kDown, u.dialog);
        pressOnDesktop(kTab, u.dialog);
        ASSERT_FALSE(steps->hasFocus());
        pressHeard(listener, kShiftTab, u.dialog);
        ASSERT_TRUE(onRow()) << "heard:" << describe(listener.focuses());
        again = listener.lastFocus();

        u.dialog.findPackage(QString::fromStdString((u.temp.path() / "PV.pkg").string()));
        ASSERT_TRUE(waitFor([&] { return u.ends == 2; })) << "Find never ended";
        child<QPushButton>(u.dialog, 1004)->click();
        ASSERT_TRUE(waitFor([&] { return !u.dialog.isVisible(); })) << "the upgrade never ended";
    });
    EXPECT_EQ(first.name, "Upgrade Cradle") << describe(first);
    EXPECT_FALSE(first.state.checked) << describe(first);
    EXPECT_TRUE(first.state.checkable) << describe(first);
    EXPECT_EQ(again.name, "Connect device") << describe(again);
    EXPECT_EQ(again.role, QAccessible::CheckBox) << describe(again);
    EXPECT_FALSE(again.state.checked) << describe(again);
    EXPECT_EQ(ending.result, QDialog::Accepted);
    ASSERT_EQ(list->childCount(), 5) << "the title and four steps";
    for (int row = 0; row < 4; ++row) {
        QAccessibleInterface* step = list->child(row + 1);
        EXPECT_TRUE(listener.reader.state(step).checked)
            << listener.reader.name(step).toStdString();
        EXPECT_EQ(listener.reader.name(step), steps->topLevelItem(row)->text(0));
    }
    EXPECT_EQ(listener.reader.stale(list), std::vector<std::string>{});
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
        pressHeard(listener, kSpace, d.dialog);
        capturing = d.dialog.capturing();
        pressOnDesktop(kSpace, d.dialog);  // refused: the engine is at work
        focusWhileCapturing = QApplication::focusWidget();
        release.set_value();
        told = waitFor([&] { return d.shown == 1 && listener.heardAt(capture, kNews); });
    });
    EXPECT_TRUE(capturing) << "Space did not start a capture";
    EXPECT_EQ(focusWhileCapturing, capture);
    EXPECT_TRUE(told) << "heard:" << describe(listener.spoken());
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
    EXPECT_TRUE(first) << "heard:" << describe(listener.spoken());
    EXPECT_TRUE(second) << "heard:" << describe(listener.spoken());
}

// A grey picture of `width` x `height` for the engine simulator to send.
void setEnginePicture(sim::EngineDevice& engine, int width, int height) {
    engine.setPicture(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                      std::string(static_cast<std::size_t>(width * height), '\x80'));
}

// The Imaging window on the engine simulator, by keys: Tab from Capture to
// Auto Save Image, where a picture the engine sends is heard; Space ticks
// it, Tab goes on into the image path field, where the next picture is
// heard, and saved; the window goes on taking keys after each.
TEST_F(Heard, ImagingPicturesFromTheEngineAreHeardInTheFieldsTheKeysReach) {
    test::EngineOnCom1 on;
    on.engine.setValue("IMGFMT", "5");
    TalvaneSdk sdk;
    RecordingInteraction ui;
    QTemporaryDir folder;
    ImageSettings settings{(folder.path() + "/auto.bmp").toStdString(), false};
    SerialPortSettings serial{0, 13, 1, 0, 0, 0};
    CXandrel dialog(settings, &serial, sdk, ui);
    int shown = 0;
    QObject::connect(&dialog, &CXandrel::imageShown, [&shown] { ++shown; });
    auto* autoSave = child<QCheckBox>(dialog, ctl::kImagingAutoSave);
    auto* path = child<QLineEdit>(dialog, ctl::kImagingPath);
    Listener listener;
    // A picture the engine sends while `field` has the focus.
    const auto sent = [&](QWidget* field, int width, int height) {
        listener.clear();
        setEnginePicture(on.engine, width, height);
        const int before = shown;
        on.engine.sendRaw(on.engine.picturePacket());
        const QString news = QStringLiteral("New image: %1 x %2 pixels").arg(width).arg(height);
        return waitFor([&] { return shown == before + 1 && listener.heardAt(field, news); });
    };
    bool atAutoSave = false;
    bool heardAtAutoSave = false;
    bool ticked = false;
    bool inPath = false;
    bool heardInPath = false;
    bool keysTaken = false;
    runModal(dialog, [&] {
        ASSERT_TRUE(waitFor([&] {
            return child<QPushButton>(dialog, ctl::kImagingCapture)->hasFocus();
        })) << "the window did not open on Capture";
        atAutoSave = fennick::test::tabOnDesktopTo(*autoSave, 8);
        ASSERT_TRUE(atAutoSave);
        heardAtAutoSave = sent(autoSave, 64, 48);
        pressOnDesktop(kSpace, dialog);
        ticked = autoSave->isChecked() && path->isEnabled();
        inPath = fennick::test::tabOnDesktopTo(*path, 8);
        ASSERT_TRUE(inPath);
        heardInPath = sent(path, 120, 90);
        pressOnDesktop(kTab, dialog);
        keysTaken = !path->hasFocus();
    });
    EXPECT_TRUE(atAutoSave) << "Tab from Capture never reached Auto Save Image";
    EXPECT_TRUE(heardAtAutoSave) << "heard:" << describe(listener.spoken());
    EXPECT_TRUE(ticked) << "Space did not tick Auto Save Image";
    EXPECT_TRUE(inPath) << "Tab from Auto Save Image never reached the image path";
    EXPECT_TRUE(heardInPath) << "heard:" << describe(listener.spoken());
    EXPECT_TRUE(keysTaken) << "Tab moved nothing after the picture";
    EXPECT_EQ(QImage(folder.path() + "/auto.bmp").size(), QSize(120, 90)) << "auto-saved";
    EXPECT_TRUE(ui.messages().empty());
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
