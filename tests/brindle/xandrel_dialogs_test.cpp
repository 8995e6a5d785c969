// The Export and Import dialogs of model 10 through their widgets, with the
// real imager SDK and the engine simulator on a pseudo-terminal.

#include <gtest/gtest.h>

#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

#include "app/document.h"
#include "app/imager_options.h"
#include "control_by_id.h"
#include "link/command_lists.h"
#include "link/export_dialog.h"
#include "link/import_dialog.h"
#include "link/serial_port_library.h"
#include "link/talvane_sdk.h"
#include "platform/clock.h"
#include "res/ids.h"
#include "xandrel_engine_support.h"

namespace brindle {
namespace {

namespace opt = imager_option;

using testing::child;

// Member order matters: engine is declared first, so its pseudo-terminal and environment exist
// before the SDK and the other members are built, and are torn down after them.
struct DialogBench {
    test::EngineOnCom1 engine;
    SerialPortLibrary& port = programSerialPortLibrary();  // not used by the SDK road
    platform::VirtualClock clock;
    RecordingInteraction ui;
    CommandLists lists;
    TalvaneSdk sdk;
};

TEST(XandrelDialogs, ExportThenImportThroughTheDialogs) {
    DialogBench b;
    CBrindleDoc doc;
    doc.modelIndex = 10;
    doc.OnNewDocument();
    // Code 13 puts the host port at the engine's 115200 bit/s, as xandrelDocument does, so the
    // SDK's connection line matches the simulator's.
    doc.serialPortSettings.baudCode = 13;
    // The group flag chooses which settings the export sends; without it the two menu words below
    // would not be sent.
    doc.imagerOptions[opt::kImageTransferGroupFlag] = 1;
    doc.imagerOptions[opt::kMenuIMGEDG] = 9;
    doc.imagerOptions[opt::kMenuIMGXFR] = 1;

    {
        CExportDlg::Services services{b.port, b.clock, b.ui, b.lists};
        services.imagerSdk = &b.sdk;
        CExportDlg dialog(services, &doc.data(), "Xandrel", 10);
        dialog.show();
        QSignalSpy ended(&dialog, &CExportDlg::transferEnded);
        child<QPushButton>(dialog, res::ctl::kExportButton)->click();
        // The transfer runs over the pseudo-terminal in real time; ASSERT stops the test on a
        // 30-second time-out, so the checks below never read a dialog that has not finished.
        ASSERT_TRUE(ended.wait(30000));
        EXPECT_EQ(dialog.result(), 1);
        EXPECT_EQ(child<QProgressBar>(dialog, res::ctl::kExportProgress)->value(), 100);
        ASSERT_FALSE(b.ui.messages().empty());
        EXPECT_EQ(b.ui.messages().back().text, "Data export complete!!!");
    }
    // The document's IMGXFR word 1 is held by the engine as "2"; the import below reads it back as
    // 1.
    EXPECT_EQ(b.engine.engine.value("IMGEDG"), "9");
    EXPECT_EQ(b.engine.engine.value("IMGXFR"), "2");
    // The engine changes; the import brings it into the document.
    b.engine.engine.setValue("IMGEDG", "4");
    // The engine's C39DCP value 2 comes back into the document as word 10, not 2.
    b.engine.engine.setValue("C39DCP", "2");
    {
        CImportDlg::Services services{b.port, b.clock, b.ui,
                                      [](int) { return std::string("Xandrel"); }};
        services.imagerSdk = &b.sdk;
        CImportDlg dialog(services, &doc, "Xandrel");
        dialog.show();
        QSignalSpy ended(&dialog, &CImportDlg::transferEnded);
        child<QPushButton>(dialog, res::ctl::kImportButton)->click();
        ASSERT_TRUE(ended.wait(30000));
        EXPECT_EQ(dialog.result(), 1);
        EXPECT_EQ(b.ui.messages().back().text, "Data import complete!!!");
    }
    EXPECT_EQ(doc.imagerOptions[opt::kMenuIMGEDG], 4);
    EXPECT_EQ(doc.imagerOptions[opt::kMenuIMGXFR], 1);
    EXPECT_EQ(doc.imagerOptions[opt::kMenuC39DCP], 10);
    // Values changed by the import mark the document modified, so the user is asked to save.
    EXPECT_TRUE(doc.IsModified());
}

}  // namespace
}  // namespace brindle
