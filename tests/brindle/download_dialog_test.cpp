// The "Change Firmware" dialog through its widgets.

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "firmware/download_dialog.h"
#include "firmware/firmware_checks.h"
#include "link_test_support.h"
#include "res/id_name.h"
#include "sim/dfu_device.h"

namespace brindle {
namespace {

template <class W>
W* child(QWidget& parent, int id) {
    return parent.findChild<W*>(res::idName(id));
}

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

}  // namespace
}  // namespace brindle
