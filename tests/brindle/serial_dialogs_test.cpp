// The host serial-port dialogs, the Export dialog and the two Tool menu
// commands that open them, through their widgets.

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "app/imager_options.h"
#include "control_by_id.h"
#include "export_test_support.h"
#include "firmware/download_dialog.h"
#include "link/export_dialog.h"
#include "link/host_port_dialogs.h"
#include "link/import_dialog.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "res/strings.h"
#include "run_tests.h"
#include "shell/brindle_view.h"
#include "shell_test_support.h"
#include "sim/cradle_scanner.h"
#include "sim/image_scanner.h"
#include "sim/pty_runner.h"
#include "xandrel_engine_support.h"

using namespace std::chrono_literals;
using brindle::CCOMportset;
using brindle::CExportDlg;
using brindle::CRS232set;
using brindle::DocumentData;
using brindle::ExportOutcome;
using brindle::SerialPortSettings;
using Kind = brindle::RecordingInteraction::Kind;
using Answer = sim::CommandLineScanner::Answer;

namespace {

using brindle::testing::child;

QStringList items(QComboBox* combo) {
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list << combo->itemText(i);
    return list;
}

// Ports COMn at /dev/ttyUSBn-1, and the problems of a port map.
brindle::HostPortSource ports(std::vector<std::string> names,
                              std::vector<std::string> problems = {}) {
    std::vector<platform::PortEntry> entries;
    for (const std::string& name : names) {
        const int index = *platform::parsePortName(name);
        entries.push_back({index, name, "/dev/ttyUSB" + std::to_string(index)});
    }
    brindle::HostPortSource source;
    source.list = [entries] { return std::optional(entries); };
    source.problems = [problems] { return problems; };
    return source;
}

// Those ports, and a typed device path added as COM5 (recorded in `added`),
// with `note` when the map cannot keep it.
brindle::HostPortSource typingPorts(std::vector<std::string> names, std::vector<std::string>& added,
                                    std::string note = {}) {
    brindle::HostPortSource source = ports(std::move(names));
    source.list = [listed = source.list, &added] {
        auto entries = listed();
        for (const std::string& path : added)
            entries->push_back({4, "COM5", path});
        return entries;
    };
    source.add = [&added, note](std::string_view path, std::string*, std::string* kept) {
        added.emplace_back(path);
        if (kept != nullptr)
            *kept = note;
        return std::optional<platform::PortEntry>({{4, "COM5", std::string(path)}});
    };
    return source;
}

struct LanguageScope {
    explicit LanguageScope(brindle::res::Language language) {
        brindle::res::setInterfaceLanguage(language);
    }
    ~LanguageScope() { brindle::res::setInterfaceLanguage(brindle::res::Language::English); }
};

}  // namespace

// ---- Host RS232 Setup and Port Setting ----

TEST(HostRs232Setup, SelectsTheRecordsPort) {
    SerialPortSettings record{2, 7, 1, 0, 0, 0};
    CRS232set dialog(5, &record, ports({"COM10", "COM3", "COM1"}));
    auto* combo = child<QComboBox>(dialog, brindle::res::ctl::kHostPortCombo);
    EXPECT_EQ(items(combo),
              (QStringList{"COM1 /dev/ttyUSB0", "COM10 /dev/ttyUSB9", "COM3 /dev/ttyUSB2"}));
    EXPECT_EQ(combo->currentText(), "COM3 /dev/ttyUSB2");
    EXPECT_EQ(dialog.windowTitle(), "Host RS232 Setup");

    // COM10 is looked for as "COM10 ": without it nothing is selected.
    record.portIndex = 9;
    CRS232set without(5, &record, ports({"COM1", "COM2"}));
    EXPECT_EQ(child<QComboBox>(without, brindle::res::ctl::kHostPortCombo)->currentIndex(), -1);

    // Ports that cannot be listed: the two fixed entries.
    brindle::HostPortSource unlisted;
    unlisted.list = [] { return std::optional<std::vector<platform::PortEntry>>(); };
    CRS232set fixed(5, &record, unlisted);
    EXPECT_EQ(items(child<QComboBox>(fixed, brindle::res::ctl::kHostPortCombo)),
              (QStringList{"COM1 ", "COM2 "}));
}

TEST(HostRs232Setup, PortSettingTakesThePortFirstEvenWhenCancelled) {
    SerialPortSettings record{0, 7, 1, 0, 0, 0};
    CRS232set dialog(5, &record, ports({"COM1", "COM12"}));
    auto* combo = child<QComboBox>(dialog, brindle::res::ctl::kHostPortCombo);
    combo->setCurrentIndex(combo->findText("COM12 /dev/ttyUSB11"));
    QString shownPort;
    int portIndexWhenOpened = -1;
    dialog.setPortSettingRunner([&](CCOMportset& portSetting) {
        shownPort = child<QLabel>(portSetting, brindle::res::ctl::kPortName)->text();
        portIndexWhenOpened = record.portIndex;
        return static_cast<int>(QDialog::Rejected);
    });
    child<QPushButton>(dialog, brindle::res::ctl::kPortSettingButton)->click();
    EXPECT_EQ(portIndexWhenOpened, 11);
    EXPECT_EQ(shownPort, "COM12 /dev/ttyUSB11");
    dialog.reject();
    EXPECT_EQ(record, (SerialPortSettings{11, 7, 1, 0, 0, 0}));
}

TEST(HostRs232Setup, PortSettingOkStoresTheLineSettings) {
    SerialPortSettings record{0, 9, 1, 0, 0, 0};
    CRS232set dialog(5, &record, ports({"COM1"}));
    dialog.setPortSettingRunner([](CCOMportset& portSetting) {
        auto* baud = child<QComboBox>(portSetting, brindle::res::ctl::kBaudCombo);
        EXPECT_EQ(baud->count(), 8);
        EXPECT_EQ(baud->currentText(), "19200");
        baud->setCurrentIndex(baud->findText("9600"));
        child<QComboBox>(portSetting, brindle::res::ctl::kParityCombo)->setCurrentIndex(2);
        child<QComboBox>(portSetting, brindle::res::ctl::kFlowCombo)->setCurrentIndex(1);
        portSetting.accept();
        return portSetting.result();
    });
    child<QPushButton>(dialog, brindle::res::ctl::kPortSettingButton)->click();
    EXPECT_EQ(record, (SerialPortSettings{0, 7, 1, 2, 0, 1}));
}

// A speed the model's list lacks (115200 that a firmware download stored,
// opened by the start-up document of model 0) is shown as the speed the
// port opens with, after the model's own; OK keeps it, and the user can
// choose a listed speed instead.
TEST(HostRs232Setup, PortSettingShowsTheSpeedThePortOpensWith) {
    struct Case {
        int model;
        int baudCode;
        const char* shown;
        int rows;
    };
    const Case cases[] = {
        {0, 13, "115200", 9}, {0, 12, "57600", 9},    {0, 8, "14400", 9},
        {0, 0, "9600", 8},    {25, 13, "115200", 10}, {25, 11, "56000", 11},
    };
    for (const Case& c : cases) {
        for (const bool chooseAnother : {false, true}) {
            SCOPED_TRACE(testing::Message() << "model " << c.model << " code " << c.baudCode
                                            << (chooseAnother ? ", 4800 chosen" : ""));
            SerialPortSettings record{0, c.baudCode, 1, 0, 0, 0};
            CRS232set dialog(c.model, &record, ports({"COM1"}));
            dialog.setPortSettingRunner([&](CCOMportset& portSetting) {
                auto* baud = child<QComboBox>(portSetting, brindle::res::ctl::kBaudCombo);
                EXPECT_EQ(baud->currentText(), c.shown);
                EXPECT_EQ(baud->count(), c.rows);
                if (chooseAnother)
                    baud->setCurrentIndex(baud->findText("4800"));
                portSetting.accept();
                return portSetting.result();
            });
            child<QPushButton>(dialog, brindle::res::ctl::kPortSettingButton)->click();
            const int kept = c.baudCode == 0 ? 7 : c.baudCode;  // code 0 is 9600 too
            EXPECT_EQ(record.baudCode, chooseAnother ? 6 : kept);
        }
    }
}

TEST(HostRs232Setup, OkTakesTheSelectedPortAndKeepsItWhenNoneIsChosen) {
    SerialPortSettings record{0, 7, 1, 0, 0, 0};
    {
        CRS232set dialog(5, &record, ports({"COM1", "COM4"}));
        auto* combo = child<QComboBox>(dialog, brindle::res::ctl::kHostPortCombo);
        combo->setCurrentIndex(combo->findText("COM4 /dev/ttyUSB3"));
        dialog.accept();
        EXPECT_EQ(record.portIndex, 3);
    }
    {
        record.portIndex = 6;  // COM7 is not listed: nothing is selected
        CRS232set dialog(5, &record, ports({"COM1", "COM4"}));
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(record.portIndex, 6);
    }
}

TEST(HostRs232Setup, TypedNamesAndPathsChooseTheirPort) {
    SerialPortSettings record{0, 7, 1, 0, 0, 0};
    std::vector<std::string> added;
    CRS232set dialog(5, &record, typingPorts({"COM1", "COM4"}, added));
    auto* combo = child<QComboBox>(dialog, brindle::res::ctl::kHostPortCombo);
    auto* message = dialog.findChild<QLabel*>("portMessage");
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(combo->isEditable());

    // A typed name takes its port.
    combo->setEditText("com4");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(record.portIndex, 3);

    // Text that names nothing: the dialog stays open and says why.
    dialog.setResult(QDialog::Rejected);
    combo->setEditText("ttyUSB0");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(record.portIndex, 3);
    EXPECT_TRUE(message->text().contains("\"ttyUSB0\" names no port"))
        << message->text().toStdString();

    // A typed device path becomes a port, listed with its name, and the
    // "Port Setting" dialog shows it.
    combo->setEditText(" /dev/pts/7 ");
    QString shownPort;
    dialog.setPortSettingRunner([&](CCOMportset& portSetting) {
        shownPort = child<QLabel>(portSetting, brindle::res::ctl::kPortName)->text();
        return static_cast<int>(QDialog::Rejected);
    });
    child<QPushButton>(dialog, brindle::res::ctl::kPortSettingButton)->click();
    EXPECT_EQ(added, std::vector<std::string>{"/dev/pts/7"});
    EXPECT_EQ(record.portIndex, 4);
    EXPECT_EQ(shownPort, "COM5 /dev/pts/7");
    EXPECT_EQ(combo->currentText(), "COM5 /dev/pts/7");
    EXPECT_TRUE(message->text().isEmpty());
}

// A typed path the map cannot keep is used for this session, and OK shows
// why before it closes the dialog: the note is not lost with the dialog.
TEST(HostRs232Setup, ATypedPortKeptForThisSessionOnlyIsShownBeforeOkCloses) {
    SerialPortSettings record{0, 7, 1, 0, 0, 0};
    std::vector<std::string> added;
    const std::string note = "COM5 is kept for this session only: cannot write ports.conf";
    CRS232set dialog(5, &record, typingPorts({"COM1"}, added, note));
    auto* combo = child<QComboBox>(dialog, brindle::res::ctl::kHostPortCombo);
    auto* message = dialog.findChild<QLabel*>("portMessage");
    ASSERT_NE(message, nullptr);

    combo->setEditText("/dev/pts/7");
    dialog.setResult(QDialog::Rejected);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Rejected) << "OK closed the dialog over its note";
    EXPECT_EQ(record.portIndex, 4);
    EXPECT_EQ(message->text().toStdString(), note);
    EXPECT_EQ(combo->currentText(), "COM5 /dev/pts/7");

    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(record.portIndex, 4);
    EXPECT_EQ(added, std::vector<std::string>{"/dev/pts/7"});
}

TEST(HostRs232Setup, ShowsTheProblemsOfThePortMap) {
    SerialPortSettings record;
    CRS232set dialog(5, &record,
                     ports({"COM1"}, {"/home/u/.config/OSTRAVEN SOFTWARE/ports.conf line 2: "
                                      "not a port name: COMX"}));
    auto* message = dialog.findChild<QLabel*>("portMessage");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(),
              "/home/u/.config/OSTRAVEN SOFTWARE/ports.conf line 2: not a port name: COMX");
    EXPECT_FALSE(message->isHidden());
}

TEST(PortSetting, DefaultButtonByModel) {
    SerialPortSettings record{1, 4, 0, 2, 1, 2};
    CCOMportset dialog(15, &record);
    EXPECT_EQ(child<QLabel>(dialog, brindle::res::ctl::kPortName)->text(), "COM2");
    EXPECT_EQ(child<QComboBox>(dialog, brindle::res::ctl::kBaudCombo)->currentText(), "1200");
    child<QPushButton>(dialog, brindle::res::ctl::kPortSettingButton)->click();
    EXPECT_EQ(child<QComboBox>(dialog, brindle::res::ctl::kBaudCombo)->currentText(), "115200");
    EXPECT_EQ(child<QComboBox>(dialog, brindle::res::ctl::kDataBitsCombo)->currentText(), "8");
    EXPECT_EQ(child<QComboBox>(dialog, brindle::res::ctl::kParityCombo)->currentText(), "None");
    EXPECT_EQ(child<QComboBox>(dialog, brindle::res::ctl::kStopBitsCombo)->currentText(), "1");
    EXPECT_EQ(child<QComboBox>(dialog, brindle::res::ctl::kFlowCombo)->currentText(), "None");
    dialog.accept();
    EXPECT_EQ(dialog.values(), (brindle::PortSettingValues{"COM2", 9, 1, 0, 0, 0}));
    // The dialog itself never writes the record.
    EXPECT_EQ(record, (SerialPortSettings{1, 4, 0, 2, 1, 2}));
}

TEST(PortSetting, TextsOfTheInterfaceLanguage) {
    LanguageScope german(brindle::res::Language::German);
    SerialPortSettings record;
    CCOMportset dialog(3, &record);
    EXPECT_EQ(dialog.windowTitle(), "Port Einrichtung");
    EXPECT_EQ(items(child<QComboBox>(dialog, brindle::res::ctl::kParityCombo)),
              (QStringList{"keine", "gerade", "ungerade"}));
    EXPECT_EQ(items(child<QComboBox>(dialog, brindle::res::ctl::kFlowCombo)),
              (QStringList{"keine", "RTS/CTS", "Xon/Xoff"}));
    EXPECT_EQ(items(child<QComboBox>(dialog, brindle::res::ctl::kDataBitsCombo)),
              (QStringList{"7 ", "8"}));
    CRS232set host(3, &record, ports({}));
    EXPECT_EQ(host.windowTitle(), "Host RS-232 einstellen");
}

// ---- Export dialog ----

namespace {

CExportDlg::Services services(brindle::test::ExportBench& bench) {
    return {bench.ports.library, bench.clock, bench.ui, bench.lists};
}

DocumentData shortDocument(int model) {
    DocumentData doc = brindle::test::modelDocument(model);
    doc.serialPortSettings = {0, 7, 1, 0, 0, 0};
    doc.indicationSettings.indicationGroupFlag = 1;
    doc.interfaceSettings.interfaceGroupFlag = 1;
    return doc;
}

int waitForEnd(CExportDlg& dialog) {
    QSignalSpy ended(&dialog, &CExportDlg::transferEnded);
    EXPECT_TRUE(ended.wait(10000));
    return ended.isEmpty() ? -1 : ended.first().first().toInt();
}

}  // namespace

TEST(ExportDialog, ExportsOffTheUiThreadAndCloses) {
    brindle::test::ExportBench bench;
    DocumentData doc = shortDocument(4);
    brindle::BuildCommandLists(doc, bench.lists);
    CExportDlg dialog(services(bench), &doc.serialPortSettings, 4, "Ulmasket");
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Export to device");
    EXPECT_EQ(child<QLabel>(dialog, brindle::res::ctl::kExportDeviceName)->text(), "Ulmasket");
    auto* progress = child<QProgressBar>(dialog, brindle::res::ctl::kExportProgress);
    EXPECT_EQ(progress->value(), 0);

    QSignalSpy ended(&dialog, &CExportDlg::transferEnded);
    auto* exportButton = child<QPushButton>(dialog, brindle::res::ctl::kExportButton);
    exportButton->click();
    EXPECT_TRUE(dialog.running());
    EXPECT_FALSE(exportButton->isEnabled());
    EXPECT_FALSE(child<QPushButton>(dialog, brindle::res::ctl::kCancel)->isEnabled());
    dialog.reject();  // refused while the export runs
    EXPECT_TRUE(dialog.isVisible());

    ASSERT_TRUE(ended.wait(10000));
    EXPECT_EQ(ended.first().first().toInt(), static_cast<int>(ExportOutcome::Completed));
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(progress->value(), 100);
    EXPECT_EQ(bench.ui.messages().size(), 1u);
    EXPECT_EQ(bench.ui.messages()[0].text, "Data export complete!!!");
    EXPECT_EQ(bench.scanner.appliedLines().size(), 2u);
    EXPECT_FALSE(bench.ui.waitCursorShown());
}

TEST(ExportDialog, StaysOpenAfterErrorCommandAndExportsAgain) {
    brindle::test::ExportBench bench;
    bench.scanner.addFault({"5#", Answer::Refuse, std::nullopt, 4});
    DocumentData doc = shortDocument(2);
    brindle::BuildCommandLists(doc, bench.lists);
    CExportDlg dialog(services(bench), &doc.serialPortSettings, 2, "Brennock");
    dialog.show();
    auto* exportButton = child<QPushButton>(dialog, brindle::res::ctl::kExportButton);
    exportButton->click();
    EXPECT_EQ(waitForEnd(dialog), static_cast<int>(ExportOutcome::StayOpen));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(exportButton->isEnabled());
    ASSERT_EQ(bench.ui.messages().size(), 1u);
    EXPECT_EQ(bench.ui.messages()[0].caption, "Error Command");

    exportButton->click();
    EXPECT_EQ(waitForEnd(dialog), static_cast<int>(ExportOutcome::Completed));
    EXPECT_EQ(dialog.result(), 1);
}

TEST(ExportDialog, FailureEndsWithCancelAndCancelButtonToo) {
    brindle::test::ExportBench bench;
    bench.scanner.addFault({"5#", Answer::Silent});
    DocumentData doc = shortDocument(2);
    brindle::BuildCommandLists(doc, bench.lists);
    {
        CExportDlg dialog(services(bench), &doc.serialPortSettings, 2, "Brennock");
        dialog.show();
        child<QPushButton>(dialog, brindle::res::ctl::kExportButton)->click();
        EXPECT_EQ(waitForEnd(dialog), static_cast<int>(ExportOutcome::Failed));
        EXPECT_EQ(dialog.result(), 2);
    }
    {
        CExportDlg dialog(services(bench), &doc.serialPortSettings, 2, "Brennock");
        dialog.show();
        child<QPushButton>(dialog, brindle::res::ctl::kCancel)->click();
        EXPECT_EQ(dialog.result(), 2);
    }
}

TEST(ExportDialog, AsksAboutUsbHidWhenBuiltWithTheDocument) {
    brindle::test::ExportBench bench;
    DocumentData doc = brindle::test::modelDocument(18);
    auto s = services(bench);
    s.hid.enumerateScanners = [](int) { return 1; };
    bench.ui.queueAnswer(false);
    CExportDlg dialog(s, &doc, "Kasprel", 18);
    ASSERT_EQ(bench.ui.events().size(), 1u);
    EXPECT_EQ(bench.ui.events()[0].kind, Kind::YesNo);
    EXPECT_EQ(bench.ui.events()[0].text, "Export to HID Device?");
    EXPECT_FALSE(dialog.session().useHid());
}

// ---- The Tool menu ----

using brindle::testing::ShellFixture;
using brindle::testing::whenModal;

TEST_F(ShellFixture, HostRs232SetupCancelledStillWritesTheProfile) {
    ASSERT_TRUE(start());
    qputenv("FENNICK_PORTS", "COM1=/dev/null,COM5=/dev/null");
    whenModal<CRS232set>([](CRS232set* dialog) {
        auto* combo =
            dialog->findChild<QComboBox*>(brindle::res::idName(brindle::res::ctl::kHostPortCombo));
        combo->setCurrentIndex(combo->findText("COM5 /dev/null"));
        dialog->setPortSettingRunner(
            [](CCOMportset&) { return static_cast<int>(QDialog::Rejected); });
        dialog->findChild<QPushButton*>(brindle::res::idName(brindle::res::ctl::kPortSettingButton))
            ->click();
        dialog->reject();
    });
    run(brindle::res::cmd::kHostRs232Setup);
    qunsetenv("FENNICK_PORTS");
    EXPECT_EQ(doc().serialPortSettings.portIndex, 4);
    EXPECT_EQ(profileValue("Format/Port").toInt(), 4);
    EXPECT_FALSE(doc().IsModified());
}

namespace {

// Serves `device` in real time as COM1 on a pseudo-terminal while it
// lives; the program's waits on `clock` follow it meanwhile.
struct ServedAsCom1 {
    ServedAsCom1(sim::Device& device, brindle::testing::SettlingClock& clock)
        : runner(device), clock_(clock) {
        clock_.follow([this] { return runner.settled(); });
        qputenv("FENNICK_PORTS", QByteArray("COM1=") + QByteArray::fromStdString(runner.path()));
    }
    ~ServedAsCom1() {
        qunsetenv("FENNICK_PORTS");
        clock_.follow({});
    }
    ServedAsCom1(const ServedAsCom1&) = delete;
    ServedAsCom1& operator=(const ServedAsCom1&) = delete;

    sim::PtyRunner runner;

private:
    brindle::testing::SettlingClock& clock_;
};

}  // namespace

TEST_F(ShellFixture, ExportConfigSendsTheDocumentOverTheConfiguredPort) {
    clock_ = &settling_;  // a simulator on a pseudo-terminal answers in real time
    ASSERT_TRUE(start());
    sim::CommandLineScanner::Options options;
    options.line.baudRate = 9600;
    options.checkFraming = false;
    sim::CommandLineScanner scanner(options);
    const ServedAsCom1 com1(scanner, settling_);

    doc().serialPortSettings = {0, 7, 1, 0, 0, 0};
    doc().interfaceSettings.interfaceGroupFlag = 1;
    QString deviceName;
    whenModal<CExportDlg>([&](CExportDlg* dialog) {
        deviceName =
            dialog->findChild<QLabel*>(brindle::res::idName(brindle::res::ctl::kExportDeviceName))
                ->text();
        dialog->findChild<QPushButton*>(brindle::res::idName(brindle::res::ctl::kExportButton))
            ->click();
    });
    run(brindle::res::cmd::kExportConfig);

    EXPECT_EQ(deviceName, "Ozzandel");
    ASSERT_EQ(ui_.messages().size(), 1u);
    EXPECT_EQ(ui_.messages()[0].text, "Data export complete!!!");
    // The view built the lists from the document: the interface row alone.
    EXPECT_EQ(shell_->view()->commandLists().InterfaceCommandList.text().substr(0, 3), ">1#");
    EXPECT_TRUE(QTest::qWaitFor([&] { return scanner.appliedLines().size() == 1; }, 5000));
}

namespace {

// Presses button `id` of the first modal D that opens.
template <class D>
void pressWhenModal(int id) {
    whenModal<D>([id](D* dialog) {
        dialog->template findChild<QPushButton*>(brindle::res::idName(id))->click();
    });
}

// The speed that Port Setting shows in Host RS-232 Setup, which `open` runs.
QString hostSetupSpeed(const std::function<void()>& open) {
    QString shown;
    whenModal<CRS232set>([&](CRS232set* dialog) {
        dialog->setPortSettingRunner([&](CCOMportset& portSetting) {
            shown = child<QComboBox>(portSetting, brindle::res::ctl::kBaudCombo)->currentText();
            return static_cast<int>(QDialog::Rejected);
        });
        dialog->findChild<QPushButton*>(brindle::res::idName(brindle::res::ctl::kPortSettingButton))
            ->click();
        dialog->reject();
    });
    open();
    return shown;
}

// An image scanner of `model` holding zeros but its RS-232 row's baud index,
// served in real time as COM1 on a pseudo-terminal at `rate` bit/s; the
// program's waits on `clock` follow it.
struct ImageScannerOnCom1 {
    static sim::ImageScanner::Options at(std::uint32_t rate) {
        sim::ImageScanner::Options options;
        options.line.baudRate = rate;
        options.checkFraming = false;
        return options;
    }
    static sim::ImageScanner::Image rowAt(std::uint8_t baudIndex) {
        sim::ImageScanner::Image image{};
        image[32 + 4] = baudIndex;
        return image;
    }

    ImageScannerOnCom1(int model, std::uint32_t rate, std::uint8_t baudIndex,
                       brindle::testing::SettlingClock& clock)
        : scanner(model, rowAt(baudIndex), at(rate)), com1(scanner, clock) {}

    sim::ImageScanner scanner;
    ServedAsCom1 com1;
};

// The model's defaults with the indication group selected and a beep
// loudness of 5, to be sent from the port at `baudCode`.
void setImageDocument(DocumentData& doc, int model, int baudCode) {
    doc.modelIndex = model;
    brindle::applyModelDefaults(doc);
    doc.serialPortSettings = {0, baudCode, 1, 0, 0, 0};
    doc.indicationSettings.indicationGroupFlag = 1;
    doc.indicationSettings.beepLoudness = 5;
}

}  // namespace

// An image model: the dialog is built with the document and takes the
// parameter-image road to the end.
TEST_F(ShellFixture, ExportConfigOfAnImageModelWritesTheScannersImage) {
    clock_ = &settling_;  // a simulator on a pseudo-terminal answers in real time
    ASSERT_TRUE(start());
    ImageScannerOnCom1 com1(21, 115200, 9, settling_);
    setImageDocument(doc(), 21, 13);
    pressWhenModal<CExportDlg>(brindle::res::ctl::kExportButton);
    run(brindle::res::cmd::kExportConfig);

    ASSERT_EQ(ui_.messages().size(), 1u);
    EXPECT_EQ(ui_.messages()[0].text, "Data export complete!!!");
    ASSERT_EQ(com1.scanner.imageBlocks().size(), 1u);
    EXPECT_EQ(com1.scanner.image()[64 + 3], 0x05);
}

// A Voskar document at its defaults but one indication setting, exported at
// 38400 bit/s to a Voskar at 38400: the rebuilt image moves the scanner to
// the document's 115200, and the host's serial record goes with it, in the
// profile at once and in Host RS-232 Setup, without marking the document
// modified; the import that follows reaches the scanner there. Real time
// over a pseudo-terminal.
TEST_F(ShellFixture, ExportThatMovesTheScannersLineLeavesTheHostOnIt) {
    clock_ = &settling_;  // a simulator on a pseudo-terminal answers in real time
    ASSERT_TRUE(start());
    ImageScannerOnCom1 com1(15, 38400, 7, settling_);
    setImageDocument(doc(), 15, 10);
    ASSERT_EQ(doc().rs232Settings.rs232GroupFlag, 0);
    pressWhenModal<CExportDlg>(brindle::res::ctl::kExportButton);
    run(brindle::res::cmd::kExportConfig);

    ASSERT_EQ(ui_.messages().size(), 1u);
    EXPECT_EQ(ui_.messages()[0].text, "Data export complete!!!");
    EXPECT_EQ(com1.scanner.lineSettings().baudRate, 115200u);
    EXPECT_EQ(doc().serialPortSettings, (SerialPortSettings{0, 13, 1, 0, 0, 0}));
    EXPECT_EQ(profileValue("Format/Baud").toInt(), 13);
    EXPECT_FALSE(doc().IsModified());

    EXPECT_EQ(hostSetupSpeed([this] { run(brindle::res::cmd::kHostRs232Setup); }),
              QStringLiteral("115200"));

    doc().indicationSettings.beepLoudness = 0;
    pressWhenModal<brindle::CImportDlg>(brindle::res::ctl::kImportButton);
    run(brindle::res::cmd::kImportConfig);
    EXPECT_EQ(ui_.messages().back().text, "Data import complete!!!");
    EXPECT_EQ(doc().indicationSettings.beepLoudness, 5);
}

// A new Lumivo document (its block at 115200) and a Moltena one at 19200,
// exported from a fresh profile's 4800 bit/s to a scanner at 4800 through
// the cradle road: once the scanner has confirmed the block it runs on the
// block's line, and the host's serial record goes with it, in the profile
// at once and in Host RS-232 Setup, without marking the document modified;
// the import that follows reaches the scanner there. On virtual time over a
// pseudo-terminal: the cradle's waits are seconds long.
TEST_F(ShellFixture, CradleExportThatMovesTheScannersLineLeavesTheHostOnIt) {
    struct Case {
        int model;
        std::uint8_t baudIndex;  // the block's
        std::uint32_t rate;
        int baudCode;
        const char* shown;
    };
    const Case cases[] = {
        {17, 9, 115200, 13, "115200"},  // the new document's own line
        {25, 6, 19200, 9, "19200"},
    };
    settling_.useVirtualTime();
    clock_ = &settling_;
    ASSERT_TRUE(start());
    for (const Case& c : cases) {
        SCOPED_TRACE("model " + std::to_string(c.model));
        sim::CradleScanner::Options options;
        options.line.baudRate = 4800;
        options.checkFraming = false;
        sim::CradleScanner cradle(c.model, {}, options);
        const ServedAsCom1 com1(cradle, settling_);
        doc().modelIndex = c.model;
        brindle::applyModelDefaults(doc());
        doc().serialPortSettings = SerialPortSettings{};  // a fresh profile's: 4800 8N1
        if (c.model == 25)
            (*doc().moltenaImageBlock)[31] = c.baudIndex;
        doc().SetModifiedFlag(false);
        ui_.clear();

        pressWhenModal<CExportDlg>(brindle::res::ctl::kExportButton);
        run(brindle::res::cmd::kExportConfig);
        ASSERT_EQ(ui_.messages().size(), 1u);
        EXPECT_EQ(ui_.messages()[0].text, "Data export complete!!!");
        EXPECT_EQ(cradle.lineSettings().baudRate, c.rate);
        EXPECT_EQ(doc().serialPortSettings, (SerialPortSettings{0, c.baudCode, 1, 0, 0, 0}));
        EXPECT_EQ(profileValue("Format/Baud").toInt(), c.baudCode);
        EXPECT_FALSE(doc().IsModified());
        EXPECT_EQ(hostSetupSpeed([this] { run(brindle::res::cmd::kHostRs232Setup); }),
                  QString::fromLatin1(c.shown));

        pressWhenModal<brindle::CImportDlg>(brindle::res::ctl::kImportButton);
        run(brindle::res::cmd::kImportConfig);
        EXPECT_EQ(ui_.messages().back().text, "Data import complete!!!");
    }
}

// A Xandrel document whose communications group sets 9600 and RTS/CTS,
// exported from a fresh profile's 4800 bit/s to the engine simulator through
// the imager SDK: the engine takes each line command and the SDK's port
// follows it, so the export completes; the host's serial record follows the
// engine, in the profile at once and in Host RS-232 Setup, and the import
// that follows reaches the engine there and leaves it on its line. (A
// pseudo-terminal has no parity: the word format stays 8N1 here.)
TEST_F(ShellFixture, XandrelExportThatMovesTheEnginesLineLeavesTheHostOnIt) {
    settling_.useVirtualTime();  // the SDK keeps its own time
    clock_ = &settling_;
    ASSERT_TRUE(start());
    brindle::test::EngineOnCom1 bench;
    doc().modelIndex = 10;
    brindle::applyModelDefaults(doc());
    doc().serialPortSettings = SerialPortSettings{};  // a fresh profile's: 4800 8N1
    namespace opt = brindle::imager_option;
    const auto option = [this](int word) -> std::int32_t& {
        return doc().imagerOptions[static_cast<std::size_t>(word)];
    };
    option(opt::kCommunicationsGroupFlag) = 1;
    option(opt::kMenu232BAD) = 5;        // 9600
    option(opt::kMenu232WRD) = 2;        // 8N1
    option(opt::kMenu232Handshake) = 1;  // RTS/CTS
    option(opt::kMenuTERMID) = 3;        // the serial interface the link needs
    doc().SetModifiedFlag(false);

    pressWhenModal<CExportDlg>(brindle::res::ctl::kExportButton);
    run(brindle::res::cmd::kExportConfig);
    ASSERT_EQ(ui_.messages().size(), 1u);
    EXPECT_EQ(ui_.messages()[0].text, "Data export complete!!!");
    EXPECT_EQ(bench.engine.rate(), 9600u);
    EXPECT_EQ(bench.engine.value("232CTS"), "1");
    EXPECT_EQ(bench.engine.value("TERMID"), "000") << "the commands after the rate reached it";
    EXPECT_EQ(doc().serialPortSettings, (SerialPortSettings{0, 7, 1, 0, 0, 1}));
    EXPECT_EQ(profileValue("Format/Baud").toInt(), 7);
    EXPECT_EQ(profileValue("Format/Flow").toInt(), 1);
    EXPECT_FALSE(doc().IsModified());
    EXPECT_EQ(hostSetupSpeed([this] { run(brindle::res::cmd::kHostRs232Setup); }),
              QStringLiteral("9600"));

    pressWhenModal<brindle::CImportDlg>(brindle::res::ctl::kImportButton);
    run(brindle::res::cmd::kImportConfig);
    EXPECT_EQ(ui_.messages().back().text, "Data import complete!!!");
    EXPECT_EQ(bench.engine.rate(), 9600u) << "the import left the engine on its line";
}

// Tool > Download Firmware > Download All(Scanner) for a Lumivo document and
// a scanner at 4800 bit/s, opened and cancelled: a scanner that fails the
// model test is never sent to its boot loader, one that passes it runs the
// loader at 115200 until Cancel (sent there) lets it go. Either way the
// scanner ends on the user's line, and so do Host RS-232 Setup and the
// profile the program keeps at exit.
TEST_F(ShellFixture, DownloadFirmwareOpenedAndCancelledLeavesTheUsersLine) {
    for (const bool passes : {false, true}) {
        SCOPED_TRACE(passes ? "the model test passes" : "the model test fails");
        settling_.useVirtualTime();
        clock_ = &settling_;
        ASSERT_TRUE(start());
        std::vector<std::uint32_t> rates;  // the host's speed at each write
        std::atomic<bool> asked{false};
        brindle::test::ScriptedDevice scanner([&](std::string_view bytes, sim::Line& line) {
            rates.push_back(line.hostSettings().baudRate);
            if (bytes.starts_with(">!VR\r")) {
                line.send(passes ? "0123456789Lumivo v1.90\r" : "0123456789Zentro v1.90\r");
                asked = true;
            } else if (bytes == "\x3E\x1B\x1B\x40\x0D")
                line.send("OK\r");
        });
        const ServedAsCom1 com1(scanner, settling_);
        doc().modelIndex = 17;
        brindle::applyModelDefaults(doc());
        const SerialPortSettings user{};  // a fresh profile's: 4800 8N1
        doc().serialPortSettings = user;
        whenModal<brindle::CDownload>([&](brindle::CDownload* dialog) {
            // Cancel once set-up has asked the scanner: it ends set-up first.
            EXPECT_TRUE(QTest::qWaitFor([&] { return asked.load(); }));
            dialog->findChild<QPushButton*>(brindle::res::idName(2))->click();
        });
        run(brindle::res::cmd::kDownloadAllScanner);
        EXPECT_EQ(scanner.writes.at(0).substr(0, 5), ">!VR\r");
        EXPECT_EQ(scanner.writes.size(), passes ? 3u : 2u) << "the query, the call, the exit";
        EXPECT_EQ(scanner.writes.back(), ">!EXIT\r");
        EXPECT_EQ(rates.back(), passes ? 115200u : 4800u) << "the exit reached the scanner";
        EXPECT_EQ(doc().serialPortSettings, user);
        EXPECT_EQ(hostSetupSpeed([this] { run(brindle::res::cmd::kHostRs232Setup); }),
                  QStringLiteral("4800"));
        EXPECT_TRUE(ui_.messages().empty());
        stop();
        EXPECT_EQ(profileValue("Format/Baud").toInt(), 6);
    }
}

// ---- Import dialog and Tool > Import ----

namespace {

using brindle::CImportDlg;

std::string nameOf(int model) {
    return "Model " + std::to_string(model);
}

// A new document of `model` saved at `path`.
void saveNewDocument(int model, const QString& path) {
    brindle::CBrindleDoc doc;
    doc.modelIndex = model;
    doc.OnNewDocument();
    ASSERT_TRUE(doc.OnSaveDocument(path.toStdString()).ok());
}

}  // namespace

CImportDlg::Services importServices(brindle::test::ExportBench& bench) {
    return {bench.ports.library, bench.clock, bench.ui, nameOf};
}

TEST(ImportDialog, ImportsIntoTheDocumentAndCloses) {
    brindle::test::ExportBench bench;  // the command-line scanner on COM1
    bench.scanner.setIdentity("Pemmick");
    brindle::CBrindleDoc doc;
    doc.modelIndex = 2;
    doc.OnNewDocument();
    doc.serialPortSettings = {0, 7, 1, 0, 0, 0};
    doc.indicationSettings.beepLoudness = 5;
    doc.SetTitle("Mine.kbf");

    CImportDlg dialog(importServices(bench), &doc, "Brennock");
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Import from device");
    EXPECT_EQ(child<QLabel>(dialog, brindle::res::ctl::kImportDeviceName)->text(), "Brennock");
    auto* progress = child<QProgressBar>(dialog, brindle::res::ctl::kImportProgress);
    EXPECT_EQ(progress->maximum(), 40);

    QSignalSpy ended(&dialog, &CImportDlg::transferEnded);
    auto* importButton = child<QPushButton>(dialog, brindle::res::ctl::kImportButton);
    importButton->click();
    EXPECT_FALSE(importButton->isEnabled());
    dialog.reject();  // refused while the import runs
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_FALSE(dialog.isVisible());
    // The bar's range is the road's, so it ends full.
    EXPECT_EQ(progress->maximum(), 41);
    EXPECT_EQ(progress->value(), 41);
    EXPECT_EQ(child<QLabel>(dialog, brindle::res::ctl::kImportDeviceName)->text(), "Model 7");
    EXPECT_EQ(bench.ui.messages().back().text, "Data import complete!!!");
    // The identified model reached the status bar's scanner pane from the
    // import's thread.
    const auto& events = bench.ui.events();
    EXPECT_EQ(std::count(events.begin(), events.end(),
                         brindle::RecordingInteraction::Event{
                             brindle::RecordingInteraction::Kind::SelectedScanner, "", "",
                             brindle::MessageIcon::None, 7}),
              1);
    // The scanner's settings, the identified model, a reset title, modified.
    EXPECT_EQ(doc.modelIndex, 7);
    EXPECT_EQ(doc.indicationSettings.beepLoudness, 0);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.GetTitle(), doc.documentName);
}

TEST(ImportDialog, FailureAndCancelLeaveTheDocument) {
    brindle::test::ExportBench bench;
    bench.scanner.setIdentity("Pemmick");
    bench.scanner.addFault({"5?"});
    brindle::CBrindleDoc doc;
    doc.modelIndex = 2;
    doc.OnNewDocument();
    doc.serialPortSettings = {0, 7, 1, 0, 0, 0};
    doc.indicationSettings.beepLoudness = 5;
    const DocumentData before = doc.data();
    {
        CImportDlg dialog(importServices(bench), &doc, "Brennock");
        dialog.show();
        QSignalSpy ended(&dialog, &CImportDlg::transferEnded);
        child<QPushButton>(dialog, brindle::res::ctl::kImportButton)->click();
        ASSERT_TRUE(ended.wait(10000));
        EXPECT_EQ(dialog.result(), 2);
        EXPECT_EQ(bench.ui.messages().back().caption, ">5?\r");
        // The scanner pane named the identified model while the import ran,
        // then the document's again.
        std::vector<int> panes;
        for (const auto& e : bench.ui.events()) {
            if (e.kind == Kind::SelectedScanner)
                panes.push_back(e.value);
        }
        EXPECT_EQ(panes, (std::vector<int>{7, 2}));
    }
    {
        CImportDlg dialog(importServices(bench), &doc, "Brennock");
        dialog.show();
        child<QPushButton>(dialog, brindle::res::ctl::kCancel)->click();
        EXPECT_EQ(dialog.result(), 2);
    }
    EXPECT_TRUE(doc.data() == before);
    EXPECT_FALSE(doc.IsModified());
}

namespace {

// Every label's text and the bar of a transfer dialog, as one line each.
QStringList shownBy(QWidget& dialog) {
    QStringList shown;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        shown << label->objectName() + " \"" + label->text() + "\"";
    for (const QProgressBar* bar : dialog.findChildren<QProgressBar*>()) {
        shown << bar->objectName() + " " + QString::number(bar->value()) + " of " +
                     QString::number(bar->minimum()) + "-" + QString::number(bar->maximum());
    }
    return shown;
}

// Presses `start` and holds this thread, taking no events, until the
// transfer's road has done all it does before its closing box
// (`roadDone`): a widget changes only on its own thread, so the dialog
// must look as it did. Then lets the transfer end and gives what the
// dialog shows.
QStringList heldWhileTheRoadRuns(brindle::TransferDialog& dialog, QPushButton* start,
                                 const std::function<bool()>& roadDone) {
    QSignalSpy ended(&dialog, &brindle::TransferDialog::transferEnded);
    const QStringList before = shownBy(dialog);
    start->click();
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
    while (!roadDone() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(roadDone()) << "the road did not close its port within 10 s";
    EXPECT_EQ(shownBy(dialog), before)
        << "the dialog changed while its thread took no events: a widget was "
           "changed from the transfer's thread";
    EXPECT_TRUE(ended.wait(10000));
    return shownBy(dialog);
}

}  // namespace

// The Import and Export dialogs show the road's progress and the scanner's
// name only through their own thread.
TEST(TransferDialogs, TheRoadsThreadChangesNoWidget) {
    brindle::test::ExportBench bench;  // the command-line scanner on COM1
    bench.scanner.setIdentity("Pemmick");
    const auto roadDone = [&bench] {
        return !bench.scanner.history().empty() && !bench.ports.library.isOpen();
    };
    {
        brindle::CBrindleDoc doc;
        doc.modelIndex = 2;
        doc.OnNewDocument();
        doc.serialPortSettings = {0, 7, 1, 0, 0, 0};
        CImportDlg dialog(importServices(bench), &doc, "Brennock");
        dialog.show();
        const QStringList after = heldWhileTheRoadRuns(
            dialog, child<QPushButton>(dialog, brindle::res::ctl::kImportButton), roadDone);
        EXPECT_TRUE(after.contains(brindle::res::idName(brindle::res::ctl::kImportDeviceName) +
                                   " \"Model 7\""))
            << after.join(", ").toStdString();
    }
    {
        DocumentData doc = shortDocument(4);
        brindle::BuildCommandLists(doc, bench.lists);
        const auto exported = bench.scanner.history().size();
        CExportDlg dialog(services(bench), &doc.serialPortSettings, 4, "Ulmasket");
        dialog.show();
        const QStringList after = heldWhileTheRoadRuns(
            dialog, child<QPushButton>(dialog, brindle::res::ctl::kExportButton), [&] {
                return bench.scanner.history().size() > exported && !bench.ports.library.isOpen();
            });
        EXPECT_TRUE(after.contains(brindle::res::idName(brindle::res::ctl::kExportProgress) +
                                   " 100 of 0-100"))
            << after.join(", ").toStdString();
    }
}

// Open a Falquin file, Import from a command-line scanner that names itself
// Ozzandel and is lost after that: the scanner pane names the document's
// model again, as it does not after an import that succeeds. Real time over
// a pseudo-terminal, with the program's own boxes.
TEST_F(ShellFixture, AFailedImportLeavesTheScannerPaneNamingTheDocumentsModel) {
    const QString file = install_.path() + "/falquin.kbf";
    ASSERT_NO_FATAL_FAILURE(saveNewDocument(1, file));
    clock_ = &settling_;  // a simulator on a pseudo-terminal answers in real time
    realBoxes_ = true;
    ASSERT_TRUE(start({file}));
    ASSERT_EQ(frame().selectedScannerPaneText(), "Scanner selected : Falquin");
    doc().serialPortSettings = {0, 13, 1, 0, 0, 0};  // the host's port setup, at 115200

    sim::CommandLineScanner::Options options;
    options.line.baudRate = 115200;
    options.checkFraming = false;
    sim::CommandLineScanner scanner(options);
    scanner.setIdentity("Ozzandel");
    scanner.addFault({"5?", Answer::Silent, std::nullopt, 1});  // lost once, after ">!OM"
    const ServedAsCom1 com1(scanner, settling_);
    const auto importOnce = [&] {
        QString box;
        whenModal<CImportDlg>([](CImportDlg* dialog) {
            dialog->findChild<QPushButton*>(brindle::res::idName(brindle::res::ctl::kImportButton))
                ->click();
        });
        whenModal<QMessageBox>([&box](QMessageBox* b) {
            box = b->windowTitle() + "|" + b->text();
            b->button(QMessageBox::Ok)->click();
        });
        run(brindle::res::cmd::kImportConfig);
        return box;
    };

    EXPECT_EQ(importOnce(), ">5?\r|Device not ready.");  // after ">!OM" named Ozzandel
    EXPECT_EQ(doc().modelIndex, 1);
    EXPECT_EQ(frame().selectedScannerPaneText(), "Scanner selected : Falquin");

    EXPECT_EQ(importOnce(), "Fennick|Data import complete!!!");
    EXPECT_EQ(doc().modelIndex, 0);
    EXPECT_EQ(frame().selectedScannerPaneText(), "Scanner selected : Ozzandel");
}

// An Ozzandel document and a scanner that names itself Pemmick: the
// Import dialog names the scanner from the moment it is identified, at
// every step of the run and at the box that ends it, as the scanner pane
// does. Lost after the identification, the import ends with the dialog
// still naming the scanner and the pane naming the document's model again.
// Real time over a pseudo-terminal, with the program's own boxes.
TEST_F(ShellFixture, TheImportDialogNamesTheIdentifiedScannerWhileItReads) {
    const QString file = install_.path() + "/ozzandel.kbf";
    ASSERT_NO_FATAL_FAILURE(saveNewDocument(0, file));
    clock_ = &settling_;  // a simulator on a pseudo-terminal answers in real time
    realBoxes_ = true;
    ASSERT_TRUE(start({file}));
    doc().serialPortSettings = {0, 13, 1, 0, 0, 0};  // the host's port setup, at 115200

    struct Case {
        const char* name;
        bool lost;  // the scanner stops answering at ">5?"
        QString box;
        int model;  // the document's afterwards
        QString pane;
    };
    // The failed import first: it leaves the document as it was.
    const Case cases[] = {
        {"lost at >5?", true, ">5?\r|Device not ready.", 0, "Scanner selected : Ozzandel"},
        {"completes", false, "Fennick|Data import complete!!!", 7, "Scanner selected : Pemmick"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(doc().modelIndex, 0);
        ASSERT_EQ(frame().selectedScannerPaneText(), "Scanner selected : Ozzandel");
        sim::CommandLineScanner::Options options;
        options.line.baudRate = 115200;
        options.checkFraming = false;
        sim::CommandLineScanner scanner(options);
        scanner.setIdentity("Pemmick");
        if (c.lost)
            scanner.addFault({"5?", Answer::Silent});
        const ServedAsCom1 com1(scanner, settling_);

        // The dialog's name and the scanner pane at each step of the bar.
        QStringList steps;
        QString atBox;
        QPointer<CImportDlg> shown;
        whenModal<CImportDlg>([&](CImportDlg* dialog) {
            shown = dialog;
            auto* name = child<QLabel>(*dialog, brindle::res::ctl::kImportDeviceName);
            EXPECT_EQ(name->text(), "Ozzandel");
            QObject::connect(child<QProgressBar>(*dialog, brindle::res::ctl::kImportProgress),
                             &QProgressBar::valueChanged, dialog, [&, name](int value) {
                                 steps << QString::number(value) + " " + name->text() + " | " +
                                              frame().selectedScannerPaneText();
                             });
            child<QPushButton>(*dialog, brindle::res::ctl::kImportButton)->click();
        });
        QString box;
        whenModal<QMessageBox>([&](QMessageBox* b) {
            box = b->windowTitle() + "|" + b->text();
            if (shown)
                atBox = child<QLabel>(*shown, brindle::res::ctl::kImportDeviceName)->text();
            b->button(QMessageBox::Ok)->click();
        });
        run(brindle::res::cmd::kImportConfig);

        EXPECT_EQ(box, c.box);
        EXPECT_EQ(atBox, "Pemmick");
        ASSERT_FALSE(steps.isEmpty());
        for (const QString& step : steps)
            EXPECT_TRUE(step.endsWith(" Pemmick | Scanner selected : Pemmick"))
                << step.toStdString();
        EXPECT_EQ(doc().modelIndex, c.model);
        EXPECT_EQ(frame().selectedScannerPaneText(), c.pane);
    }
}

// Tool > Import asks about unsaved changes first: Cancel ends the command,
// No imports without saving, Yes saves and then imports.
TEST_F(ShellFixture, ImportConfigSavePrompt) {
    ASSERT_TRUE(start());
    qputenv("FENNICK_PORTS", "COM1=/dev/null");
    const QString file = install_.path() + "/mine.kbf";
    ASSERT_TRUE(doc().OnSaveDocument(file.toStdString()).ok());
    struct Case {
        brindle::Answer answer;
        bool dialogOpens;
        bool saved;
    };
    for (const Case c :
         {Case{brindle::Answer::Cancel, false, false}, Case{brindle::Answer::No, true, false},
          Case{brindle::Answer::Yes, true, true}}) {
        doc().indicationSettings.beepLoudness = 3 + static_cast<int>(c.answer);
        doc().SetModifiedFlag(true);
        ui_.clear();
        ui_.queueAnswer(c.answer);
        bool opened = false;
        if (c.dialogOpens) {
            whenModal<CImportDlg>([&](CImportDlg* dialog) {
                opened = true;
                dialog->reject();
            });
        }
        run(brindle::res::cmd::kImportConfig);
        ASSERT_FALSE(ui_.events().empty());
        EXPECT_EQ(ui_.events()[0].kind, Kind::YesNoCancel);
        EXPECT_EQ(ui_.events()[0].text,
                  "It will open the new recordfile. Would you save changes to mine.kbf?");
        EXPECT_EQ(opened, c.dialogOpens);
        EXPECT_EQ(doc().IsModified(), !c.saved);
        QTest::qWait(20);
    }
    // Nothing unsaved: no question.
    ui_.clear();
    whenModal<CImportDlg>([](CImportDlg* dialog) { dialog->reject(); });
    run(brindle::res::cmd::kImportConfig);
    EXPECT_TRUE(ui_.events().empty());
    qunsetenv("FENNICK_PORTS");
}

// The whole command-line import in real time over a pseudo-terminal,
// started from the Tool menu: the scanner is identified and read.
TEST_F(ShellFixture, ImportConfigReadsTheScannerOverAPty) {
    clock_ = &settling_;  // a simulator on a pseudo-terminal answers in real time
    ASSERT_TRUE(start());
    sim::CommandLineScanner::Options options;
    options.line.baudRate = 115200;
    options.checkFraming = false;
    sim::CommandLineScanner scanner(options);
    scanner.setIdentity("Jorvast");
    const ServedAsCom1 com1(scanner, settling_);
    {
        // Give the scanner settings of its own first, and take its answer
        // before letting go of the line: an answer left to arrive later
        // would come in front of the program's first reply.
        brindle::test::PtyPorts ports(com1.runner.path());
        ASSERT_TRUE(brindle::openPortWithRecord(ports.library, {0, 13, 1, 0, 0, 0}));
        const std::string row = ">5#0101010726100000000000\r";
        ports.library.PortWrite_Entry(1, static_cast<int>(row.size()),
                                      reinterpret_cast<const std::uint8_t*>(row.data()));
        std::string answer;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                std::uint8_t buffer[64];
                const int n = ports.library.PortRead_Entry(buffer, sizeof buffer);
                answer.append(reinterpret_cast<const char*>(buffer), std::max(n, 0));
                return answer.find("OK") != std::string::npos;
            },
            5000))
            << "the scanner's answer to its settings: \"" << answer << "\"";
        EXPECT_EQ(scanner.appliedLines().size(), 1u);
        ports.library.PortClose_Entry();
    }
    doc().serialPortSettings = {0, 13, 1, 0, 0, 0};
    whenModal<CImportDlg>([&](CImportDlg* dialog) {
        dialog->findChild<QPushButton*>(brindle::res::idName(brindle::res::ctl::kImportButton))
            ->click();
    });
    run(brindle::res::cmd::kImportConfig);

    ASSERT_FALSE(ui_.messages().empty());
    EXPECT_EQ(ui_.messages().back().text, "Data import complete!!!");
    EXPECT_EQ(doc().modelIndex, 8);
    EXPECT_EQ(doc().indicationSettings.beepLoudness, 7);
    EXPECT_EQ(doc().indicationSettings.beepToneFrequency, 26);
    EXPECT_TRUE(doc().IsModified());
}

// The Moltena through the Tool menu in real time: Export writes the
// document's block, Import reads the block back into a changed document,
// which then holds it and is marked modified.
TEST_F(ShellFixture, MoltenaExportAndImportThroughTheDialogs) {
    clock_ = &settling_;  // a simulator on a pseudo-terminal answers in real time
    ASSERT_TRUE(start());
    sim::CradleScanner::Options options;
    options.line.baudRate = 115200;
    options.checkFraming = false;
    sim::CradleScanner moltena(25, {}, options);
    const ServedAsCom1 com1(moltena, settling_);

    doc().modelIndex = 25;
    brindle::applyModelDefaults(doc());
    doc().serialPortSettings = {0, 13, 1, 0, 0, 0};
    for (std::size_t i = 0; i < doc().moltenaImageBlock->size(); ++i)
        (*doc().moltenaImageBlock)[i] = static_cast<std::uint8_t>(i * 5);
    const brindle::MoltenaImageBlock exported = *doc().moltenaImageBlock;
    whenModal<CExportDlg>([](CExportDlg* dialog) {
        dialog->findChild<QPushButton*>(brindle::res::idName(brindle::res::ctl::kExportButton))
            ->click();
    });
    run(brindle::res::cmd::kExportConfig);
    EXPECT_EQ(moltena.block(), std::vector<std::uint8_t>(exported.begin(), exported.end()));

    doc().moltenaImageBlock->fill(0);
    doc().SetModifiedFlag(false);
    whenModal<CImportDlg>([](CImportDlg* dialog) {
        dialog->findChild<QPushButton*>(brindle::res::idName(brindle::res::ctl::kImportButton))
            ->click();
    });
    run(brindle::res::cmd::kImportConfig);

    ASSERT_EQ(ui_.messages().size(), 2u);
    EXPECT_EQ(ui_.messages()[0].text, "Data export complete!!!");
    EXPECT_EQ(ui_.messages()[1].text, "Data import complete!!!");
    EXPECT_EQ(*doc().moltenaImageBlock, exported);
    EXPECT_TRUE(doc().IsModified());
}

int main(int argc, char** argv) {
    qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (text.contains("does not support propagateSizeHints"))
                return;
            qt_message_output(type, context, text);
        });
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return fennick::test::runAllTests();
}
