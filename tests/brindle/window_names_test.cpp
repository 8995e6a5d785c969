// The windows of the program other than the settings sheets, as a screen
// reader hears them: every field, list, table, tree and progress bar has a
// name that says what it holds, in each interface language, and the names
// carry no raw text. The sheets are walked by sheet_access_test, the main
// window's menus and toolbar by shell_ui_test.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "accessible_names.h"
#include "app/about_dialog.h"
#include "app/file_new_dialog.h"
#include "app/model_catalogue.h"
#include "export_test_support.h"
#include "field_names.h"
#include "firmware/download_dialog.h"
#include "firmware/firmware_checks.h"
#include "firmware/package_dialog.h"
#include "imager_sdk_fake.h"
#include "link/export_dialog.h"
#include "link/hid_link.h"
#include "link/hid_list_dialog.h"
#include "link/host_port_dialogs.h"
#include "link/import_dialog.h"
#include "link_test_support.h"
#include "models/imaging_dialog.h"
#include "pages/data_format_command_dialog.h"
#include "pages/data_format_editor.h"
#include "pages/data_format_tables.h"
#include "pages/data_format_widgets.h"
#include "pages/prefix_suffix_editor.h"
#include "pages/supplementary_dialog.h"
#include "res/data_format_ids.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "res/strings.h"
#include "sheet_test_support.h"
#include "sim/dfu_device.h"

namespace brindle {
namespace {

using res::Language;

// What the windows are built with: simulated ports, buses and SDK on
// virtual time, and texts the editors start from.
struct Bench {
    platform::VirtualClock clock;
    RecordingInteraction ui;
    test::ScriptedDevice device;
    test::SimulatedPorts ports{clock, device};
    CommandLists lists;
    sim::DfuBusSim dfu;
    platform::hid::FakeBus hid;
    HidScanners scanners{hid};
    test::RecordingImagerSdk sdk;
    ImageSettings image;
    SerialPortSettings serial{0, 7, 1, 0, 0, 0};
    std::unique_ptr<CBrindleDoc> doc = testing::newDocument(0);
    std::ostringstream log;
    int model = 0;
    const ModelCatalogue catalogue = ModelCatalogue::builtIn();
    std::string prefix = "PREBK26241.";
    std::string suffix = "SUFBK2.";
    std::string format;

    HostPortSource hostPorts() {
        HostPortSource source;
        source.list = [] {
            return std::optional(std::vector<platform::PortEntry>{{0, "COM1", "/dev/ttyS0"}});
        };
        return source;
    }
    firmware::DownloadServices download() {
        return {ports.library, clock, ui, dfu, scanners, "/nonexistent", [] { return 0; }};
    }
    firmware::PackageServices package() {
        return {ports.library, clock, ui, dfu, scanners, [] { return 0; }, {}};
    }
};

using Make = std::function<std::unique_ptr<QWidget>(Bench&)>;

struct Window {
    const char* name;
    Make make;
};

const Window kWindows[] = {
    {"NEW", [](Bench& b) { return std::make_unique<CFileNew>(&b.model, b.catalogue, nullptr); }},
    {"Host RS232 Setup",
     [](Bench& b) { return std::make_unique<CRS232set>(15, &b.serial, b.hostPorts()); }},
    {"Port Setting", [](Bench& b) { return std::make_unique<CCOMportset>(15, &b.serial); }},
    {"Export to device",
     [](Bench& b) {
         CExportDlg::Services services{b.ports.library, b.clock, b.ui, b.lists};
         return std::make_unique<CExportDlg>(services, &b.serial, 0, "Ozzandel");
     }},
    {"Import from device",
     [](Bench& b) {
         CImportDlg::Services services{b.ports.library, b.clock, b.ui,
                                       [](int) { return std::string("Ozzandel"); }};
         return std::make_unique<CImportDlg>(services, b.doc.get(), "Ozzandel");
     }},
    {"HID List", [](Bench& b) { return std::make_unique<CHIDList1>(b.scanners); }},
    {"Change Firmware",
     [](Bench& b) {
         return std::make_unique<CDownload>(b.download(), firmware::kKindProgram, 0, &b.serial,
                                            "Ozzandel");
     }},
    {"Upgrade Firmware",
     [](Bench& b) { return std::make_unique<CFWDownload>(b.package(), 20, &b.serial, "Pulvane"); }},
    {"Upgrade code", [](Bench&) { return std::make_unique<CUpgradeCodeDlg>(); }},
    {"Imaging",
     [](Bench& b) {
         return std::make_unique<CXandrel>(b.image, &b.serial, b.sdk, b.ui, nullptr, &b.log);
     }},
    {"Prefix/Suffix",
     [](Bench& b) {
         return std::make_unique<xandrel::CPrefixSuffix>(b.prefix, b.suffix, nullptr, &b.ui);
     }},
    {"Data Format",
     [](Bench& b) { return std::make_unique<xandrel::CDATAFORMAT>(b.format, nullptr, &b.ui); }},
    {"EAN/UPC Supplementary",
     [](Bench& b) { return std::make_unique<pages::CSupplementary>(*b.doc, b.ui); }},
    {"About", [](Bench&) { return std::make_unique<CAboutDlg>(); }},
};

constexpr Language kLanguages[] = {Language::English, Language::German, Language::Italian,
                                   Language::Spanish};

class WindowNames : public ::testing::TestWithParam<Language> {
protected:
    void SetUp() override { res::setInterfaceLanguage(GetParam()); }
    void TearDown() override { res::setInterfaceLanguage(Language::English); }
};

// The faults `check` finds in each window, shown on a bench of its own.
void checkEveryWindow(const std::function<std::vector<std::string>(QWidget&)>& check) {
    for (const Window& window : kWindows) {
        Bench bench;
        std::unique_ptr<QWidget> w = window.make(bench);
        w->show();
        for (const std::string& fault : check(*w))
            ADD_FAILURE() << window.name << ": " << fault;
    }
}

// The window of kWindows named `name`, built on `bench`.
std::unique_ptr<QWidget> makeWindow(const char* name, Bench& bench) {
    const auto* window = std::find_if(std::begin(kWindows), std::end(kWindows),
                                      [&](const Window& w) { return w.name == std::string(name); });
    return window != std::end(kWindows) ? window->make(bench) : nullptr;
}

TEST_P(WindowNames, EveryFieldListTableTreeAndProgressBarHasAName) {
    checkEveryWindow(fennick::test::namingFaults);
}

// Every static text a window shows is heard, as the window's description.
TEST_P(WindowNames, EveryStaticTextIsHeard) {
    checkEveryWindow(fennick::test::unreachableTexts);
}

// The command dialog shows the fields its command takes; the editor offers
// the commands of its list.
TEST_P(WindowNames, EveryDataFormatCommandsFieldsHaveNames) {
    for (int command = 0; command < static_cast<int>(xandrel::kDataFormatCommands.size());
         ++command) {
        RecordingInteraction ui;
        xandrel::CXandrel_E9CMD dialog(command, nullptr, &ui);
        dialog.show();
        for (const std::string& fault : fennick::test::namingFaults(dialog))
            ADD_FAILURE() << "command " << command << ": " << fault;
    }
}

// What a listener hears for fields that were once heard without a name,
// in the interface language.
TEST(WindowFieldNames, SayWhatTheFieldHolds) {
    struct Case {
        const char* window;
        int control;
        Language language;
        const char* name;
    };
    const Case cases[] = {
        {"Export to device", res::ctl::kExportProgress, Language::English, "Export progress"},
        {"Export to device", res::ctl::kExportProgress, Language::German, "Exportfortschritt"},
        {"Import from device", res::ctl::kImportProgress, Language::Spanish,
         "Progreso de la importación"},
        {"Host RS232 Setup", res::ctl::kHostPortCombo, Language::English, "Port"},
        {"Host RS232 Setup", res::ctl::kHostPortCombo, Language::Italian, "Porta"},
        {"Change Firmware", 1189, Language::English, "Model"},
        {"Change Firmware", 1176, Language::English, "File"},
        {"Change Firmware", 1172, Language::English, "Download version"},
        {"Change Firmware", 1173, Language::English, "Current version"},
        {"Change Firmware", 1002, Language::English, "Download progress"},
        {"Upgrade Firmware", 1791, Language::English, "Upgrade steps"},
        {"Upgrade Firmware", 1176, Language::English, "File"},
        {"HID List", res::ctl::kHidListBox, Language::English, "HID scanners"},
        {"Imaging", res::ctl::kImagingPath, Language::English, "Image path"},
        {"Imaging", res::ctl::kImagingCapture, Language::English, "Capture Image"},
        {"Imaging", res::ctl::kImagingSave, Language::English, "Save Image"},
        {"Prefix/Suffix", res::ctl::prefixSuffix::kList, Language::English,
         "Prefixes and suffixes"},
        {"Prefix/Suffix", res::ctl::prefixSuffix::kSymbol, Language::English, "Symbol:"},
        {"Prefix/Suffix", res::ctl::prefixSuffix::kControlList, Language::English,
         "Control characters and code IDs"},
        {"Data Format", res::ctl::dataFormat::kCommandList, Language::English, "Editor commands"},
        {"Data Format", res::ctl::dataFormat::kList, Language::English, "Data formats"},
        {"Data Format", res::ctl::dataFormat::kTerminal, Language::English, "Terminal:"},
    };
    // The tests after this one run in English, however this one ends.
    struct EnglishAgain {
        ~EnglishAgain() { res::setInterfaceLanguage(Language::English); }
    } englishAgain;
    for (const Case& c : cases) {
        res::setInterfaceLanguage(c.language);
        Bench bench;
        std::unique_ptr<QWidget> w = makeWindow(c.window, bench);
        ASSERT_NE(w, nullptr) << c.window;
        auto* field = w->findChild<QWidget*>(res::idName(c.control));
        ASSERT_NE(field, nullptr) << c.window << " " << c.control;
        EXPECT_EQ(fennick::test::heardName(field), QString::fromUtf8(c.name))
            << c.window << " " << c.control;
        // An editable combo box's text entry hears the same name.
        if (auto* combo = qobject_cast<QComboBox*>(field);
            combo != nullptr && combo->isEditable()) {
            EXPECT_EQ(fennick::test::heardName(combo->lineEdit()), QString::fromUtf8(c.name))
                << c.window << " " << c.control;
        }
    }
}

// What a listener hears of a window's static texts: its description.
TEST(WindowStaticTexts, AreTheWindowsDescription) {
    const std::pair<const char*, const char*> cases[] = {
        {"Export to device", "Device: Ozzandel. Host. Scanner."},
        {"Import from device", "Device: Ozzandel. Scanner. Host."},
        {"Port Setting", "Port: COM1."},
    };
    for (const auto& [name, description] : cases) {
        Bench bench;
        std::unique_ptr<QWidget> w = makeWindow(name, bench);
        ASSERT_NE(w, nullptr) << name;
        w->show();
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w.get());
        ASSERT_NE(face, nullptr) << name;
        EXPECT_EQ(face->text(QAccessible::Description).toStdString(), description) << name;
    }
}

// A cell opened for editing in the editors' lists is named after its column.
TEST(WindowFieldNames, AnOpenedCellIsNamedAfterItsColumn) {
    Bench bench;
    xandrel::CPrefixSuffix editor(bench.prefix, bench.suffix, nullptr, &bench.ui);
    editor.show();
    auto* list = editor.findChild<xandrel::ReportList*>(res::idName(res::ctl::prefixSuffix::kList));
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->rowCount(), 1);
    auto* edit = editor.findChild<QLineEdit*>(res::idName(res::ctl::prefixSuffix::kInPlaceEdit));
    ASSERT_NE(edit, nullptr);
    for (const auto& [column, name] : {std::pair{2, "Prefix"}, std::pair{3, "Suffix"}}) {
        const QRect cell = list->visualRect(list->model()->index(0, column));
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        ASSERT_TRUE(edit->isVisible()) << name;
        EXPECT_EQ(fennick::test::heardName(edit), name);
        EXPECT_TRUE(fennick::test::namingFaults(editor).empty());
    }
}

// A text as a listener hears it.
TEST(SpokenText, DropsAccessKeyMarkersAndReadsInOneLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"&Data :", "Data :"},
        {"Code 4 && Code 5", "Code 4 & Code 5"},
        {"Capture\nImage", "Capture Image"},
        {"Beep tone frequency\n(100Hz)", "Beep tone frequency (100Hz)"},
        {"Stand-by duration \r\n  (second)", "Stand-by duration (second)"},
        {"&New\tCtrl+N", "New Ctrl+N"},
        {"Port &", "Port &"},
        {"", ""},
    };
    for (const auto& [text, spoken] : cases)
        EXPECT_EQ(fennick::spokenText(QString::fromUtf8(text)), QString::fromUtf8(spoken)) << text;
}

// A label names its field; one broken over lines names it in one line, and
// a label that changes its text names the field by the new one.
TEST(SpokenText, ALabelNamesItsFieldInOneLine) {
    QWidget box;
    auto* label = new QLabel(QStringLiteral("Double read timeout\n(10 msec)"), &box);
    auto* field = new QLineEdit(&box);
    fennick::labelField(label, field);
    EXPECT_EQ(fennick::test::heardName(field), "Double read timeout (10 msec)");
    label->setText(QStringLiteral("&Position"));
    fennick::labelField(label, field);
    EXPECT_EQ(fennick::test::heardName(field), "Position");
    auto* list = new QComboBox(&box);
    list->setEditable(true);
    fennick::labelField(label, list);
    EXPECT_EQ(fennick::test::heardName(list), "Position");
    EXPECT_EQ(fennick::test::heardName(list->lineEdit()), "Position");
}

// A box shows a text's Windows line breaks as plain ones.
TEST(SpokenText, BoxesShowWindowsLineBreaksAsPlainOnes) {
    const std::pair<const char*, const char*> cases[] = {
        {"Port open fail!!\r\nPlease check the status!!",
         "Port open fail!!\nPlease check the status!!"},
        {"Cannot find scanner!\r\nCheck\r\n\r\nContinue?",
         "Cannot find scanner!\nCheck\n\nContinue?"},
        {"one\rtwo", "one\ntwo"},
        {"one\ntwo", "one\ntwo"},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(fennick::shownText(QString::fromUtf8(text)), QString::fromUtf8(shown)) << text;
}

// A combo box without a label on screen is heard by a hidden label of its
// own, which stays beside it when a layout moves it into a box, follows a
// new name and takes no access key.
TEST(FieldNames, AComboBoxIsHeardByALabelOfItsOwn) {
    QWidget window;
    auto* combo = new QComboBox(&window);
    combo->addItems({QStringLiteral("InsertF"), QStringLiteral("DeleteF")});
    fennick::nameField(combo, QStringLiteral("Rule 1 operation"));
    auto* box = new QGroupBox(QStringLiteral("Rule 1"), &window);
    (new QHBoxLayout(box))->addWidget(combo);
    (new QVBoxLayout(&window))->addWidget(box);
    window.show();
    EXPECT_EQ(fennick::test::heardName(combo), "Rule 1 operation");
    EXPECT_TRUE(fennick::test::namingFaults(window).empty());

    fennick::nameField(combo, QStringLiteral("Code 4 && Code 5"));
    EXPECT_EQ(fennick::test::heardName(combo), "Code 4 & Code 5");
    const QList<QLabel*> labels = window.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_FALSE(labels[0]->isVisible());
    EXPECT_TRUE(QKeySequence::mnemonic(labels[0]->text()).isEmpty());
}

// A group box in another is heard by its own title, not by the outer one;
// a new title is heard from the box's next showing.
TEST(FieldNames, AGroupBoxInAnotherIsHeardByItsOwnTitle) {
    QGroupBox outer(QStringLiteral("Data Format"));
    auto* inner = new QGroupBox(QStringLiteral("&Formatter State"), &outer);
    (new QVBoxLayout(&outer))->addWidget(inner);
    outer.show();
    EXPECT_EQ(fennick::test::heardName(inner), "Formatter State");
    inner->setTitle(QStringLiteral("Sequence Mode"));
    outer.hide();
    outer.show();
    EXPECT_EQ(fennick::test::heardName(inner), "Sequence Mode");
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowNames, ::testing::ValuesIn(kLanguages));

}  // namespace
}  // namespace brindle
