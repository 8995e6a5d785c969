// The program shell through its widgets: start-up, File > New, Open / Save
// / Save As, the commands of every model, the interface language, the
// print commands' flags, help, about and the start-up picture.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QActionGroup>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QScreen>
#include <QStatusBar>
#include <QStyleOptionMenuItem>
#include <QTest>
#include <QToolBar>
#include <QUrl>

#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "accessible_names.h"
#include "app/file_new_dialog.h"
#include "app/language.h"
#include "app/model_defaults.h"
#include "app/qt_interaction.h"
#include "app/user_guide.h"
#include "planted_link.h"
#include "res/icons.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "run_tests.h"
#include "shell/brindle_view.h"
#include "shell_test_support.h"
#include "test_artefacts.h"
#include "window_checks.h"
#include "window_place.h"

using namespace brindle;
using namespace brindle::testing;
namespace cmd = res::cmd;
using Kind = RecordingInteraction::Kind;

namespace {

// The text of the status bar pane that names the selected scanner, which tests compare with
// "Scanner selected : " followed by the model's name from the built-in catalogue or from scan.ini.
QString paneText(CMainFrame& frame) {
    return frame.selectedScannerPaneText();
}

// A scan.ini naming each listed model "<Key>-ini" and enabling it.
QByteArray iniEnabling(std::initializer_list<int> models) {
    // Each listed model adds two CRLF lines that name the model after its own key with "-ini"
    // appended and switch it on, so the pane shows "<key>-ini" whenever scan.ini has supplied the
    // name.
    QByteArray text;
    for (int m : models) {
        // The key word is copied by its length, so it needs no terminating zero and may be any
        // view into the key table.
        const QByteArray key(kModelKeyWords[m].data(), static_cast<int>(kModelKeyWords[m].size()));
        // For model 5 this gives its key, "=", the same key plus "-ini", then "<key>_Enable=1",
        // which is why the later start-up test expects the pane to show the "-ini" name of model
        // 5.
        text += key + "=" + key + "-ini\r\n" + key + "_Enable=1\r\n";
    }
    // The lines come out in the order the list gives, while the program still picks and offers
    // models by index.
    return text;
}

// The combo's texts in list order, so that a test can compare the offered models as one list.
QStringList comboItems(QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// Chooses `name` in the New dialog and presses OK.
void chooseInNewDialog(const QString& name) {
    // This only arms a timer, so it must be called before the command that opens the New dialog;
    // whenModal then finds the dialog from inside its own event loop.
    whenModal<CFileNew>([name](CFileNew* dialog) {
        auto* combo = dialog->findChild<QComboBox*>(res::idName(res::ctl::kNewModelCombo));
        // findText gives -1 for a name the combo does not list, and Qt then clears the selection
        // rather than stopping the test at this point.
        combo->setCurrentIndex(combo->findText(name));
        dialog->accept();
    });
}

// Answers the next file dialog with `path` and can report the folder the dialog opened in, which
// must be read first because chooseInFileDialog moves the dialog to the chosen file's folder.
void acceptFileDialog(const QString& path, QString* directoryShown = nullptr) {
    whenModal<QFileDialog>([path, directoryShown](QFileDialog* dialog) {
        if (directoryShown)
            *directoryShown = dialog->directory().absolutePath();
        chooseInFileDialog(dialog, path);
        // QFileDialog's accept is not public, so it is called through QDialog; the call still
        // dispatches to QFileDialog's own accept, which handles the typed name and any replace
        // question.
        static_cast<QDialog*>(dialog)->accept();
    });
}

// Compares two whole record sets; used with EXPECT_TRUE, a failure reports only false and not the
// records themselves.
bool same(const SettingsRecords& a, const SettingsRecords& b) {
    return a == b;
}

}  // namespace

// ---- start-up ----

TEST_F(ShellFixture, StartsWithBuiltInCatalogueWhenThereIsNoScanIni) {
    // The fixture's install folder starts empty, so there is no scan.ini and the program offers
    // its built-in catalogue.
    ASSERT_TRUE(start());
    EXPECT_EQ(doc().modelIndex, 0);
    // Model 0's built-in name fills the pane because nothing has renamed it.
    EXPECT_EQ(paneText(frame()), "Scanner selected : Ozzandel");
    EXPECT_EQ(frame().messagePaneText(), "Ready");
    EXPECT_EQ(frame().windowTitle(), "Sample1 - Fennick");
    EXPECT_TRUE(frame().isVisible());
    EXPECT_TRUE(frame().isMaximized());  // a first start opens it maximised
    EXPECT_EQ(frame().currentToolbarId(), res::kToolbarStandard);
    // Index 15 of the built-in table carries a trailing blank, which is kept through the combo
    // text and the status pane below.
    EXPECT_EQ(shell_->app().catalogue.ModelNameTable[15], "Voskar ");
    // firstOpen is 1 until a document is opened from a file; the round-trip test below sees it
    // drop to 0.
    EXPECT_EQ(shell_->app().firstOpen, 1);
    // A clean start records no message boxes at all, so any warning during start-up fails here.
    EXPECT_TRUE(ui_.messages().empty());
    // Each indicator pane is found by the object name that res::idName derives from its resource
    // id.
    for (int pane : {res::kIndicatorCaps, res::kIndicatorNum, res::kIndicatorScroll})
        EXPECT_NE(frame().findChild<QLabel*>(res::idName(pane)), nullptr) << pane;

    // Model 15's built-in name keeps its trailing blank in the list and the pane.
    QStringList offered;
    // Armed before run() so that the timer is already polling when the New dialog's own loop
    // starts.
    whenModal<CFileNew>([&offered](CFileNew* dialog) {
        auto* combo = dialog->findChild<QComboBox*>(res::idName(res::ctl::kNewModelCombo));
        offered = comboItems(combo);
        combo->setCurrentIndex(combo->findText("Voskar "));
        dialog->accept();
    });
    run(cmd::kFileNew);
    // Without scan.ini every model of the catalogue is enabled, so the list holds exactly
    // kModelCount names.
    EXPECT_EQ(offered.size(), kModelCount);
    EXPECT_TRUE(offered.contains("Voskar "));
    EXPECT_EQ(doc().modelIndex, 15);
    EXPECT_EQ(paneText(frame()), "Scanner selected : Voskar ");
}

// A Wayland shell matches windows to desktop entries by the program's app
// id: the name of its installed entry.
TEST_F(ShellFixture, TheAppIdNamesTheInstalledDesktopEntry) {
    // desktopFileName is set by the program during start-up, so it can only be read once start()
    // has run.
    ASSERT_TRUE(start());
    // BRINDLE_DESKTOP_ENTRIES is a path given at build time; the entry is looked for as the
    // ".desktop.in" template that the app id names.
    const QString entry = QString::fromUtf8(BRINDLE_DESKTOP_ENTRIES) + QLatin1Char('/') +
                          QGuiApplication::desktopFileName() + QStringLiteral(".desktop.in");
    EXPECT_TRUE(QFileInfo(entry).isFile()) << entry.toStdString();
}

TEST_F(ShellFixture, StartsWithTheFirstModelThatScanIniEnables) {
    // Models 5 and 20 are enabled and model 0 is renamed "O" and disabled, so the lowest enabled
    // index, 5, becomes the starting model instead of 0.
    writeFile(installFile("scan.ini"), iniEnabling({5, 20}) + "Ozzandel=O\r\nOzzandel_Enable=0");
    ASSERT_TRUE(start());
    EXPECT_EQ(doc().modelIndex, 5);
    // The pane takes model 5's name from scan.ini, not from the built-in table.
    EXPECT_EQ(paneText(frame()), "Scanner selected : Trovaine-ini");
    // The explicit "_Enable=0" keeps model 0 out, while model 20 stays enabled through
    // iniEnabling.
    EXPECT_FALSE(shell_->app().catalogue.isEnabled(0));
    EXPECT_TRUE(shell_->app().catalogue.isEnabled(20));
}

TEST_F(ShellFixture, AScanIniEnablingNothingStartsWithModelZero) {
    // With every listed model disabled, start-up falls back to model 0, and the name "O" from the
    // ini still replaces the built-in one even though the model is disabled.
    writeFile(installFile("scan.ini"), "Ozzandel=O\r\nOzzandel_Enable=0\r\n");
    ASSERT_TRUE(start());
    EXPECT_EQ(doc().modelIndex, 0);
    EXPECT_EQ(paneText(frame()), "Scanner selected : O");
}

TEST_F(ShellFixture, AFileOnTheCommandLineIsOpenedAndAnUnreadableOneEndsStartUp) {
    // The first run only produces a document file for model 20; a second start then opens it from
    // the command line.
    ASSERT_TRUE(start());
    // The model is set on the document before OnNewDocument so that the new document takes model
    // 20's defaults.
    doc().modelIndex = 20;
    doc().OnNewDocument();
    const QString path = installFile("model20.kbf");
    ASSERT_TRUE(doc().OnSaveDocument(path.toStdString()).ok());
    // stop() destroys the shell and the application, so the next start() reads the file into a
    // fresh program.
    stop();

    // The path goes through start(), which encodes it to the system's bytes before it reaches
    // InitInstance.
    ASSERT_TRUE(start({path}));
    EXPECT_EQ(doc().modelIndex, 20);
    EXPECT_EQ(paneText(frame()), "Scanner selected : Pulvane");
    // Opening a model-20 document also swaps in that model's tool bar, as File > New does.
    EXPECT_EQ(frame().currentToolbarId(), res::kToolbarModel20);
    // The window title is built from the file's name rather than the document's title "Sample1".
    EXPECT_EQ(frame().windowTitle(), "model20.kbf - Fennick");
    stop();

    // Four bytes that the document reader refuses; start() then returns false instead of showing
    // an empty program.
    writeFile(installFile("bad.kbf"), QByteArray("\x63\x00\x00\x00", 4));
    EXPECT_FALSE(start({installFile("bad.kbf")}));
    // Exactly one box, captioned with the program's name, reports the unreadable file before
    // start-up ends.
    ASSERT_EQ(ui_.messages().size(), 1u);
    EXPECT_EQ(ui_.messages()[0].caption, "Fennick");
}

// ---- bad input at start-up ----

// A FIFO where QSettings would read the profile or the machine settings
// would hang it: the program starts on empty settings and says why.
TEST_F(ShellFixture, AFifoAsTheProfileOrMachineSettingsIsRefused) {
    // The layout QSettings uses for INI files in user scope: the scope's folder, then the
    // organisation's folder and the application's name plus ".ini".
    const QString profile = profile_.path() + "/OSTRAVEN SOFTWARE/Fennick.ini";
    // In system scope QSettings also reads the organisation-wide file; this one is made a FIFO as
    // well.
    const QString machine = machine_.path() + "/VELMORA.ini";  // the company's fallback file
    QDir().mkpath(profile_.path() + "/OSTRAVEN SOFTWARE");
    // Opening a FIFO for reading blocks until something writes to it, which is the hang the
    // program must avoid by checking the file's type first.
    ASSERT_EQ(mkfifo(QFile::encodeName(profile).constData(), 0600), 0);
    ASSERT_EQ(mkfifo(QFile::encodeName(machine).constData(), 0600), 0);
    ASSERT_TRUE(start());
    const std::string why =
        "The settings file \"%1\" cannot be read: Not a regular file. Settings are not kept "
        "until it is removed.";
    // Two boxes, machine settings first and profile second, each with the same text and the
    // offending path in its own field.
    ASSERT_EQ(ui_.messages().size(), 2u);
    // The text keeps its "%1" placeholder; the file name travels separately, as later tests decode
    // it with fromBytesWithFileName.
    EXPECT_EQ(ui_.messages()[0].text, why);
    EXPECT_EQ(ui_.messages()[0].file, machine.toStdString());
    EXPECT_EQ(ui_.messages()[1].text, why);
    EXPECT_EQ(ui_.messages()[1].file, profile.toStdString());
    // With neither file read, the serial port settings keep the program's defaults.
    EXPECT_EQ(doc().serialPortSettings, (SerialPortSettings{0, 6, 1, 0, 0, 0}));
    // A language switch gives the program something to write to the profile at shutdown.
    run(cmd::kLanguageGerman);
    stop();  // saves the language and the profile values: nowhere, and at once
    // The FIFO is still there and was not replaced by a regular file when the settings were
    // written.
    EXPECT_TRUE(QFileInfo(profile).isFile() == false);
    // /dev/null must still be a character device; a write that went "nowhere" by replacing that
    // path would show here as a regular file.
    struct stat null {};
    ASSERT_EQ(stat("/dev/null", &null), 0);
    EXPECT_TRUE(S_ISCHR(null.st_mode)) << "the empty profile replaced /dev/null";
}

// A value QSettings would rebuild from its binary stream, such as another
// program may leave in the profile (QSettings writes a date and time so, and
// any other stored object as a variant), is refused as a FIFO is, alone or
// as an element of a list.
TEST_F(ShellFixture, AStoredObjectInTheProfileIsRefused) {
    // The same profile path as the FIFO test, removed and rewritten for each case below.
    const QString profile = profile_.path() + "/OSTRAVEN SOFTWARE/Fennick.ini";
    // Any fixed date will do; QSettings writes a QDateTime as an @DateTime( stream.
    const QDateTime date(QDate(2024, 5, 1), QTime(12, 30));
    const QUrl url("file:///home/ann/a.kbf");
    // Each case pairs a value with the text QSettings writes for it, both for a single value and
    // for an element of a list.
    const struct {
        QVariant value;
        const char* written;
    } objects[] = {
        {date, "=@DateTime("},
        {url, "=@Variant("},
        {QVariantList{QStringLiteral("a.kbf"), date}, ", @DateTime("},
        {QVariantList{QStringLiteral("a.kbf"), url}, ", @Variant("},
    };
    for (const auto& object : objects) {
        SCOPED_TRACE(object.written);
        // The profile is removed first so that each case holds only its own value.
        QFile::remove(profile);
        // Written through QSettings itself, as another program using QSettings would leave it.
        setProfileValue("Recent File List/File1", object.value);
        QFile file(profile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Confirms that QSettings really streamed the value in binary form; otherwise the case
        // would test nothing.
        ASSERT_TRUE(file.readAll().contains(object.written)) << "QSettings streams it";
        ASSERT_TRUE(start());
        // Only the profile is refused; the machine settings are valid, so exactly one box is
        // expected.
        ASSERT_EQ(ui_.messages().size(), 1u) << "the profile is refused";
        EXPECT_EQ(ui_.messages()[0].text,
                  "The settings file \"%1\" cannot be read: It holds a stored object, which "
                  "these programs never save. Settings are not kept until it is removed.");
        EXPECT_EQ(ui_.messages()[0].file, profile.toStdString());
        // Stopping and clearing the recorded boxes lets the next case count its message from zero.
        stop();
        ui_.clear();
    }
}

TEST_F(ShellFixture, ProfileValuesOutOfRangeOrNotNumbersGiveTheDefaults) {
    // A number that fits an int but lies outside the port range.
    setProfileValue("Format/Port", "2147483647");
    // Digits beyond the int range are refused rather than cut down to a smaller value.
    setProfileValue("Format/Baud", "99999999999");
    // A leading digit followed by other text is not taken as a number.
    setProfileValue("Format/Flow", "1x");
    setProfileValue("Format/Data", 0);  // in range: taken
    // The largest int is out of the language range, so the language falls back to automatic.
    setProfileValue("Settings/Multilingual", 2147483647);
    ASSERT_TRUE(start());
    // Only the data value taken from the profile differs from the defaults that the FIFO test
    // shows.
    EXPECT_EQ(doc().serialPortSettings, (SerialPortSettings{0, 6, 0, 0, 0, 0}));
    EXPECT_EQ(shell_->app().languageCode, kLanguageAutoCode);
    stop();
    // loadLanguageCode reads the profile directly, so no shell is started for these; -1 and 6 lie
    // outside the codes and give the automatic choice.
    for (const int code : {-1, 6}) {
        setProfileValue("Settings/Multilingual", code);
        EXPECT_EQ(loadLanguageCode(), kLanguageAutoCode) << code;
    }
    // Codes 2 and 4 are inside the range and come back unchanged.
    for (const int code : {2, 4}) {
        setProfileValue("Settings/Multilingual", code);
        EXPECT_EQ(loadLanguageCode(), code) << code;
    }
}

TEST_F(ShellFixture, ANameThatIsNotTextOpensFromTheCommandLineAndSavesBack) {
    // The install path is encoded to bytes and raw bytes are appended, so the name stays as bytes
    // and never passes through QString.
    const std::filesystem::path file =
        QFile::encodeName(install_.path()).toStdString() + "/Z\xE4hler\xFF.kbf";
    {
        // A standalone document is saved before any shell exists; it is destroyed at the end of
        // the block, before start-up.
        CBrindleDoc saved;
        saved.modelIndex = 12;
        saved.OnNewDocument();
        ASSERT_TRUE(saved.OnSaveDocument(file).ok());
    }
    // startWith passes the path as bytes, skipping the QString conversion that start() performs.
    ASSERT_TRUE(startWith({file}));
    EXPECT_EQ(doc().modelIndex, 12);
    // GetPathName gives back exactly the bytes the file was opened under.
    EXPECT_EQ(doc().GetPathName(), file);
    // A changed setting plus the modified flag make File > Save actually write the file.
    doc().scanSettings.batchMode = 1;
    doc().SetModifiedFlag();
    run(cmd::kFileSave);
    EXPECT_TRUE(ui_.messages().empty());
    EXPECT_FALSE(doc().IsModified());
    // A second document reads the saved file back, to show the change reached the disk.
    CBrindleDoc reread;
    ASSERT_TRUE(reread.OnOpenDocument(file).ok());
    EXPECT_EQ(reread.scanSettings.batchMode, 1);
    // Saved under the same bytes, with nothing beside it; a name that is not
    // text stays out of the recent-file list, which could not reopen it.
    std::vector<std::filesystem::path> files;
    // Lists the folder after the save; anything besides the file itself, such as a temporary or
    // backup name, would fail the comparison.
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        files.push_back(entry.path());
    EXPECT_EQ(files, std::vector<std::filesystem::path>{file});
    // The list stays empty because this name cannot be held in it in a form that reopens.
    EXPECT_TRUE(shell_->recentFiles().files().isEmpty());
    // The temporary folder cannot remove a name that is not text.
    std::filesystem::remove(file);
}

TEST_F(ShellFixture, AFifoOnTheCommandLineIsRefusedAtOnceNamingTheFile) {
    // A folder and a file name outside ASCII, to check that the message shows them as the system
    // spells them.
    const QString fifo = installFile("Müller/日本.kbf");
    QDir().mkpath(installFile("Müller"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Start-up must refuse the FIFO without trying to read it, so it returns false instead of
    // hanging.
    EXPECT_FALSE(start({fifo}));
    ASSERT_EQ(ui_.messages().size(), 1u);
    // The text and the file name are recorded separately; the name is filled into "%1" only when
    // the message is shown.
    EXPECT_EQ(ui_.messages()[0].text, "Cannot read the file \"%1\": Not a regular file");
    EXPECT_EQ(ui_.messages()[0].file, fifo.toStdString());
    // Shown as the system spells the name, not as Windows-1252.
    EXPECT_EQ(fromBytesWithFileName(ui_.messages()[0].text, ui_.messages()[0].file),
              "Cannot read the file \"" + fifo + "\": Not a regular file");
    // The message text's byte becomes "Ä", while a name byte that the system's encoding cannot
    // decode becomes U+FFFD.
    EXPECT_EQ(fromBytesWithFileName("\xC4: %1", "\xFF.kbf"), QString("Ä: \uFFFD.kbf"));
}

TEST_F(ShellFixture, AFifoAsScanIniOrScanBmpIsRefusedAndTheProgramStarts) {
    // The paths are encoded once, to the bytes that mkfifo and the recorded message both use.
    const QByteArray ini = QFile::encodeName(installFile("scan.ini"));
    const QByteArray bmp = QFile::encodeName(installFile("scan.bmp"));
    ASSERT_EQ(mkfifo(ini.constData(), 0600), 0);
    ASSERT_EQ(mkfifo(bmp.constData(), 0600), 0);
    ASSERT_TRUE(start());
    // With scan.ini refused, the whole built-in name table is used, not a partly read one.
    EXPECT_EQ(shell_->app().catalogue.ModelNameTable, ModelCatalogue::builtIn().ModelNameTable);
    ASSERT_EQ(ui_.messages().size(), 1u);  // the picture fails silently, as a missing one does
    EXPECT_EQ(ui_.messages()[0].text,
              "The model list \"%1\" cannot be read: Not a regular file. The built-in models "
              "are offered.");
    EXPECT_EQ(ui_.messages()[0].file, ini.toStdString());
    // The picture's failure is kept in its error text instead of a message box, as the comment
    // above expects.
    EXPECT_FALSE(shell_->view()->startupPicture().isLoaded());
    EXPECT_EQ(shell_->view()->startupPicture().errorString(),
              "Cannot read " + installFile("scan.bmp") + ": Not a regular file");
}

TEST_F(ShellFixture, TheDocumentsProfileValuesComeFromAndGoToTheUserProfile) {
    // Port 3 is read from the profile; keys that are absent keep the document's defaults.
    setProfileValue("Format/Port", 3);
    setProfileValue("Image Path/ImagePath", "/tmp/scans/Temp.bmp");
    ASSERT_TRUE(start());
    EXPECT_EQ(doc().serialPortSettings.portIndex, 3);
    EXPECT_EQ(doc().serialPortSettings.baudCode, 6);  // absent: the default stays
    EXPECT_EQ(shell_->app().imageSettings.imagePath, "/tmp/scans/Temp.bmp");
    // Changes made after start-up, to be found in the profile once the program has stopped.
    doc().serialPortSettings.flowControlIndex = 2;
    shell_->app().imageSettings.autoSaveImage = true;
    // stop() writes the document's and the application's profile values back.
    stop();
    EXPECT_EQ(profileValue("Format/Port").toInt(), 3);
    // The baud value is written although it was never set, so defaults reach the profile too.
    EXPECT_EQ(profileValue("Format/Baud").toInt(), 6);
    EXPECT_EQ(profileValue("Format/Flow").toInt(), 2);
    EXPECT_EQ(profileValue("Image Path/AutoSave").toInt(), 1);
    EXPECT_EQ(profileValue("Image Path/ImagePath").toString(), "/tmp/scans/Temp.bmp");
}

// ---- File > New ----

TEST_F(ShellFixture, NewOffersOnlyEnabledModelsAndGivesTheChosenModelsDefaults) {
    // Models are listed out of index order; start-up still picks the lowest enabled index, 2.
    writeFile(installFile("scan.ini"), iniEnabling({13, 2, 20, 17}));
    ASSERT_TRUE(start());
    ASSERT_EQ(doc().modelIndex, 2);
    // Changed without the modified flag, so File > New raises no save prompt, and the model's
    // defaults must replace the value.
    doc().indicationSettings.beepLoudness = 99;

    QStringList offered;
    int picture = -1;
    whenModal<CFileNew>([&](CFileNew* dialog) {
        auto* combo = dialog->findChild<QComboBox*>(res::idName(res::ctl::kNewModelCombo));
        offered = comboItems(combo);
        // The combo opens on the document's current model.
        EXPECT_EQ(combo->currentText(), "Brennock-ini");  // the current model
        combo->setCurrentIndex(combo->findText("Pulvane-ini"));
        // The picture control shown for model 20, the same one the picture table test lists for
        // it.
        picture = dialog->shownPictureControl();
        dialog->accept();
    });
    run(cmd::kFileNew);

    // The combo holds only the four enabled models, sorted by index: 2, 13, 17 and 20.
    EXPECT_EQ(offered, QStringList({"Brennock-ini", "Gorlaith-ini", "Lumivo-ini", "Pulvane-ini"}));
    EXPECT_EQ(picture, 1740);
    EXPECT_EQ(doc().modelIndex, 20);
    // The expected records are what applyModelDefaults makes of a fresh document for model 20.
    DocumentData expected;
    expected.modelIndex = 20;
    applyModelDefaults(expected);
    EXPECT_TRUE(same(doc().records(), expected.records()));
    // A new document starts unmodified even though its settings came from the model's defaults.
    EXPECT_FALSE(doc().IsModified());
    EXPECT_EQ(paneText(frame()), "Scanner selected : Pulvane-ini");
    EXPECT_EQ(frame().currentToolbarId(), res::kToolbarModel20);
    EXPECT_TRUE(ui_.events().empty());  // not modified: no save prompt

    ui_.queueAnswer(false);  // "Import from Device?": no USB-HID Lumivo here
    chooseInNewDialog("Lumivo-ini");
    run(cmd::kFileNew);
    EXPECT_EQ(doc().modelIndex, 17);
    EXPECT_EQ(ui_.events().back().text, "Import from Device?");
    // Model 17 uses the standard tool bar rather than a variant of its own.
    EXPECT_EQ(frame().currentToolbarId(), res::kToolbarStandard);
}

TEST_F(ShellFixture, CancelInTheNewDialogChangesNothingEvenAfterNoToTheSavePrompt) {
    ASSERT_TRUE(start());
    doc().indicationSettings.beepLoudness = 99;
    doc().SetModifiedFlag(true);
    // No to the save prompt discards the changes, yet cancelling the New dialog afterwards must
    // still leave the document untouched.
    ui_.queueAnswer(Answer::No);
    whenModal<CFileNew>([](CFileNew* dialog) { dialog->reject(); });
    run(cmd::kFileNew);

    // Only the save prompt was recorded; the New dialog is not a message box.
    ASSERT_EQ(ui_.events().size(), 1u);
    EXPECT_EQ(ui_.events()[0].kind, Kind::YesNoCancel);
    EXPECT_EQ(ui_.events()[0].text, "Save changes to Sample1?");
    EXPECT_EQ(ui_.events()[0].caption, "Fennick");
    // Cancel in the dialog keeps the model, the changed value and the modified flag.
    EXPECT_EQ(doc().modelIndex, 0);
    EXPECT_EQ(doc().indicationSettings.beepLoudness, 99);
    EXPECT_TRUE(doc().IsModified());

    ui_.queueAnswer(Answer::Cancel);  // the dialog does not even open
    run(cmd::kFileNew);
    EXPECT_EQ(doc().indicationSettings.beepLoudness, 99);
}

TEST_F(ShellFixture, NewDialogPicksTheLowerModelOfTwoWithTheSameName) {
    // Two models share the name "Twin", so a name alone cannot tell which one was chosen; "Solo"
    // is a third model.
    writeFile(installFile("scan.ini"),
              "Falquin=Twin\r\nFalquin_Enable=1\r\nGorlaith=Twin\r\nGorlaith_Enable=1\r\n"
              "Nimbrel=Solo\r\nNimbrel_Enable=1\r\n");
    ASSERT_TRUE(start());
    // Index 1 is the lowest enabled model, so the program starts on it.
    ASSERT_EQ(doc().modelIndex, 1);
    // Moving to "Solo" first means the later choice of "Twin" is a real change of model.
    chooseInNewDialog("Solo");
    run(cmd::kFileNew);
    ASSERT_EQ(doc().modelIndex, 14);
    chooseInNewDialog("Twin");
    run(cmd::kFileNew);
    // The lower index of the two, 1, wins over 13.
    EXPECT_EQ(doc().modelIndex, 1);
}

TEST_F(ShellFixture, NewDialogShowsOnlyThePictureOfTheChosenModel) {
    ASSERT_TRUE(start());
    struct Case {
        int model;
        int control;
        int bitmap;  // the family's picture
    };
    // Models 4 and 26 have no picture (control 0); 13 and 16 share both control and bitmap, while
    // 17 and 20 share a bitmap in different controls.
    const Case cases[] = {{0, 1156, 206},  {13, 1151, 202}, {16, 1151, 202}, {19, 1736, 365},
                          {25, 1159, 367}, {4, 0, 0},       {26, 0, 0},      {10, 1206, 262},
                          {24, 1793, 401}, {17, 1738, 362}, {20, 1740, 362}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        int model = c.model;
        // Built without exec(), so its controls can be inspected directly; it reads the model
        // through the pointer it is given.
        CFileNew dialog(&model, shell_->app().catalogue, {}, &frame());
        EXPECT_EQ(dialog.shownPictureControl(), c.control);
        // The hidden picture control stays hidden whichever model is shown.
        EXPECT_TRUE(
            dialog.findChild<QLabel*>(res::idName(res::ctl::kNewHiddenPicture))->isHidden());
        if (c.control) {
            const QImage shown =
                dialog.findChild<QLabel*>(res::idName(c.control))->pixmap().toImage();
            EXPECT_FALSE(shown.isNull());
            // The label shows exactly the family picture of its bitmap id.
            EXPECT_EQ(shown, CFileNew::familyPicture(c.bitmap).toImage());
        }
    }
    // Every family has a picture of its own, of the area's size.
    QList<QImage> seen;
    for (int m = 0; m < kModelCount; ++m) {
        // A model without a picture has control 0 and is skipped.
        const int control = CFileNew::pictureControlFor(m);
        if (!control)
            continue;
        int model = m;
        CFileNew dialog(&model, shell_->app().catalogue, {}, &frame());
        const QLabel* label = dialog.findChild<QLabel*>(res::idName(control));
        const QImage picture = label->pixmap().toImage();
        // Each picture fills the 240 by 150 area.
        EXPECT_EQ(picture.size(), QSize(240, 150)) << m;
        // The label keeps its bitmap id in the dynamic property "bitmap".
        const int bitmap = label->property("bitmap").toInt();
        // Only distinct images are counted, so models that share a family count once.
        if (!seen.contains(picture))
            seen.append(picture);
        EXPECT_EQ(picture, CFileNew::familyPicture(bitmap).toImage()) << m;
    }
    EXPECT_EQ(seen.size(), 18);  // one per bitmap of the table
}

// ---- Open, Save, Save As ----

TEST_F(ShellFixture, SaveAsAndOpenRoundTripThroughTheFileDialogs) {
    ASSERT_TRUE(start());
    // The file dialog of Open must later start in this folder, the one the last save used.
    QDir(install_.path()).mkdir("KBF");
    chooseInNewDialog("Trovaine");
    run(cmd::kFileNew);
    doc().indicationSettings.beepLoudness = 5;
    // The backslash escape is stored as text, with no byte substituted, and must come back as
    // written.
    doc().stringSettings.prefix = "AB\\x0D";
    doc().SetModifiedFlag(true);
    // A copy taken before the save, compared with the document after it is reopened.
    const DocumentData saved = doc().data();

    // Save without a file goes to Save As, which proposes the title.
    const QString path = install_.path() + "/KBF/first";
    QString proposed;
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        // The proposed name is read before chooseInFileDialog replaces it.
        proposed = dialog->selectedFiles().value(0);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        chooseInFileDialog(dialog, path);
        static_cast<QDialog*>(dialog)->accept();
    });
    run(cmd::kFileSave);
    // The proposal is the document's title with the document extension.
    EXPECT_TRUE(proposed.endsWith("Sample1.kbf")) << proposed.toStdString();
    // A name typed without an extension is saved with ".kbf" added.
    ASSERT_TRUE(QFile::exists(path + ".kbf"));
    EXPECT_FALSE(doc().IsModified());
    EXPECT_EQ(frame().windowTitle(), "first.kbf - Fennick");
    // A saved file heads the recent-file list.
    EXPECT_EQ(shell_->recentFiles().files().value(0), path + ".kbf");

    // Another model, then File > Open brings the saved settings back.
    chooseInNewDialog("Xandrel");
    run(cmd::kFileNew);
    ASSERT_EQ(doc().modelIndex, 10);
    ASSERT_EQ(frame().currentToolbarId(), res::kToolbarStandard);
    QString firstFolder;
    // The folder the Open dialog showed is captured before the dialog is moved to the file.
    acceptFileDialog(path + ".kbf", &firstFolder);
    run(cmd::kFileOpen);
    // Compared as canonical paths, so links within the temporary folder's path do not matter.
    EXPECT_EQ(QDir(firstFolder).canonicalPath(), QDir(install_.path() + "/KBF").canonicalPath());
    EXPECT_EQ(doc().modelIndex, 5);
    EXPECT_TRUE(same(doc().records(), saved.records()));
    EXPECT_EQ(doc().stringSettings.prefix, "AB\\x0D");
    EXPECT_EQ(paneText(frame()), "Scanner selected : Trovaine");
    // Opening a document from a file clears firstOpen.
    EXPECT_EQ(shell_->app().firstOpen, 0);

    // Save As to a second file; Save then writes there without asking.
    doc().indicationSettings.beepLoudness = 6;
    acceptFileDialog(install_.path() + "/second.kbf");
    run(cmd::kFileSaveAs);
    ASSERT_TRUE(QFile::exists(install_.path() + "/second.kbf"));
    doc().indicationSettings.beepLoudness = 7;
    doc().SetModifiedFlag(true);
    // Save now writes to the file chosen by Save As, without a dialog.
    run(cmd::kFileSave);
    EXPECT_FALSE(doc().IsModified());
    EXPECT_TRUE(ui_.messages().empty());

    CBrindleDoc reread;
    // Reading the second file back shows it holds the value written by Save, not the one from Save
    // As.
    ASSERT_TRUE(reread.OnOpenDocument((install_.path() + "/second.kbf").toStdString()).ok());
    EXPECT_EQ(reread.indicationSettings.beepLoudness, 7);
    // Two distinct files were saved, so the list holds two entries.
    EXPECT_EQ(shell_->recentFiles().files().size(), 2);
}

// Save As onto a link that another user planted in a shared folder (as
// /tmp), naming a file of the user's: refused with the link and the file it
// names in the box, the file and the document as they were. Through the
// user's own link there, the file it names is saved, as always.
TEST_F(ShellFixture, SaveAsThroughAnotherUsersLinkIsRefused) {
    ASSERT_TRUE(start());
    const QString mine = install_.path() + "/mine.kbf";
    writeFile(mine, "mine");
    // Receives the links that plantLinks makes: one owned by another user and one of the user's
    // own, in a folder named by that call.
    fennick::test::PlantedLinks links;
    const std::string why =
        fennick::test::plantLinks(QFile::encodeName(install_.path() + "/shared").toStdString(),
                                  QFile::encodeName(mine).toStdString(), ".kbf", links);
    // A non-empty text is the reason the links could not be made here, and the test is skipped
    // rather than failed.
    if (!why.empty())
        GTEST_SKIP() << why;
    // Reads a file whole, or gives a marker text when it cannot be opened, so the comparison still
    // reports something readable.
    const auto contents = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    };
    // Save As to that path, answering Yes when the file dialog asks whether
    // to replace the file (it exists); the question's text is returned.
    const auto saveAsReplacing = [this](const std::filesystem::path& path) {
        QString question;
        whenModal<QFileDialog>([&question, path](QFileDialog* dialog) {
            chooseInFileDialog(dialog, QFile::decodeName(path.c_str()));
            // Armed before accept, because QFileDialog's accept asks about replacing the file in a
            // modal box of its own, and only a timer already running reaches it.
            whenModal<QMessageBox>([&question](QMessageBox* box) {
                question = box->text();
                box->button(QMessageBox::Yes)->click();
            });
            static_cast<QDialog*>(dialog)->accept();  // QFileDialog's own, which asks
        });
        run(cmd::kFileSaveAs);
        return question;
    };
    doc().indicationSettings.beepLoudness = 5;
    doc().SetModifiedFlag(true);

    // The replace question came, so the refusal below is the program's own and not the file
    // dialog's.
    EXPECT_TRUE(saveAsReplacing(links.others).contains("already exists"));
    ASSERT_EQ(ui_.messages().size(), 1u);
    // The box names the link and the file it points to, in that order.
    EXPECT_EQ(ui_.messages()[0].text,
              "Unable to save the file \"%1\": The link \"" + links.others.string() +
                  "\" points to \"" + mine.toStdString() +
                  "\", but another user owns it in a folder that others can write: nothing "
                  "was saved through it.");
    EXPECT_EQ(ui_.messages()[0].file, links.others.string());
    // The file behind the link is unchanged.
    EXPECT_EQ(contents(mine), "mine");
    // The failed Save As leaves the document modified, untitled and out of the recent-file list.
    EXPECT_TRUE(doc().IsModified());
    EXPECT_EQ(frame().windowTitle(), "Sample1 - Fennick");
    EXPECT_TRUE(shell_->recentFiles().files().isEmpty());
    // Nothing new appeared in the shared folder beside the two links.
    EXPECT_EQ(fennick::test::namesIn(links.folder),
              (std::vector<std::string>{"others.kbf", "own.kbf"}));

    // Clears the recorded boxes so that the save through the user's own link must show none.
    ui_.clear();
    EXPECT_TRUE(saveAsReplacing(links.own).contains("already exists"));
    EXPECT_TRUE(ui_.messages().empty());
    EXPECT_FALSE(doc().IsModified());
    // Saving through the user's own link leaves the link in place and writes the file it points
    // to.
    EXPECT_TRUE(QFileInfo(QFile::decodeName(links.own.c_str())).isSymLink());
    CBrindleDoc reread;
    // The target file holds the document saved through the link.
    ASSERT_TRUE(reread.OnOpenDocument(mine.toStdString()).ok());
    EXPECT_EQ(reread.indicationSettings.beepLoudness, 5);
}

// A menu item's action that opens a dialog answers at once, however it was
// triggered (a click, a key, assistive technology); the dialog opens after
// it, and does what it did.
TEST_F(ShellFixture, ACommandWithADialogReturnsBeforeTheDialogOpens) {
    ASSERT_TRUE(start());
    const QString saved = install_.path() + "/asked.kbf";
    struct Case {
        const char* name;
        int command;
        // Each answer arms a modal handler that sets `shown` when its dialog appears; done tells
        // when the command's effect has arrived.
        std::function<void(bool&)> answer;  // answers the dialog, telling it was there
        std::function<bool()> done;
    };
    const Case cases[] = {
        {"Save As", cmd::kFileSaveAs,
         [&](bool& shown) {
             whenModal<QFileDialog>([&, saved](QFileDialog* dialog) {
                 shown = true;
                 chooseInFileDialog(dialog, saved);
                 static_cast<QDialog*>(dialog)->accept();
             });
         },
         [&] { return QFile::exists(saved) && !doc().IsModified(); }},
        {"New", cmd::kFileNew,
         [&](bool& shown) {
             whenModal<CFileNew>([&](CFileNew* dialog) {
                 shown = true;
                 auto* combo = dialog->findChild<QComboBox*>(res::idName(res::ctl::kNewModelCombo));
                 combo->setCurrentIndex(combo->findText("Xandrel"));
                 dialog->accept();
             });
         },
         [&] { return doc().modelIndex == 10; }},
        {"Save of a document without a file", cmd::kFileSave,
         [&](bool& shown) {
             whenModal<QFileDialog>([&](QFileDialog* dialog) {
                 shown = true;
                 static_cast<QDialog*>(dialog)->reject();
             });
         },
         [&] { return doc().IsModified(); }},
        {"Open", cmd::kFileOpen,
         [&](bool& shown) {
             whenModal<QFileDialog>([&](QFileDialog* dialog) {
                 shown = true;
                 static_cast<QDialog*>(dialog)->reject();
             });
         },
         [] { return true; }},
        {"Host RS-232 Setup", cmd::kHostRs232Setup,
         [&](bool& shown) {
             whenModal<QDialog>([&](QDialog* dialog) {
                 shown = true;
                 dialog->reject();
             });
         },
         [] { return true; }},
        {"About", cmd::kAppAbout,
         [&](bool& shown) {
             whenModal<QDialog>([&](QDialog* dialog) {
                 shown = true;
                 dialog->reject();
             });
         },
         [] { return true; }},
    };
    // Shared by the cases and reset before each one.
    bool shown = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.command == cmd::kFileSave)
            doc().SetModifiedFlag(true);  // the new document has no file yet
        shown = false;
        // Armed before the trigger, so it answers the dialog as soon as the dialog opens.
        c.answer(shown);
        QAction* action = frame().action(c.command);
        ASSERT_TRUE(action != nullptr && action->isEnabled());
        // trigger() runs the action's handlers synchronously, so `shown` still being false
        // afterwards shows the dialog came from a later event.
        action->trigger();
        EXPECT_FALSE(shown) << "the dialog was shown before the action returned";
        // qWaitFor runs the event loop for up to 10 seconds until the dialog has been answered and
        // its effect is visible.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown && c.done(); }, 10000));
    }
}

TEST_F(ShellFixture, OpeningAsksToSaveAModifiedDocumentAndCancelKeepsIt) {
    ASSERT_TRUE(start());
    // a.kbf holds the starting model 0; the document then changes to model 3 and is marked
    // modified.
    ASSERT_TRUE(doc().OnSaveDocument((install_.path() + "/a.kbf").toStdString()).ok());
    doc().modelIndex = 3;
    doc().OnNewDocument();
    doc().SetModifiedFlag(true);

    // Cancel refuses the open: the call returns false and the document stays model 3.
    ui_.queueAnswer(Answer::Cancel);
    EXPECT_FALSE(shell_->openDocumentFile(install_.path() + "/a.kbf"));
    EXPECT_EQ(doc().modelIndex, 3);
    ASSERT_EQ(ui_.events().size(), 1u);
    EXPECT_EQ(ui_.events()[0].text, "Save changes to Sample1?");

    // No discards the changes, the file opens and model 0 returns.
    ui_.queueAnswer(Answer::No);
    EXPECT_TRUE(shell_->openDocumentFile(install_.path() + "/a.kbf"));
    EXPECT_EQ(doc().modelIndex, 0);
}

TEST_F(ShellFixture, AnUnreadableFileIsReportedAndLeavesTheDocumentAndDropsFromRecentFiles) {
    ASSERT_TRUE(start());
    const QString good = install_.path() + "/good.kbf";
    const QString bad = install_.path() + "/bad.kbf";
    // The good file holds model 0; the bad one holds bytes that the reader refuses.
    ASSERT_TRUE(doc().OnSaveDocument(good.toStdString()).ok());
    writeFile(bad, QByteArray::fromHex("05000000"));
    shell_->recentFiles().add(good);
    // Added last, the bad file becomes the first item of the list.
    shell_->recentFiles().add(bad);
    // The menu is rebuilt by hand because add() alone did not rebuild it.
    frame().rebuildRecentFiles();
    // Moving to model 3 makes it visible whether the failed open changed the document.
    chooseInNewDialog("Hessaly");
    run(cmd::kFileNew);

    // The item shows its number accelerator and the path with native separators.
    EXPECT_EQ(frame().action(cmd::kFileMruFirst)->text(), "&1 " + QDir::toNativeSeparators(bad));
    // The bad file gives a warning box, keeps model 3 and leaves the list, so the second item is
    // hidden.
    run(cmd::kFileMruFirst);
    ASSERT_EQ(ui_.messages().size(), 1u);
    EXPECT_EQ(ui_.messages()[0].icon, MessageIcon::Warning);
    EXPECT_EQ(doc().modelIndex, 3);
    EXPECT_EQ(shell_->recentFiles().files(), QStringList{good});
    EXPECT_FALSE(frame().action(cmd::kFileMruFirst + 1)->isVisible());

    // The first item is now the good file, which opens model 0.
    run(cmd::kFileMruFirst);
    EXPECT_EQ(doc().modelIndex, 0);
    stop();
    // The profile keeps only the good file, in the first slot.
    EXPECT_EQ(profileValue("Recent File List/File1").toString(), good);
}

TEST_F(ShellFixture, AFileDroppedOnTheWindowIsOpened) {
    ASSERT_TRUE(start());
    // Model 9 is saved so that the drop can be seen to bring it back after switching to model 0.
    doc().modelIndex = 9;
    doc().OnNewDocument();
    const QString path = install_.path() + "/dropped.kbf";
    ASSERT_TRUE(doc().OnSaveDocument(path.toStdString()).ok());
    chooseInNewDialog("Ozzandel");
    run(cmd::kFileNew);

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    // As a drag ends: the window accepts the drag, then takes the drop.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&frame(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&frame(), &drop);
    EXPECT_EQ(doc().modelIndex, 9);
    EXPECT_EQ(paneText(frame()), "Scanner selected : Cuvenna");
}

// ---- commands by model ----

TEST_F(ShellFixture, EveryCommandIsEnabledAndNamedAsItsModelRequires) {
    // One character per model 0..26: x enabled, . disabled.
    const std::string kAlways(27, 'x');
    // One character per model index; model 10 is '.', which is why Ctrl+P does nothing there in
    // the print test.
    const std::string kPrint = "xxxxxxxxxx.xxxxxx.x.x......";
    struct Row {
        int id;
        std::string enabled;
    };
    const Row rows[] = {
        {cmd::kScannerSetup, kAlways},
        {cmd::kLinearBarcodesSetup, kAlways},
        {cmd::kBarcode2DSetup, "..xxxxxxxxx....xxxxxxx...xx"},
        {cmd::kImagingDialog, "..........x................"},
        {cmd::kHostRs232Setup, kAlways},
        {cmd::kExportConfig, kAlways},
        {cmd::kImportConfig, kAlways},
        {cmd::kDownloadProgram, "xxxxxxxxxx...xxxxxxxx.....x"},
        {cmd::kDownloadParameters, "xxxxxxxxxx...xxxxxxxx.....x"},
        {cmd::kDownloadAllScanner, "xxxxxxxxxxx..xxxxxxxxxxxxxx"},
        {cmd::kDownloadAllCradle, "......xxxx..........x..xx.."},
        {cmd::kDownloadQuillonIbm, kAlways},
        {cmd::kDownloadQuillonUsb, kAlways},
        {cmd::kDownloadPackage, "....................x......"},
        {cmd::kPreviewAll, kPrint},
        {cmd::kPreviewSelected, kPrint},
        {cmd::kPreviewBarcodeSheet, kPrint},
        {cmd::kPrintAll, kPrint},
        {cmd::kPrintSelected, kPrint},
        {cmd::kPrintBarcodeSheet, kPrint},
        {cmd::kFilePrintSetup, kPrint},
        {cmd::kFilePrint, kPrint},
        {cmd::kFilePrintPreview, kAlways},
        {cmd::kToolbarDownloadScanner, "xxxxxxxxxxx..xxxxxxxxxxxxxx"},
        {cmd::kToolbarDownloadAllScanner, kAlways},
        {cmd::kToolbarDownloadAllCradle, kAlways},
        {cmd::kToolbarDownloadPackage, kAlways},
        {cmd::kFileNew, kAlways},
        {cmd::kFileOpen, kAlways},
        {cmd::kFileSave, kAlways},
        {cmd::kFileSaveAs, kAlways},
        {cmd::kAppExit, kAlways},
        {cmd::kAppAbout, kAlways},
        {cmd::kHelpFinder, kAlways},
        {cmd::kLanguageAuto, kAlways},
        {cmd::kLanguageEnglish, kAlways},
        {cmd::kLanguageGerman, kAlways},
        {cmd::kLanguageItalian, kAlways},
        {cmd::kLanguageSpanish, kAlways},
    };
    struct TextRow {
        int id;
        const char* model20;
        const char* model17;
        const char* others;
    };
    const TextRow texts[] = {
        {cmd::kDownloadAllScanner, "Download All(Scanner)-For F/W before v1.06",
         "Download All(Scanner)-For F/W before v2.00", "Download All(Scanner)"},
        {cmd::kDownloadAllCradle, "Download All(Cradle)-For F/W before v1.06",
         "Download All(Cradle)", "Download All(Cradle)"},
        {cmd::kDownloadPackage, "Download Package-For F/W v1.06 or newer",
         "Download Package-For F/W v2.00 or newer", "Download Package"},
    };
    ASSERT_TRUE(start());
    for (int model = 0; model < kModelCount; ++model) {
        // The model is set directly and updateCommandUi recomputes enabled states without
        // reloading the document.
        doc().modelIndex = model;
        frame().updateCommandUi();
        for (const Row& row : rows) {
            QAction* a = frame().action(row.id);
            ASSERT_NE(a, nullptr) << row.id;
            // The row's character at the model's index says whether the action must be enabled.
            EXPECT_EQ(a->isEnabled(), row.enabled[model] == 'x')
                << "command " << row.id << ", model " << model;
        }
        for (const TextRow& t : texts) {
            // Only models 20 and 17 change the download texts; model 17 keeps the plain cradle
            // text.
            const char* want = model == 20 ? t.model20 : model == 17 ? t.model17 : t.others;
            EXPECT_EQ(frame().action(t.id)->text(), want) << t.id << ", model " << model;
        }
    }
}

TEST_F(ShellFixture, ToolbarButtonsFollowTheModel) {
    // 0 stands for a separator in these lists.
    const std::vector<int> common = {
        cmd::kFileNew,      cmd::kFileOpen,    cmd::kFileSave, 0, cmd::kHostRs232Setup, 0,
        cmd::kExportConfig, cmd::kImportConfig};
    const std::vector<int> tail = {
        0, cmd::kScannerSetup, cmd::kLinearBarcodesSetup, cmd::kBarcode2DSetup,
        0, cmd::kPrintSelected};
    // Separators become 0 and other buttons give the command id that their action carries in
    // data().
    auto buttons = [](QToolBar* bar) {
        std::vector<int> ids;
        for (QAction* a : bar->actions())
            ids.push_back(a->isSeparator() ? 0 : a->data().toInt());
        return ids;
    };
    // A tool bar is the common part, then the model's three download buttons, then the tail.
    auto expected = [&](std::vector<int> middle) {
        std::vector<int> all = common;
        all.insert(all.end(), middle.begin(), middle.end());
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    ASSERT_TRUE(start());
    EXPECT_EQ(
        buttons(frame().toolBar()),
        expected({cmd::kToolbarDownloadScanner, cmd::kDownloadAllCradle, cmd::kDownloadPackage}));
    // Model 20's tool bar replaces only the three download buttons.
    frame().LoadToolbarForModel(20);
    EXPECT_EQ(buttons(frame().toolBar()),
              expected({cmd::kToolbarDownloadAllScanner, cmd::kToolbarDownloadAllCradle,
                        cmd::kToolbarDownloadPackage}));
    // The bar keeps the window tool bar's object name whichever variant it shows.
    EXPECT_EQ(frame().toolBar()->objectName(), res::idName(res::kToolbarWindow));
}

// The items of Tool > Download Firmware that a tool bar button also runs
// show the button's picture.
TEST_F(ShellFixture, DownloadItemsShowTheirToolbarButtonsPictures) {
    ASSERT_TRUE(start());
    const struct {
        int item;
        int button;
    } pairs[] = {
        {cmd::kDownloadAllScanner, cmd::kToolbarDownloadScanner},
        {cmd::kDownloadAllScanner, cmd::kToolbarDownloadAllScanner},
        {cmd::kDownloadAllCradle, cmd::kToolbarDownloadAllCradle},
        {cmd::kDownloadPackage, cmd::kToolbarDownloadPackage},
    };
    for (const auto& p : pairs) {
        // Both toolbar variants' all-scanner buttons are paired with the same menu item.
        const QIcon item = frame().action(p.item)->icon();
        const QIcon button = frame().action(p.button)->icon();
        ASSERT_FALSE(button.isNull()) << p.button;
        EXPECT_FALSE(item.isNull()) << p.item;
        // Compared as 16-pixel images, since QIcon offers no equality of its own.
        EXPECT_TRUE(item.pixmap(16).toImage() == button.pixmap(16).toImage())
            << p.item << " shows another picture than " << p.button;
    }
}

// ---- printing hand-off ----

TEST_F(ShellFixture, PrintCommandsSetTheFlagsAndStartTheirFlow) {
    ASSERT_TRUE(start());
    CBrindleView& view = *shell_->view();
    std::vector<PrintFlow> flows;
    // Records each flow the view asks for, to count them per command.
    QObject::connect(&view, &CBrindleView::printRequested,
                     [&flows](PrintFlow f) { flows.push_back(f); });
    struct Case {
        int id;
        int printAllBefore, sheetBefore;
        int printAll, sheet;
        PrintFlow flow;
    };
    // The All commands set PrintAllGroups and clear BarcodeSheetMode, Selected clears both, the
    // sheet commands set BarcodeSheetMode and leave PrintAllGroups as it was, and the File
    // commands keep both.
    const Case cases[] = {
        {cmd::kPrintAll, 0, 1, 1, 0, PrintFlow::Print},
        {cmd::kPreviewAll, 0, 1, 1, 0, PrintFlow::Preview},
        {cmd::kPrintSelected, 1, 1, 0, 0, PrintFlow::Print},
        {cmd::kPreviewSelected, 1, 1, 0, 0, PrintFlow::Preview},
        {cmd::kPrintBarcodeSheet, 1, 0, 1, 1, PrintFlow::Print},
        {cmd::kPreviewBarcodeSheet, 0, 0, 0, 1, PrintFlow::Preview},
        {cmd::kFilePrint, 1, 1, 1, 1, PrintFlow::Print},  // Ctrl+P: flags as they stand
        {cmd::kFilePrint, 0, 0, 0, 0, PrintFlow::Print},
        {cmd::kFilePrintPreview, 1, 0, 1, 0, PrintFlow::Preview},
    };
    // Both flags start at 0 before any print command.
    EXPECT_EQ(view.PrintAllGroups, 0);
    EXPECT_EQ(view.BarcodeSheetMode, 0);
    for (const Case& c : cases) {
        view.PrintAllGroups = c.printAllBefore;
        view.BarcodeSheetMode = c.sheetBefore;
        flows.clear();
        run(c.id);
        EXPECT_EQ(view.PrintAllGroups, c.printAll) << c.id;
        EXPECT_EQ(view.BarcodeSheetMode, c.sheet) << c.id;
        // Every command starts its flow exactly once.
        ASSERT_EQ(flows.size(), 1u) << c.id;
        EXPECT_EQ(flows[0], c.flow) << c.id;
    }

    // Ctrl+P does nothing where the model offers no printing.
    doc().modelIndex = 10;
    flows.clear();
    run(cmd::kFilePrint);
    EXPECT_TRUE(flows.empty());
    EXPECT_EQ(frame().action(cmd::kFilePrint)->shortcut(), QKeySequence("Ctrl+P"));
}

TEST_F(ShellFixture, PrintSetupOpensThePageSetupOfTheProgramsPrinter) {
    ASSERT_TRUE(start());
    bool opened = false;
    // The page setup dialog is modal, so the handler finds and closes it from inside run().
    whenModal<QPageSetupDialog>([&opened](QPageSetupDialog* dialog) {
        opened = true;
        dialog->reject();
    });
    run(cmd::kFilePrintSetup);
    EXPECT_TRUE(opened);
}

// ---- interface language ----

TEST_F(ShellFixture, SwitchingLanguageChangesMenuAndStatusTextsAndIsSaved) {
    ASSERT_TRUE(start());
    // The menu bar at start, with English texts.
    QMenuBar* english = frame().menuBar();
    EXPECT_EQ(english->actions().at(0)->text(), "&File");

    run(cmd::kLanguageGerman);
    // The German command stores language code 3.
    EXPECT_EQ(shell_->app().languageCode, 3);
    EXPECT_EQ(frame().menuBar()->actions()[0]->text(), "&Datei");
    // The menu text carries the German name of its shortcut after the tab.
    EXPECT_EQ(frame().action(cmd::kFileOpen)->text(), QString::fromUtf8("Ö&ffnen...\tStrg+O"));
    EXPECT_EQ(paneText(frame()), QString::fromUtf8("Gewählter Scanner: Ozzandel"));
    EXPECT_TRUE(frame().action(cmd::kLanguageGerman)->isChecked());
    EXPECT_FALSE(frame().action(cmd::kLanguageAuto)->isChecked());

    // A language switch builds a new menu bar; repeating the same language keeps this pointer,
    // showing no rebuild happened.
    QMenuBar* german = frame().menuBar();
    run(cmd::kLanguageGerman);  // already active: nothing happens
    EXPECT_EQ(frame().menuBar(), german);

    run(cmd::kLanguageItalian);
    // The fifth entry of the bar is the help menu.
    EXPECT_EQ(frame().menuBar()->actions()[4]->text(), "&Guida");
    EXPECT_EQ(paneText(frame()), "Scanner Selezionato: Ozzandel");
    // Download texts stay English; the model's note too.
    doc().modelIndex = 20;
    frame().updateCommandUi();
    EXPECT_EQ(frame().action(cmd::kDownloadPackage)->text(),
              "Download Package-For F/W v1.06 or newer");

    run(cmd::kLanguageSpanish);
    // Spanish has no pane text of its own, so the English one is shown.
    EXPECT_EQ(paneText(frame()), "Scanner selected : Ozzandel");  // no Spanish text of its own
    EXPECT_EQ(frame().action(cmd::kAppExit)->text(), "&Salir");
    stop();
    // Spanish is stored as code 5 when the program stops.
    EXPECT_EQ(profileValue("Settings/Multilingual").toInt(), 5);
}

// ---- names for assistive technology ----

namespace {
// The item of the menus that shows `action`, as assistive technology sees it.
QAccessibleInterface* menuItem(QMenuBar* bar, QAction* action) {
    // Searches every menu under the bar and uses the action's position there as the accessible
    // child's index, which needs the accessible children to follow actions() in order, separators
    // included.
    for (QMenu* menu : bar->findChildren<QMenu*>()) {
        const qsizetype at = menu->actions().indexOf(action);
        if (at >= 0)
            return QAccessible::queryAccessibleInterface(menu)->child(static_cast<int>(at));
    }
    // No menu shows the action.
    return nullptr;
}
}  // namespace

// A toolbar button is named by its command; a menu item by its text without
// the accelerator behind the tab, which it gives as its accelerator; no
// control of the main window lacks a name or carries raw text in it.
TEST_F(ShellFixture, ToolbarButtonsAndMenuItemsReadAsTheirCommands) {
    ASSERT_TRUE(start());
    frame().show();
    struct Button {
        int language;
        int id;
        const char* name;
    };
    const Button buttons[] = {
        {cmd::kLanguageEnglish, cmd::kFileNew, "New"},
        {cmd::kLanguageEnglish, cmd::kFileOpen, "Open"},
        {cmd::kLanguageEnglish, cmd::kFileSave, "Save"},
        {cmd::kLanguageEnglish, cmd::kHostRs232Setup, "Host RS-232 Setup"},
        {cmd::kLanguageEnglish, cmd::kExportConfig, "Export Config (from Host...)"},
        {cmd::kLanguageEnglish, cmd::kToolbarDownloadScanner, "Download All(Scanner)"},
        {cmd::kLanguageEnglish, cmd::kBarcode2DSetup, "Barcode in 2D Setup"},
        {cmd::kLanguageEnglish, cmd::kPrintSelected, "Print Selected"},
        {cmd::kLanguageGerman, cmd::kFileOpen, "Öffnen"},
        {cmd::kLanguageGerman, cmd::kPrintSelected, "Auswahl drucken"},
        {cmd::kLanguageSpanish, cmd::kPrintSelected, "Imprimir selección"},
    };
    for (const Button& b : buttons) {
        // Repeating the language already active does nothing, so consecutive rows in one language
        // do not rebuild the menus.
        run(b.language);
        QWidget* button = frame().toolBar()->widgetForAction(frame().action(b.id));
        ASSERT_NE(button, nullptr) << b.id;
        const QString name = QString::fromUtf8(b.name);
        // The button's accessible name is its command's name, the same as its tooltip.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), name)
            << b.id;
        EXPECT_EQ(frame().action(b.id)->toolTip(), name) << b.id;
    }
    struct Item {
        int language;
        int id;
        const char* name;
        const char* accelerator;
    };
    // The name omits the shortcut behind the tab, which is given separately as the item's
    // accelerator.
    const Item items[] = {
        {cmd::kLanguageEnglish, cmd::kFileNew, "New", "Ctrl+N"},
        {cmd::kLanguageEnglish, cmd::kFileSaveAs, "Save As...", "Alt+A"},
        {cmd::kLanguageEnglish, cmd::kPrintSelected, "Selected...", "Ctrl+P"},
        {cmd::kLanguageEnglish, cmd::kHostRs232Setup, "Host RS-232 Setup...", "Alt+H"},
        {cmd::kLanguageGerman, cmd::kFileOpen, "Öffnen...", "Ctrl+O"},
        {cmd::kLanguageItalian, cmd::kAppAbout, "Informazioni su Fennick...", "Alt+I"},
    };
    for (const Item& i : items) {
        run(i.language);
        QAccessibleInterface* item = menuItem(frame().menuBar(), frame().action(i.id));
        ASSERT_NE(item, nullptr) << i.id;
        EXPECT_EQ(item->role(), QAccessible::MenuItem) << i.id;
        EXPECT_EQ(item->text(QAccessible::Name), QString::fromUtf8(i.name)) << i.id;
        EXPECT_EQ(item->text(QAccessible::Accelerator), i.accelerator) << i.id;
    }
    // Every language with models 0, 17 and 20, whose tool bars and texts differ, is checked for
    // controls without a name or with raw text in it.
    for (int language : {cmd::kLanguageEnglish, cmd::kLanguageGerman, cmd::kLanguageItalian,
                         cmd::kLanguageSpanish}) {
        run(language);
        for (int model : {0, 17, 20}) {
            doc().modelIndex = model;
            frame().LoadToolbarForModel(model);
            frame().updateCommandUi();
            for (const std::string& fault : fennick::test::namingFaults(frame()))
                ADD_FAILURE() << "language " << language << " model " << model << ": " << fault;
        }
    }
}

// Pressing a menu command's item runs the command, as a click does: the
// press returns at once and the dialog the command opens follows.
TEST_F(ShellFixture, AMenuCommandsItemRunsItsCommandWhenPressed) {
    ASSERT_TRUE(start());
    QAccessibleInterface* item = menuItem(frame().menuBar(), frame().action(cmd::kAppAbout));
    ASSERT_NE(item, nullptr);
    // The item must offer an action interface whose only action is press.
    ASSERT_NE(item->actionInterface(), nullptr);
    EXPECT_EQ(item->actionInterface()->actionNames(),
              QStringList{QAccessibleActionInterface::pressAction()});
    QString title;
    whenModal<QDialog>([&](QDialog* dialog) {
        title = dialog->windowTitle();
        dialog->accept();
    });
    // doAction returns before the About dialog opens, so the title is still empty.
    item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(title.isEmpty()) << "the press waited for the dialog it opened";
    // The dialog then opens from the event loop and the handler reads its title.
    EXPECT_TRUE(QTest::qWaitFor([&] { return title == "About Fennick"; }, 10000));
}

// A command runs exactly once for each trigger, whichever way it comes: File
// > New on a modified document asks once whether to save (Cancel ends it
// there), through every road that runs a command.
TEST_F(ShellFixture, ACommandRunsOnceForEachWayItIsTriggered) {
    ASSERT_TRUE(start());
    // The window must be active for the Ctrl+N key click to reach its shortcut.
    frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame()));
    QAction* newFile = frame().action(cmd::kFileNew);
    // The File menu is the accessible parent of New's menu item.
    auto* fileMenu = qobject_cast<QMenu*>(menuItem(frame().menuBar(), newFile)->parent()->object());
    ASSERT_NE(fileMenu, nullptr);
    QWidget* button = frame().toolBar()->widgetForAction(newFile);
    ASSERT_NE(button, nullptr);
    // Presses an accessible item as assistive technology does.
    const auto press = [](QAccessibleInterface* face) {
        face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    };
    struct Way {
        const char* name;
        std::function<void()> trigger;
    };
    const Way ways[] = {
        {"the program's call", [&] { frame().executeCommand(cmd::kFileNew); }},
        {"its accelerator", [&] { QTest::keyClick(&frame(), Qt::Key_N, Qt::ControlModifier); }},
        {"its menu item, by keys",
         [&] {
             fileMenu->popup(frame().mapToGlobal(QPoint(0, 0)));
             fileMenu->setActiveAction(newFile);
             QTest::keyClick(fileMenu, Qt::Key_Return);
         }},
        {"its menu item, clicked",
         [&] {
             fileMenu->popup(frame().mapToGlobal(QPoint(0, 0)));
             QTest::mouseClick(fileMenu, Qt::LeftButton, {},
                               fileMenu->actionGeometry(newFile).center());
         }},
        {"its menu item, pressed by assistive technology",
         [&] { press(menuItem(frame().menuBar(), newFile)); }},
        {"its tool bar button, clicked", [&] { QTest::mouseClick(button, Qt::LeftButton); }},
        {"its tool bar button, pressed by assistive technology",
         [&] { press(QAccessible::queryAccessibleInterface(button)); }},
    };
    const auto asked = [&] {
        const std::vector<RecordingInteraction::Event>& events = ui_.events();
        return std::count_if(events.begin(), events.end(),
                             [](const auto& e) { return e.kind == Kind::YesNoCancel; });
    };
    // Every save prompt answers Cancel, so each run stops at the prompt without opening the New
    // dialog.
    ui_.defaultThreeWayAnswer = Answer::Cancel;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // The modified flag makes File > New ask about saving.
        doc().SetModifiedFlag(true);
        ui_.clear();
        way.trigger();
        // Waits until the first prompt, since some triggers run the command only from a queued
        // event.
        ASSERT_TRUE(QTest::qWaitFor([&] { return asked() > 0; }, 10000)) << "the command never ran";
        // Whatever the trigger left queued runs before a call queued now.
        bool settled = false;
        // Queued calls run in the order they were posted, so once this one has run, any second run
        // the trigger had queued has run as well.
        QMetaObject::invokeMethod(
            qApp, [&settled] { settled = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled; }, 10000));
        // Exactly one prompt means the command ran once for this trigger.
        EXPECT_EQ(asked(), 1) << "the command ran " << asked() << " times";
        EXPECT_TRUE(doc().IsModified()) << "Cancel kept the document";
    }
}

namespace {
// A menu that says how its style draws an item.
class MenuProbe : public QMenu {
    Q_OBJECT

public:
    // initStyleOption is protected in QMenu, so this subclass exposes it to read how the style
    // draws an action.
    QStyleOptionMenuItem option(QAction* action) {
        QStyleOptionMenuItem option;
        initStyleOption(&option, action);
        return option;
    }
};
}  // namespace

TEST_F(ShellFixture, LanguagesAreOneChoiceDrawnAsRadioItems) {
    ASSERT_TRUE(start());
    const int languages[] = {cmd::kLanguageAuto, cmd::kLanguageEnglish, cmd::kLanguageGerman,
                             cmd::kLanguageItalian, cmd::kLanguageSpanish};
    // The group is taken from the automatic choice; every language action must belong to this same
    // group.
    QActionGroup* group = frame().action(cmd::kLanguageAuto)->actionGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->isExclusive());
    for (int id : languages) {
        QAction* a = frame().action(id);
        EXPECT_EQ(a->actionGroup(), group) << id;
        // A separate menu per action; adding the action to it leaves the action in the main menu
        // as well.
        MenuProbe menu;
        menu.addAction(a);
        // Exclusive check type is what makes the style draw the item as a radio item.
        EXPECT_EQ(menu.option(a).checkType, QStyleOptionMenuItem::Exclusive) << id;
    }
    for (int chosen : languages) {
        // After each choice only the chosen language is checked.
        run(chosen);
        for (int id : languages)
            EXPECT_EQ(frame().action(id)->isChecked(), id == chosen) << chosen << " " << id;
    }
    // Choosing the current language again leaves it the checked one.
    frame().action(cmd::kLanguageSpanish)->trigger();
    // Triggering the checked action of an exclusive group leaves it checked rather than clearing
    // the choice.
    EXPECT_TRUE(frame().action(cmd::kLanguageSpanish)->isChecked());
    EXPECT_EQ(group->checkedAction(), frame().action(cmd::kLanguageSpanish));
}

namespace {
// The Tool > Download Firmware submenu's item texts.
QStringList downloadMenuItems(CMainFrame& frame) {
    // Found by position: the third menu of the bar, and its fourth item's submenu.
    QMenu* tool = frame.menuBar()->actions()[2]->menu();
    QMenu* download = tool->actions().at(3)->menu();
    QStringList items;
    for (QAction* a : download->actions())
        items << a->text();
    return items;
}
}  // namespace

TEST_F(ShellFixture, SavedLanguageCodeIsRestoredAtStartUp) {
    struct Case {
        int saved;
        int codeAfter;
        const char* fileMenu;
        bool quillonKept;
    };
    // Code 2 keeps the menu as first built, including the Quillon item; 9 lies outside the codes
    // and is read as 0.
    const Case cases[] = {
        {0, 0, "&File", false},  // Auto: the user's language (English here)
        {1, 1, "&File", false},    {2, 2, "&File", true},  // 2: the menu as first built
        {3, 3, "&Datei", false},   {4, 4, "&File", false},
        {5, 5, "&Archivo", false}, {9, 0, "&File", false},
    };
    for (const Case& c : cases) {
        setProfileValue("Settings/Multilingual", c.saved);
        ASSERT_TRUE(start());
        EXPECT_EQ(shell_->app().languageCode, c.codeAfter) << c.saved;
        EXPECT_EQ(frame().menuBar()->actions()[0]->text(), c.fileMenu) << c.saved;
        // Only the menu as first built keeps the Quillon item.
        EXPECT_EQ(downloadMenuItems(frame()).contains("Download Quillon"), c.quillonKept)
            << c.saved;
        stop();
    }
}

TEST_F(ShellFixture, AnyLanguageSwitchRemovesDownloadQuillon) {
    // Starting on code 2 keeps the Quillon item, so the switch below has something to remove.
    setProfileValue("Settings/Multilingual", 2);
    ASSERT_TRUE(start());
    EXPECT_EQ(downloadMenuItems(frame()),
              QStringList({"Download Program", "Download Parameters", "Download All(Scanner)",
                           "Download All(Cradle)", "Download Quillon", "Download Package"}));
    run(cmd::kLanguageEnglish);
    // After the switch the other five items keep their order.
    EXPECT_EQ(downloadMenuItems(frame()),
              QStringList({"Download Program", "Download Parameters", "Download All(Scanner)",
                           "Download All(Cradle)", "Download Package"}));
}

// ---- help, about, picture ----

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Every URL handed to the handler, in call order.
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls a handler by the method name given to setUrlHandler, so it must be a
    // slot; the moc include at the end of the file compiles this class's meta-object.
    void open(const QUrl& url) { urls << url; }
};

TEST_F(ShellFixture, HelpTopicsAndF1OpenTheInstalledUserGuide) {
    ASSERT_TRUE(start());
    QTemporaryDir prefix;
    const QString bin = prefix.path() + "/bin";
    // cleanPath folds any ".." in the relative path, so the expected URL has the same form the
    // program resolves.
    const QString guide = QDir::cleanPath(bin + "/" + userGuideRelativePath());
    ASSERT_TRUE(QDir().mkpath(bin) && QDir().mkpath(QFileInfo(guide).path()));
    writeFile(guide, "<html></html>");
    // The guide is then looked for relative to this temporary program folder.
    frame().setProgramDir(bin);

    UrlCatcher catcher;
    // File URLs go to the catcher instead of a real viewer; the handler is removed before
    // comparing, so it does not outlive the catcher.
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    run(cmd::kHelpFinder);
    run(cmd::kHelp);
    run(cmd::kDefaultHelp);
    QDesktopServices::unsetUrlHandler("file");
    // All three help commands open the same guide.
    EXPECT_EQ(catcher.urls, QList<QUrl>(3, QUrl::fromLocalFile(guide)));
    EXPECT_EQ(frame().action(cmd::kHelp)->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_TRUE(ui_.messages().empty());
}

TEST_F(ShellFixture, HelpWithoutTheGuideSaysWhereItWasLookedFor) {
    ASSERT_TRUE(start());
    QTemporaryDir bin;
    // An empty program folder, so the guide is missing.
    frame().setProgramDir(bin.path());
    run(cmd::kHelp);
    ASSERT_EQ(ui_.messages().size(), 1u);
    EXPECT_EQ(ui_.messages()[0].text,
              "The user guide is not installed; it was looked for at " +
                  QDir::cleanPath(bin.path() + "/" + userGuideRelativePath()).toStdString() + ".");
}

TEST(UserGuide, WithoutAViewerTheMessageSaysWhereTheGuideIs) {
    RecordingInteraction ui;
    // The opener reports failure, as when no viewer is installed; openUserGuide then returns
    // false.
    EXPECT_FALSE(openUserGuide("/opt/x/share/fennick/help/brindle.html", {}, ui,
                               [](const QUrl&) { return false; }));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text,
              "No program to show the user guide was found. Open it in a web browser: "
              "/opt/x/share/fennick/help/brindle.html");
    // The box carries the program's name as its caption.
    EXPECT_EQ(ui.messages()[0].caption, "Fennick");
}

TEST(UserGuide, ShipsBesideTheProgramInTheBuildTree) {
    // BRINDLE_PROGRAM is the built program's path, given at build time; findUserGuide gives an
    // empty string when nothing lies beside it.
    const QString dir = QFileInfo(QStringLiteral(BRINDLE_PROGRAM)).path();
    const QString guide = findUserGuide(dir);
    ASSERT_FALSE(guide.isEmpty()) << "no guide beside " << BRINDLE_PROGRAM;
    QFile file(guide);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray html = file.readAll();
    EXPECT_TRUE(html.contains("<title>Fennick user guide</title>"));
    EXPECT_TRUE(html.contains("Host RS-232 Setup"));
}

// Resting on a toolbar button or menu item shows what the command does in
// the status bar: the command's own text where the string table has no
// description.
TEST_F(ShellFixture, CommandsShowTheirPromptInTheStatusBar) {
    ASSERT_TRUE(start());
    frame().show();
    QAction* open = frame().action(cmd::kFileOpen);
    EXPECT_EQ(open->statusTip(), "Open");
    QWidget* button = frame().toolBar()->widgetForAction(open);
    ASSERT_NE(button, nullptr);
    // Entering the tool button makes it show its action's status tip in the main window's status
    // bar.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(frame().statusBar()->currentMessage(), "Open");

    QAction* host = frame().action(cmd::kHostRs232Setup);
    // Shows the prompt as resting on the menu item does, without a mouse.
    host->showStatusText(&frame());
    EXPECT_EQ(frame().statusBar()->currentMessage(), "Host RS-232 Setup");

    run(cmd::kLanguageGerman);
    // In German the prompt is the German command text with its markers removed.
    EXPECT_EQ(
        host->statusTip(),
        res::plainCommandText(res::commandText(cmd::kHostRs232Setup)->in(res::Language::German)));
    run(cmd::kLanguageEnglish);
}

// The command-line import shows the model it identified in pane 1 of the
// status bar through the program's own interaction; the pane keeps it (a
// language switch, the document change that ends the import), and the
// message pane is left alone.
TEST_F(ShellFixture, TheScannerPaneShowsAndKeepsTheModelAnImportIdentified) {
    // Started without the recording interaction, so shell_->ui() is the program's own and the pane
    // is set through it.
    app_ = std::make_unique<CBrindleApp>();
    shell_ = std::make_unique<BrindleShell>(*app_, nullptr);
    ASSERT_TRUE(shell_->InitInstance({}));
    ASSERT_EQ(paneText(frame()), "Scanner selected : Ozzandel");

    // Shows model 15 as an identified import would.
    shell_->ui().setSelectedScanner(15);
    EXPECT_EQ(paneText(frame()), "Scanner selected : Voskar ");
    // The message pane and the temporary status message are left untouched.
    EXPECT_EQ(frame().messagePaneText(), "Ready");
    EXPECT_TRUE(frame().statusBar()->currentMessage().isEmpty());

    // The document change that ends an import must not put back the document's own model 0.
    emit shell_->documents().documentChanged();
    EXPECT_EQ(paneText(frame()), "Scanner selected : Voskar ");
    run(cmd::kLanguageGerman);
    // A language switch keeps the identified model, in German.
    EXPECT_EQ(paneText(frame()), QString::fromUtf8("Gewählter Scanner: Voskar "));
    run(cmd::kLanguageEnglish);
}

// Every top-level window shows the program's icon and is as wide as its
// title needs: the main window, dialogs opened through their commands (the
// firmware dialog among them) and a message box without a parent.
TEST_F(ShellFixture, EveryWindowShowsTheProgramsIconAndIsAsWideAsItsTitle) {
    ::setenv("FENNICK_PORTS", "COM1=/nonexistent/port", 1);  // no real port is touched
    ASSERT_TRUE(start());
    const QIcon icon = res::applicationIcon();
    // Each window is checked for the program's icon and for a width that fits its title.
    const auto check = [&icon](QWidget* w) { fennick::test::expectProgramWindow(*w, icon); };
    frame().show();
    check(&frame());
    QStringList titles;
    for (int command : {cmd::kAppAbout, cmd::kHostRs232Setup, cmd::kScannerSetup,
                        cmd::kExportConfig, cmd::kDownloadProgram}) {
        // Armed afresh for each command; each dialog records its title and is rejected.
        whenModal<QDialog>([&](QDialog* dialog) {
            titles << dialog->windowTitle();
            check(dialog);
            dialog->reject();
        });
        run(command);
    }
    // Five titles mean each command opened its dialog.
    EXPECT_EQ(titles.size(), 5) << titles.join(", ").toStdString();
    EXPECT_TRUE(titles.contains("Change Firmware"));
    // A box without a parent must show the icon too.
    QMessageBox box(QMessageBox::Warning, "Download Firmware", "Device not ready.");
    box.show();
    check(&box);
    ::unsetenv("FENNICK_PORTS");
}

TEST_F(ShellFixture, AboutBoxShowsTheVersion) {
    ASSERT_TRUE(start());
    // Both values are read inside the dialog's loop, before accept closes it.
    QString version, title;
    whenModal<QDialog>([&](QDialog* dialog) {
        version = dialog->findChild<QLabel*>(res::idName(res::ctl::kAboutVersion))->text();
        title = dialog->windowTitle();
        dialog->accept();
    });
    run(cmd::kAppAbout);
    EXPECT_EQ(version, "Fennick Version 2.25");
    EXPECT_EQ(title, "About Fennick");
}

TEST_F(ShellFixture, ViewDrawsTheStartUpPictureCentredOnBlack) {
    // 40 by 20 centred in the 200 by 100 view puts the picture at x 80 to 119 and y 40 to 59.
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(qRgb(0, 200, 0));
    ASSERT_TRUE(picture.save(installFile("scan.bmp"), "BMP"));
    ASSERT_TRUE(start());
    CBrindleView& view = *shell_->view();
    ASSERT_TRUE(view.startupPicture().isLoaded());
    view.resize(200, 100);
    const QImage shot = view.grab().toImage();
    EXPECT_EQ(shot.pixel(80, 40), qRgb(0, 200, 0));
    EXPECT_EQ(shot.pixel(119, 59), qRgb(0, 200, 0));
    // One pixel left of the picture is black background.
    EXPECT_EQ(shot.pixel(79, 40), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(5, 5), qRgb(0, 0, 0));
}

TEST_F(ShellFixture, WithoutAPictureTheViewIsTheThemesWindowBackground) {
    // A file that is not a bitmap fails quietly: the pane keeps the theme's background and no box
    // appears.
    writeFile(installFile("scan.bmp"), "not a bitmap");
    ASSERT_TRUE(start());
    CBrindleView& view = *shell_->view();
    EXPECT_FALSE(view.startupPicture().isLoaded());
    view.resize(50, 50);
    const QRgb window = view.palette().color(QPalette::Window).rgb();
    // The theme's window colour must differ from black, or the check could not tell the two
    // backgrounds apart.
    ASSERT_NE(window, qRgb(0, 0, 0));
    EXPECT_EQ(view.grab().toImage().pixel(25, 25), window);
    EXPECT_TRUE(ui_.messages().empty());
}

// The view as the screen shows it: under Xvfb the X server's own pixels,
// elsewhere what the widget paints.
QImage shownImage(QWidget& widget) {
    // Other platforms have no server pixels to read, so the widget's own painting is used.
    if (QGuiApplication::platformName() != "xcb")
        return widget.grab().toImage();
    // Waits until the window is exposed, then a moment more for the server to draw it.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(widget.window()));
    QTest::qWait(100);
    const QPoint at = widget.mapToGlobal(QPoint(0, 0));
    // Grabs the screen area under the widget at its global position, converted to RGB32 so that
    // pixels compare with qRgb values.
    return widget.screen()
        ->grabWindow(0, at.x(), at.y(), widget.width(), widget.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The main window's view with and without a start-up picture, kept as
// pictures with the test results: the picture centred on black, or else the
// theme's window background.
TEST_F(ShellFixture, ViewBackgroundScreenshots) {
    for (const bool withPicture : {true, false}) {
        SCOPED_TRACE(withPicture ? "with scan.bmp" : "without scan.bmp");
        // Removes the picture left by the previous round, so the round without one really lacks
        // it.
        QFile::remove(installFile("scan.bmp"));
        if (withPicture) {
            QImage picture(120, 80, QImage::Format_RGB32);
            picture.fill(qRgb(200, 40, 40));
            ASSERT_TRUE(picture.save(installFile("scan.bmp"), "BMP"));
        }
        // Each round starts a new program, which reads the install folder anew, and stops it at
        // its end.
        ASSERT_TRUE(start());
        frame().resize(640, 420);
        frame().show();
        CBrindleView& view = *shell_->view();
        const QImage shot = shownImage(view);
        ASSERT_FALSE(shot.isNull());
        // Kept under the artefact folder, named by round and platform.
        EXPECT_TRUE(
            shot.save(test::artefactPath(QString("view-%1-picture-%2.png")
                                             .arg(QLatin1String(withPicture ? "with" : "without"),
                                                  QGuiApplication::platformName()))));
        const QPoint centre(shot.width() / 2, shot.height() / 2);
        if (withPicture) {
            EXPECT_EQ(shot.pixel(centre), qRgb(200, 40, 40));
            // The corner lies outside the picture, on black.
            EXPECT_EQ(shot.pixel(3, 3), qRgb(0, 0, 0));
        } else {
            const QRgb window = view.palette().color(QPalette::Window).rgb();
            EXPECT_NE(window, qRgb(0, 0, 0));
            EXPECT_EQ(shot.pixel(centre), window);
            EXPECT_EQ(shot.pixel(3, 3), window);
        }
        stop();
    }
}

// The picture that ships with the program, as the view shows it: its own
// size, centred on black.
TEST_F(ShellFixture, ShippedStartUpPictureIsShownCentred) {
    // BRINDLE_STARTUP_PICTURE is the shipped picture's path, given at build time.
    ASSERT_TRUE(QFile::copy(BRINDLE_STARTUP_PICTURE, installFile("scan.bmp")));
    ASSERT_TRUE(start());
    CBrindleView& view = *shell_->view();
    ASSERT_TRUE(view.startupPicture().isLoaded());
    const QImage& picture = view.startupPicture().image();
    ASSERT_EQ(picture.size(), QSize(480, 300));
    view.resize(700, 500);
    // Converted to RGB32 to match the picture's pixel values.
    const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint origin(110, 100);  // (700 - 480) / 2, (500 - 300) / 2
    for (const QPoint at : {QPoint(0, 0), QPoint(479, 0), QPoint(0, 299), QPoint(479, 299),
                            QPoint(240, 150), QPoint(400, 200)})
        EXPECT_EQ(shot.pixel(origin + at), picture.pixel(at)) << at.x() << "," << at.y();
    // (109,100) is just left of the picture, (110,99) just above it, and (590,399) just right of
    // its last column.
    for (const QPoint at : {QPoint(109, 100), QPoint(110, 99), QPoint(590, 399), QPoint(5, 5)})
        EXPECT_EQ(shot.pixel(at), qRgb(0, 0, 0)) << at.x() << "," << at.y();
}

TEST(MainWindowSize, SavedSizeElseTheFirstSizeNeverLargerThanTheScreen) {
    struct Case {
        std::optional<QSize> saved;
        QSize available;
        QSize expected;
    };
    // Without a saved size the first size is 800 by 600 bounded by the screen; a saved size is
    // bounded side by side, so 2000 by 300 on 1024 by 740 gives 1024 by 300.
    const Case cases[] = {
        {std::nullopt, {1280, 1000}, {800, 600}},
        {std::nullopt, {1024, 740}, {800, 600}},
        {std::nullopt, {640, 480}, {640, 480}},
        {QSize(1000, 700), {1280, 1000}, {1000, 700}},
        {QSize(1280, 1024), {1024, 740}, {1024, 740}},
        {QSize(2000, 300), {1024, 740}, {1024, 300}},
        {QSize(500, 2000), {1024, 740}, {500, 740}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mainWindowStartSize(c.saved, c.available), c.expected)
            << (c.saved ? c.saved->width() : 0) << "x" << (c.saved ? c.saved->height() : 0);
}

// A first start opens the window maximised, with its first size out of
// maximised. Closed at another size, it opens at that one next time;
// closed maximised, it opens maximised, with the size it had out of
// maximised. A kept size too large for the screen is not taken as it
// stands; a damaged one is as none.
TEST_F(ShellFixture, MainWindowOpensAsItWasClosed) {
    // The screen's area for windows less the frame round a window that has
    // not been shown yet.
    const QSize available = fennick::roomOnScreen(QWidget());
    // The first size the program uses, bounded like mainWindowStartSize.
    const QSize first = QSize(800, 600).boundedTo(available);
    // What the profile keeps of the window closed last.
    const auto expectKept = [this](QSize size, int maximized) {
        EXPECT_EQ(profileValue("Settings/WindowWidth").toInt(), size.width());
        EXPECT_EQ(profileValue("Settings/WindowHeight").toInt(), size.height());
        EXPECT_EQ(profileValue("Settings/WindowMaximized").toInt(), maximized);
    };
    ASSERT_TRUE(start());
    // The room must be smaller than the screen's own available height, showing that the frame was
    // subtracted.
    ASSERT_LT(available.height(), frame().screen()->availableSize().height());
    EXPECT_TRUE(frame().isMaximized()) << "on a first start";
    EXPECT_EQ(frame().normalGeometry().size(), first);
    // Leaving the maximised state lets resize set the size that is kept.
    frame().showNormal();
    const QSize closedAt = QSize(640, 430).boundedTo(available);
    frame().resize(closedAt);
    // Closing writes the size and a 0 for not maximised.
    ASSERT_TRUE(frame().close());
    expectKept(closedAt, 0);
    stop();

    ASSERT_TRUE(start());
    EXPECT_FALSE(frame().isMaximized());
    EXPECT_EQ(frame().size(), closedAt);
    // Closed maximised, the size kept is the one from before maximising, with the flag 1.
    frame().showMaximized();
    ASSERT_TRUE(frame().close());
    expectKept(closedAt, 1);
    stop();

    ASSERT_TRUE(start());
    EXPECT_TRUE(frame().isMaximized()) << "closed maximised";
    EXPECT_EQ(frame().normalGeometry().size(), closedAt);
    stop();

    // A kept size larger than the room is bounded to it instead of being used as it stands.
    setProfileValue("Settings/WindowWidth", available.width() + 500);
    setProfileValue("Settings/WindowHeight", available.height() + 400);
    setProfileValue("Settings/WindowMaximized", 0);
    ASSERT_TRUE(start());
    EXPECT_FALSE(frame().isMaximized());
    EXPECT_EQ(frame().size(), available);
    stop();

    // A width that is not a number counts as no size kept: the window opens maximised with the
    // first size.
    setProfileValue("Settings/WindowWidth", "wide");
    ASSERT_TRUE(start());
    EXPECT_TRUE(frame().isMaximized()) << "no size kept";
    EXPECT_EQ(frame().normalGeometry().size(), first);
}

// A picture of the main window for one model, kept with the test results.
TEST_F(ShellFixture, MainWindowScreenshot) {
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(qRgb(30, 60, 120));
    ASSERT_TRUE(picture.save(installFile("scan.bmp"), "BMP"));
    ASSERT_TRUE(start());
    // Model 20 gives the tool bar and texts of its own variant in the picture.
    chooseInNewDialog("Pulvane");
    run(cmd::kFileNew);
    frame().showNormal();
    frame().resize(1000, 650);
    // Processes pending events so that the resize and layout are applied before the grab.
    QApplication::processEvents();
    const QString file = test::artefactPath(
        QString("main-window-model20-%1.png").arg(QGuiApplication::platformName()));
    EXPECT_TRUE(frame().grab().save(file));
}

int main(int argc, char** argv) {
    // The offscreen platform warns about what it cannot do with windows.
    qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            // Drops only this warning; every other message goes on to Qt's default output.
            if (text.contains("does not support propagateSizeHints"))
                return;
            qt_message_output(type, context, text);
        });
    // Created before the tests run, since they all need widgets.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The tests run through runAllTests, whose result becomes the process's exit code.
    return fennick::test::runAllTests();
}

#include "shell_ui_test.moc"
