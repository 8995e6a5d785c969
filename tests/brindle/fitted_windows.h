#pragma once
// The windows that must fit the screen they open on besides the settings
// sheets: the New dialog, the two firmware dialogs, the Imaging window and
// the data-format and prefix/suffix editors, each made over a given parent
// with what it needs to open (simulated devices, a recording SDK), and the
// buttons of each that must stay in view.
// Also what the screen-fit tests check of any such window.

#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/file_new_dialog.h"
#include "app/model_catalogue.h"
#include "firmware/download_dialog.h"
#include "firmware/package_dialog.h"
#include "firmware/package_upgrade.h"
#include "imager_sdk_fake.h"
#include "link/hid_link.h"
#include "link/transfer_dialog.h"
#include "link_test_support.h"
#include "models/imaging_dialog.h"
#include "pages/data_format_command_dialog.h"
#include "pages/data_format_editor.h"
#include "pages/prefix_suffix_editor.h"
#include "platform/hid.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "sim/dfu_device.h"
#include "window_place.h"

namespace brindle::test {

// What the dialogs need to open: simulated devices that never answer.
struct FittedWindowBench {
    platform::VirtualClock clock;
    RecordingInteraction ui;
    sim::DfuBusSim dfu;
    platform::hid::FakeBus hid;
    HidScanners scanners{hid};
    ScriptedDevice device;
    SimulatedPorts ports{clock, device};
    SerialPortSettings record{0, 7, 1, 0, 0, 0};
    ModelCatalogue catalogue = ModelCatalogue::builtIn();
    int model = 0;
    RecordingImagerSdk sdk;
    ImageSettings images;
    firmware::PrivateFolder folder;
    std::string formats;  // the data-format editor's rows
    std::string prefix;   // the prefix/suffix editor's
    std::string suffix;
};

struct FittedWindow {
    const char* name;
    std::function<std::unique_ptr<QDialog>(FittedWindowBench&, QWidget* parent)> make;
    std::vector<int> buttons;  // control ids that stay in view
};

inline const std::vector<FittedWindow>& fittedWindows() {
    static const std::vector<FittedWindow> windows{
        {"New",
         [](FittedWindowBench& b, QWidget* parent) -> std::unique_ptr<QDialog> {
             return std::make_unique<CFileNew>(&b.model, b.catalogue, nullptr, parent);
         },
         {res::ctl::kOk, res::ctl::kCancel}},
        {"Change Firmware",
         [](FittedWindowBench& b, QWidget* parent) -> std::unique_ptr<QDialog> {
             return std::make_unique<CDownload>(
                 firmware::DownloadServices{b.ports.library, b.clock, b.ui, b.dfu, b.scanners,
                                            "/nonexistent", [] { return 0; }},
                 firmware::kKindProgram, 0, &b.record, "Ozzandel", parent);
         },
         {1004, res::ctl::kCancel}},
        {"Upgrade Firmware",
         [](FittedWindowBench& b, QWidget* parent) -> std::unique_ptr<QDialog> {
             firmware::PackageServices services{b.ports.library, b.clock,          b.ui, b.dfu,
                                                b.scanners,      [] { return 0; }, {}};
             services.tempParent = b.folder.path();
             return std::make_unique<CFWDownload>(services, 20, &b.record, "Pulvane", parent);
         },
         {1004, 1}},
        {"Imaging",
         [](FittedWindowBench& b, QWidget* parent) -> std::unique_ptr<QDialog> {
             return std::make_unique<CXandrel>(b.images, &b.record, b.sdk, b.ui, parent);
         },
         {}},
        {"Data Format",
         [](FittedWindowBench& b, QWidget* parent) -> std::unique_ptr<QDialog> {
             return std::make_unique<xandrel::CDATAFORMAT>(b.formats, parent, &b.ui);
         },
         {res::ctl::kOk, res::ctl::kCancel}},
        {"Prefix and Suffix",
         [](FittedWindowBench& b, QWidget* parent) -> std::unique_ptr<QDialog> {
             return std::make_unique<xandrel::CPrefixSuffix>(b.prefix, b.suffix, parent, &b.ui);
         },
         {res::ctl::kOk, res::ctl::kCancel}},
        {"Data Format Command",
         [](FittedWindowBench& b, QWidget* parent) -> std::unique_ptr<QDialog> {
             return std::make_unique<xandrel::CXandrel_E9CMD>(0, parent, &b.ui);
         },
         {res::ctl::kOk, res::ctl::kCancel}},
    };
    return windows;
}

// The window of fittedWindows() named `name`; a test failure where there is
// none.
inline const FittedWindow* fittedWindow(const std::string& name) {
    for (const FittedWindow& kind : fittedWindows()) {
        if (kind.name == name)
            return &kind;
    }
    ADD_FAILURE() << "no window " << name;
    return nullptr;
}

// Closes a window made by fittedWindows() once the set-up it runs as it
// opens has ended.
inline void closeFitted(QDialog& window) {
    if (auto* transfer = qobject_cast<TransferDialog*>(&window)) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !transfer->running(); }, 10000))
            << window.windowTitle().toStdString();
    }
    window.reject();
}

// Where `w` lies in its window.
inline QRect inWindow(const QWidget* w) {
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

// The window's scrolling part, or null.
inline fennick::ScrollingBody* scrollingBody(const QWidget& window) {
    return window.findChild<fennick::ScrollingBody*>();
}

inline bool scrolls(const fennick::ScrollingBody& body) {
    return body.verticalScrollBar()->isVisible() || body.horizontalScrollBar()->isVisible();
}

// The buttons listed stand whole inside the window; what scrolls keeps the
// size its contents need, so that everything in it can be scrolled to.
inline void expectButtonsInViewAndBodyWhole(const QDialog& window, const std::vector<int>& ids,
                                            const std::string& at) {
    for (const int id : ids) {
        auto* button = window.findChild<QPushButton*>(res::idName(id));
        ASSERT_NE(button, nullptr) << at << " button " << id;
        EXPECT_TRUE(button->isVisible()) << at << " button " << id;
        EXPECT_TRUE(window.rect().contains(inWindow(button))) << at << " button " << id;
    }
    if (const fennick::ScrollingBody* body = scrollingBody(window); body && body->widget()) {
        const QWidget* contents = body->widget();
        const QSize least = contents->minimumSizeHint().expandedTo(contents->minimumSize());
        EXPECT_GE(contents->width(), least.width()) << at;
        EXPECT_GE(contents->height(), least.height()) << at;
    }
}

}  // namespace brindle::test
