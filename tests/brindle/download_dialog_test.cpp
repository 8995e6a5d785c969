// The "Change Firmware" dialog through its widgets.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "control_by_id.h"
#include "firmware/download_dialog.h"
#include "firmware/firmware_checks.h"
#include "firmware/firmware_package.h"
#include "firmware/package_dialog.h"
#include "firmware_test_support.h"
#include "imager_sdk_fake.h"
#include "link_test_support.h"
#include "shell_test_support.h"
#include "sim/dfu_device.h"
#include "sim/hid_firmware_device.h"

namespace brindle {
namespace {

using testing::child;

struct DialogBench {
    platform::VirtualClock clock;
    RecordingInteraction ui;
    sim::DfuBusSim dfu;
    platform::hid::FakeBus hid;
    HidScanners scanners{hid};
    test::ScriptedDevice device;  // never answers
    test::SimulatedPorts ports{clock, device};
    SerialPortSettings record{0, 7, 1, 0, 0, 0};

    firmware::DownloadServices services() {
        return {ports.library, clock, ui, dfu, scanners, "/nonexistent", [] { return 0; }};
    }
};

bool waitForEnd(CDownload& dialog) {
    QSignalSpy ended(&dialog, &CDownload::transferEnded);
    return ended.wait(10000);
}

TEST(DownloadDialog, AskFailureShowsItsBoxAndTheDialogStays) {
    DialogBench bench;
    CDownload dialog(bench.services(), firmware::kKindProgram, 0, &bench.record, "Ozzandel");
    dialog.show();
    ASSERT_TRUE(waitForEnd(dialog));  // set-up (nothing to ask for model 0)
    EXPECT_EQ(child<QLineEdit>(dialog, 1189)->text(), "Ozzandel");
    EXPECT_FALSE(child<QPushButton>(dialog, 1004)->isEnabled());

    child<QPushButton>(dialog, 1175)->click();
    ASSERT_TRUE(waitForEnd(dialog));
    ASSERT_EQ(bench.ui.messages().size(), 1u);
    EXPECT_EQ(bench.ui.messages()[0].text, "Device not ready.");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(child<QPushButton>(dialog, 1175)->isEnabled());
    EXPECT_TRUE(child<QPushButton>(dialog, 1174)->isEnabled());
    EXPECT_EQ(bench.device.received, ">!VR\r");

    // Cancel: ">!EXIT\r", then the dialog ends.
    child<QPushButton>(dialog, 2)->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(bench.device.received, ">!VR\r>!EXIT\r");
}

// Download Firmware opened for a Lumivo and cancelled: set-up sends the
// scanner to its boot loader (115200) only when it passes the model test,
// and Cancel, which tells the loader to let it go, gives the record back
// the line the user had; a scanner that failed the test never moved, nor
// does the record.
TEST(DownloadDialog, OpenedAndCancelledLeavesTheRecordOnTheScannersLine) {
    for (const bool passes : {false, true}) {
        SCOPED_TRACE(passes ? "the model test passes" : "the model test fails");
        DialogBench bench;
        std::vector<std::uint32_t> rates;  // the host's speed at each write
        test::ScriptedDevice device([&](std::string_view bytes, sim::Line& line) {
            rates.push_back(line.hostSettings().baudRate);
            if (bytes.starts_with(">!VR\r"))
                line.send(passes ? "0123456789Lumivo v2.01\r" : "0123456789Zentro v2.01\r");
            else if (bytes == "\x3E\x1B\x1B\x40\x0D")
                line.send("OK\r");
        });
        test::SimulatedPorts ports{bench.clock, device};
        firmware::DownloadServices services{ports.library,   bench.clock,    bench.ui,
                                            bench.dfu,       bench.scanners, "/nonexistent",
                                            [] { return 0; }};
        const SerialPortSettings user{0, 6, 1, 0, 0, 0};  // 4800 8N1
        bench.record = user;
        CDownload dialog(std::move(services), firmware::kKindAllScanner, 17, &bench.record,
                         "Lumivo");
        dialog.show();
        ASSERT_TRUE(waitForEnd(dialog));  // set-up
        EXPECT_EQ(bench.record.baudCode, passes ? 13 : 6);
        child<QPushButton>(dialog, 2)->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(bench.record, user);
        ASSERT_FALSE(device.writes.empty());
        EXPECT_EQ(device.writes.back(), ">!EXIT\r");
        EXPECT_EQ(rates.back(), passes ? 115200u : 4800u) << "Cancel reached the scanner";
        EXPECT_TRUE(bench.ui.messages().empty());
    }
}

// The link picture: the scanner alone, or in its cradle for the cradle
// models and the cradle downloads.
TEST(DownloadDialog, ShowsTheComputerWithTheScannerOrWithItsCradle) {
    struct Case {
        int model;
        int kind;
        bool cradle;
    };
    const Case cases[] = {{0, firmware::kKindProgram, false},
                          {7, firmware::kKindProgram, true},
                          {20, firmware::kKindAllCradle, true},
                          {14, firmware::kKindAllScanner, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        DialogBench bench;
        CDownload dialog(bench.services(), c.kind, c.model, &bench.record, "M");
        auto* handheld = child<QLabel>(dialog, 1200);
        auto* cradle = child<QLabel>(dialog, 1201);
        EXPECT_EQ(handheld->isHidden(), c.cradle);
        EXPECT_EQ(cradle->isHidden(), !c.cradle);
        const QImage shown = (c.cradle ? cradle : handheld)->pixmap().toImage();
        EXPECT_FALSE(shown.isNull());
        EXPECT_NE(handheld->pixmap().toImage(), cradle->pixmap().toImage());
    }
}

TEST(DownloadDialog, AskOnAPortThatCannotBeOpenedSaysSoThenCloses) {
    DialogBench bench;
    bench.record.portIndex = 5;  // names no port
    CDownload dialog(bench.services(), firmware::kKindProgram, 0, &bench.record, "Ozzandel");
    dialog.show();
    ASSERT_TRUE(waitForEnd(dialog));
    child<QPushButton>(dialog, 1175)->click();
    ASSERT_TRUE(waitForEnd(dialog));
    ASSERT_EQ(bench.ui.messages().size(), 1u);
    EXPECT_EQ(bench.ui.messages()[0].text, "Device not ready.");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(DownloadDialog, DfuKindWithoutDeviceEndsWithCancel) {
    DialogBench bench;
    CDownload dialog(bench.services(), firmware::kKindDfu, 17, &bench.record, "Lumivo");
    dialog.show();
    ASSERT_TRUE(waitForEnd(dialog));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    ASSERT_EQ(bench.ui.messages().size(), 1u);
    EXPECT_EQ(bench.ui.messages()[0].text, "Cannot find upgrade device! Please try it again.");
}

// The Xandrel engine through the SDK: Ask shows its version, Find enables
// Download, the bar follows the SDK's percent, and Cancel ends the running
// upgrade before the dialog closes.
TEST(DownloadDialog, XandrelAskDownloadProgressAndCancel) {
    DialogBench bench;
    test::RecordingImagerSdk sdk;
    sdk.onRead = [](std::uint32_t, ImagerSdk::Record r) {
        std::memcpy(reinterpret_cast<char*>(r.data()) + 264, "62947713-181", 12);
    };
    sdk.onUpgrade = [&sdk] {
        for (int i = 0; i < 10000 && !sdk.cancelled; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    auto services = bench.services();
    services.sdk = &sdk;
    CDownload dialog(services, firmware::kKindAllScanner, 10, &bench.record, "Xandrel");
    dialog.show();
    ASSERT_TRUE(waitForEnd(dialog));
    child<QPushButton>(dialog, 1175)->click();
    ASSERT_TRUE(waitForEnd(dialog));
    EXPECT_EQ(child<QLineEdit>(dialog, 1173)->text(), "1.81");

    firmware::PrivateFolder folder;
    auto file = test::patternBytes(771000);
    test::putText(file, 770822, "62947713-218");
    test::writeBytes(folder.path() / "X.BIN", file);
    ASSERT_TRUE(dialog.session().findFile(folder.path() / "X.BIN"));
    child<QPushButton>(dialog, 1175)->click();  // Ask again: the controls take the file's state
    ASSERT_TRUE(waitForEnd(dialog));
    EXPECT_EQ(child<QLineEdit>(dialog, 1172)->text(), "2.18");
    ASSERT_TRUE(child<QPushButton>(dialog, 1004)->isEnabled());

    QSignalSpy ended(&dialog, &CDownload::transferEnded);
    child<QPushButton>(dialog, 1004)->click();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return child<QProgressBar>(dialog, 1002)->value() == 50; }, 5000));
    child<QPushButton>(dialog, 2)->click();
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(sdk.only("cancel").size(), 1u);
    EXPECT_EQ(sdk.kvxEngineConnected(), 0u);
    ASSERT_FALSE(bench.ui.messages().empty());
    EXPECT_EQ(bench.ui.messages().back().text, "SDK text 19");
}

// What Ask and Find find shows in fields the focus is not on: it is told on
// the button pressed, which keeps the focus, as its description (a screen
// reader speaks what changes on the focused control) until the focus
// leaves it.
TEST(DownloadDialog, WhatAskAndFindFoundIsToldOnTheButtonPressed) {
    DialogBench bench;
    test::RecordingImagerSdk sdk;
    sdk.onRead = [](std::uint32_t, ImagerSdk::Record r) {
        std::memcpy(reinterpret_cast<char*>(r.data()) + 264, "62947713-181", 12);
    };
    firmware::PrivateFolder folder;
    auto file = test::patternBytes(771000);
    test::putText(file, 770822, "62947713-218");
    test::writeBytes(folder.path() / "X.BIN", file);
    auto services = bench.services();
    services.sdk = &sdk;
    CDownload dialog(services, firmware::kKindAllScanner, 10, &bench.record, "Xandrel");
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    ASSERT_TRUE(waitForEnd(dialog));
    auto* ask = child<QPushButton>(dialog, 1175);
    auto* find = child<QPushButton>(dialog, 1174);
    // A description of its own, which the news stands in for.
    ask->setAccessibleDescription("Reads the version from the scanner");

    ask->setFocus();
    ask->click();
    ASSERT_TRUE(waitForEnd(dialog));
    EXPECT_EQ(ask->accessibleDescription(), "Current version: 1.81");

    find->setFocus();
    QTimer choose;
    QObject::connect(&choose, &QTimer::timeout, &choose, [&] {
        if (auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            choose.stop();
            testing::chooseInFileDialog(files,
                                        QString::fromStdString((folder.path() / "X.BIN").string()));
            static_cast<QDialog*>(files)->accept();
        }
    });
    choose.start(5);
    find->click();
    ASSERT_TRUE(waitForEnd(dialog));
    EXPECT_EQ(child<QLineEdit>(dialog, 1172)->text(), "2.18");
    EXPECT_EQ(dialog.focusWidget(), find);
    EXPECT_EQ(find->accessibleDescription(), "Download version: 2.18");
    EXPECT_EQ(ask->accessibleDescription().toStdString(), "Reads the version from the scanner")
        << "Ask's own description is back";
    EXPECT_TRUE(bench.ui.messages().empty());
}

// The widgets Tab visits, once round from the focused one.
std::vector<QWidget*> tabCycle() {
    std::vector<QWidget*> cycle;
    QWidget* first = QApplication::focusWidget();
    for (QWidget* w = first; w && cycle.size() < 20;) {
        cycle.push_back(w);
        QTest::keyClick(w, Qt::Key_Tab);
        w = QApplication::focusWidget();
        if (w == first)
            break;
    }
    return cycle;
}

// Find opens in the installation folder, where the loader files lie, with
// the kind's file pattern as the name.
TEST(DownloadDialog, FindOpensInTheInstallationFolderWithTheKindsPattern) {
    DialogBench bench;
    firmware::PrivateFolder install;
    auto services = bench.services();
    services.installFolder = install.path();
    CDownload dialog(services, firmware::kKindProgram, 0, &bench.record, "Ozzandel");
    dialog.show();
    ASSERT_TRUE(waitForEnd(dialog));
    QString folder;
    QString name;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        if (auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            poll.stop();
            folder = files->directory().absolutePath();
            name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            files->reject();
        }
    });
    poll.start(5);
    child<QPushButton>(dialog, 1174)->click();
    EXPECT_EQ(folder.toStdString(), install.path().string());
    EXPECT_EQ(name, "*PGM.BIN");
}

// Both firmware dialogs open with the focus on Find once their set-up has
// run; Tab stops at their read-only fields too, where a screen reader reads
// the versions found; the button that started some work keeps the focus
// while it runs, the other buttons being disabled.
TEST(FirmwareDialogs, FocusStartsOnFindAndTabStopsAtTheResultFields) {
    // Shows the dialog, lets its set-up run, then walks its Tab cycle.
    const auto check = [](TransferDialog& dialog, std::vector<int> stops) {
        SCOPED_TRACE(dialog.windowTitle().toStdString());
        QSignalSpy ended(&dialog, &TransferDialog::transferEnded);
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        ASSERT_TRUE(ended.count() > 0 || ended.wait(10000));  // set-up
        EXPECT_EQ(QApplication::focusWidget(), child<QPushButton>(dialog, 1174));
        std::vector<int> cycle;
        for (QWidget* w : tabCycle())
            cycle.push_back(w->objectName().toInt());
        std::sort(cycle.begin(), cycle.end());
        std::sort(stops.begin(), stops.end());
        EXPECT_EQ(cycle, stops);
    };
    DialogBench bench;
    {
        firmware::PackageServices services{
            bench.ports.library, bench.clock,      bench.ui, bench.dfu,
            bench.scanners,      [] { return 0; }, {}};
        firmware::PrivateFolder folder;
        services.tempParent = folder.path();
        CFWDownload upgrade(services, 20, &bench.record, "Pulvane");
        // Find, the step list, Close, Model, File, Download version.
        check(upgrade, {1174, 1791, 1, 1189, 1176, 1172});
    }
    CDownload change(bench.services(), firmware::kKindProgram, 0, &bench.record, "Ozzandel");
    // Find, Ask, Cancel, Model, File, Download version, Current version.
    check(change, {1174, 1175, 2, 1189, 1176, 1172, 1173});
    auto* ask = child<QPushButton>(change, 1175);
    auto* find = child<QPushButton>(change, 1174);
    ask->setFocus();
    QSignalSpy ended(&change, &TransferDialog::transferEnded);
    ask->click();
    EXPECT_TRUE(ask->hasFocus()) << "the focus left Ask while the device is asked";
    EXPECT_FALSE(find->isEnabled());
    // Pressed again meanwhile, it starts nothing (the press is refused at
    // once).
    ask->click();
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(bench.device.received, ">!VR\r") << "the device was asked twice";
    EXPECT_EQ(QApplication::focusWidget(), ask);
    EXPECT_TRUE(find->isEnabled());
}

// With two USB-HID scanners of the model, the set-up of either firmware
// dialog, which runs off the user-interface thread, offers the scanner list
// on the dialog's thread and takes the scanner chosen.
TEST(FirmwareDialogs, TheScannerListOpensOnTheDialogsThread) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TransferDialog>(DialogBench&, std::function<int()>)> make;
    };
    const Case cases[] = {
        {"Change Firmware",
         [](DialogBench& b, std::function<int()> choose) -> std::unique_ptr<TransferDialog> {
             firmware::DownloadServices services = b.services();
             services.chooseScanner = std::move(choose);
             return std::make_unique<CDownload>(std::move(services), firmware::kKindQuillonUsb, 20,
                                                &b.record, "Pulvane");
         }},
        {"Upgrade Firmware",
         [](DialogBench& b, std::function<int()> choose) -> std::unique_ptr<TransferDialog> {
             return std::make_unique<CFWDownload>(
                 firmware::PackageServices{
                     b.ports.library, b.clock, b.ui, b.dfu, b.scanners, std::move(choose), {}},
                 20, &b.record, "Pulvane");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogBench bench;
        for (const char* path : {"/dev/hidraw0", "/dev/hidraw1"}) {
            bench.hid.add(path, std::make_shared<sim::HidFirmwareSim>(
                                    U"Pulvane", std::vector<std::uint8_t>(16, 0),
                                    sim::HidFirmwareSim::Options{}));
        }
        int chosen = 0;
        bool onUiThread = false;
        std::unique_ptr<TransferDialog> dialog = c.make(bench, [&] {
            ++chosen;
            onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            return 1;
        });
        QSignalSpy ended(dialog.get(), &TransferDialog::transferEnded);
        dialog->show();
        ASSERT_TRUE(ended.wait(10000));
        EXPECT_EQ(chosen, 1);
        EXPECT_TRUE(onUiThread);
        EXPECT_EQ(bench.scanners.selected(), 1);
    }
}

// The package dialog: a damaged package leaves Download off; a good one
// upgrades the cradle through DFU and the scanner over USB-HID, the step
// list ticking each step, and the dialog ends with OK.
TEST(PackageDialog, PulvanePackageThroughTheStepList) {
    DialogBench bench;
    const test::PulvanePackage pulvane;
    const std::vector<std::uint8_t> package = pulvane.file();
    firmware::PrivateFolder folder;
    test::writeBytes(folder.path() / "PV.pkg", package);
    auto damaged = package;
    damaged.push_back(0);
    test::writeBytes(folder.path() / "bad.pkg", damaged);

    auto hid = std::make_shared<sim::HidFirmwareSim>(U"Pulvane", pulvane.scannerPayload(),
                                                     sim::HidFirmwareSim::Options{});
    bench.hid.add("/dev/hidraw0", hid);
    sim::DfuDeviceSim dfu({});
    bench.dfu.add("USB:1-4:0", dfu);
    firmware::PackageServices services{bench.ports.library, bench.clock,      bench.ui, bench.dfu,
                                       bench.scanners,      [] { return 0; }, {}};
    services.tempParent = folder.path();
    CFWDownload dialog(services, 20, &bench.record, "Pulvane");
    QSignalSpy ended(&dialog, &CFWDownload::transferEnded);
    dialog.show();
    ASSERT_TRUE(ended.wait(10000));  // set-up: the cradle went into DFU mode
    EXPECT_TRUE(dialog.upgrade().dfuFlag());
    auto* steps = child<QTreeWidget>(dialog, 1791);
    ASSERT_EQ(steps->topLevelItemCount(), 4);
    EXPECT_EQ(steps->topLevelItem(3)->text(0), "Upgrade Scanner");

    dialog.findPackage(QString::fromStdString((folder.path() / "bad.pkg").string()));
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_FALSE(child<QPushButton>(dialog, 1004)->isEnabled());
    EXPECT_TRUE(dialog.isVisible());
    dialog.findPackage(QString::fromStdString((folder.path() / "PV.pkg").string()));
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_EQ(child<QLineEdit>(dialog, 1172)->text(), "PC-1.06\r\nPS-2.01");
    ASSERT_TRUE(child<QPushButton>(dialog, 1004)->isEnabled());

    child<QPushButton>(dialog, 1004)->click();
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dfu.left());
    EXPECT_TRUE(hid->sizeMatched());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(steps->topLevelItem(i)->checkState(0), Qt::Checked) << i;
    EXPECT_EQ(steps->topLevelItem(3)->text(0), "Upgrade Scanner..........done");
    EXPECT_EQ(child<QProgressBar>(dialog, 1002)->value(), 100);
    EXPECT_EQ(bench.ui.messages().back().text, "Download complete!!!");
}

}  // namespace
}  // namespace brindle
