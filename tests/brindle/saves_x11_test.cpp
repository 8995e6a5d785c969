// Saves onto a path that passes through a link another user planted in a
// shared folder (as /tmp: everyone may write it, it has the sticky bit and a
// third user owns it), named "proj" and leading to a folder of the user's:
// File > Save As (with Yes to the question whether to replace the file),
// Save Image and auto-save of the Imaging window, the path of auto-save
// chosen by keys and kept in the profile. Each is refused with a box naming
// the file and the link and where it leads, and nothing is written into
// that folder, whatever the system's protection of links
// (fs.protected_symlinks) says.
// Then prints to a PDF file from File > Print and from the Print button of
// File > Preview, the file named in the print dialog and Print pressed:
// a new file, a file that is there, the user's own link to a file not there
// yet, another user's link and another user's folder link in a shared
// folder. The print dialog's Print button checks the file as the save will
// follow the path, before anything is written.
// Real key presses on a private desktop (Xvfb with openbox); the Imaging
// window talks to the engine simulator on a pseudo-terminal. Making another
// user's link needs root: without it those tests skip and say so.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <X11/keysym.h>

#include "control_by_id.h"
#include "desktop_session.h"
#include "models/imaging_dialog.h"
#include "planted_link.h"
#include "res/ids.h"
#include "shell/view_printing.h"
#include "shell_test_support.h"
#include "xandrel_engine_support.h"

namespace brindle {
namespace {

namespace fs = std::filesystem;
namespace ctl = res::ctl;
using fennick::test::pressOnDesktop;
using fennick::test::tabOnDesktopTo;
using fennick::test::waitFor;
using testing::child;
using namespace fennick::test::keys;

std::string contentsOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Presses Enter in a file dialog until the dialog takes the name: an Enter
// that reaches the list of completions (which may open while the folder is
// read) only closes it, as it does for a user, who then presses it again.
void enterInFileDialog(QFileDialog& dialog) {
    for (int i = 0; i < 3 && dialog.isVisible(); ++i) {
        pressOnDesktop(kReturn, dialog);
        waitFor(
            [&] { return !dialog.isVisible() || QApplication::activePopupWidget() == nullptr; });
    }
    EXPECT_FALSE(dialog.isVisible()) << "the file dialog did not take the name";
}

// Runs `act` on the next modal window of type D once it opens. A window
// that `act` leaves open (it failed) is closed, so that the test goes on.
template <class D>
void onNextModal(std::function<void(D&)> act) {
    testing::whenModal<D>([act](D* window) {
        act(*window);
        if (window->isVisible()) {
            ADD_FAILURE() << D::staticMetaObject.className() << " was left open";
            window->reject();
        }
    });
}

// The program started on the desktop with its boxes shown, answered by keys,
// and the user's folder "mine" in a scratch folder.
class DesktopSaves : public testing::ShellFixture {
protected:
    void SetUp() override {
        if (fennick::test::desktopKeys() == nullptr)
            GTEST_SKIP() << fennick::test::noDesktopReason();
        ShellFixture::SetUp();
        realBoxes_ = true;  // the program shows its boxes, answered by keys
        ASSERT_TRUE(scratch_.isValid());
        scratch_path_ = QFile::encodeName(scratch_.path()).toStdString();
        mine_ = scratch_path_ / "mine";
        fs::create_directory(mine_);
        std::ofstream(mine_ / "precious.txt") << "precious";
        std::ofstream(mine_ / "victim.bmp") << "victim";
    }

    // What the user's folder holds is what it held before the test.
    void expectMineUntouched() const {
        EXPECT_EQ(fennick::test::namesIn(mine_),
                  (std::vector<std::string>{"precious.txt", "victim.bmp"}));
        EXPECT_TRUE(contentsOf(mine_ / "precious.txt") == "precious") << "precious.txt replaced";
        EXPECT_TRUE(contentsOf(mine_ / "victim.bmp") == "victim") << "victim.bmp replaced";
    }

    // The refusal of a save to `file` through `link`, which names `target`
    // (the user's folder where not given).
    QString refusal(const fs::path& file, const fs::path& link, fs::path target = {}) const {
        if (target.empty())
            target = mine_;
        return QString::fromStdString("Unable to save the file \"" + file.string() +
                                      "\": The link \"" + link.string() + "\" points to \"" +
                                      target.string() +
                                      "\", but another user owns it in a folder that others can "
                                      "write: nothing was saved through it.");
    }

    // Opens the menu with access key `menu` in the main window and presses
    // the key `item` in it.
    void pressMenuItem(char menu, char item) {
        ASSERT_TRUE(fennick::test::activateOnDesktop(frame()));
        ASSERT_TRUE(fennick::test::desktopKeys()->press(menu, {XK_Alt_L}));
        ASSERT_TRUE(waitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }))
            << "Alt+" << menu << " opened no menu";
        ASSERT_TRUE(fennick::test::desktopKeys()->press(item));
    }

    // Once the next file dialog is the active window: types `path` into its
    // name field, in place of what it holds, and presses Enter, answering
    // Yes by keys when the dialog asks whether to replace the file (its text
    // in `question`). The next box after the dialog is read into `outcome`
    // and closed with Enter.
    void chooseByKeys(const fs::path& path, QString& question, QString& outcome) {
        onNextModal<QFileDialog>([this, path, &question, &outcome](QFileDialog& dialog) {
            ASSERT_TRUE(fennick::test::activateOnDesktop(dialog));
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            ASSERT_TRUE(waitFor([&] { return name->hasFocus(); }))
                << "the name field does not have the focus";
            pressOnDesktop(kCtrlA, dialog);
            fennick::test::typeOnDesktop(path.string(), dialog);
            QTimer& asked = readNextBox(question, alt('y'));
            enterInFileDialog(dialog);
            asked.stop();
            readNextBox(outcome, kReturn);
        });
    }

    // Once the next message box is the active window: reads its text into
    // `text` and answers it with `key`. Returns the timer that waits for it.
    QTimer& readNextBox(QString& text, const fennick::test::DesktopKey& key) {
        QTimer& timer = boxWaits_.emplace_back();
        fennick::test::whenBoxIsActive(timer, [&text, key](QMessageBox& box) {
            text = box.text();
            pressOnDesktop(key, box);
        });
        return timer;
    }

    // No box is waited for any more.
    void stopReadingBoxes() {
        for (QTimer& timer : boxWaits_)
            timer.stop();
    }

    // Whether anything in the user's folder differs from what it held.
    bool mineChanged() const {
        return fennick::test::namesIn(mine_) !=
                   std::vector<std::string>{"precious.txt", "victim.bmp"} ||
               contentsOf(mine_ / "precious.txt") != "precious" ||
               contentsOf(mine_ / "victim.bmp") != "victim";
    }

    // Waits for the box `outcome` is read from and for every box and dialog
    // to have gone, or for a save into the user's folder (the fault, which
    // no box follows); whether it came to either.
    bool told(const QString& outcome) const {
        return waitFor([&] {
            return (!outcome.isEmpty() && QApplication::activeModalWidget() == nullptr) ||
                   mineChanged();
        });
    }

    // Waits for the box `outcome` is read from to have gone and `window` to
    // have the keyboard again, or for a save into the user's folder.
    bool toldIn(const QWidget& window, const QString& outcome) const {
        return waitFor([&] {
                   return (!outcome.isEmpty() && window.isActiveWindow()) || mineChanged();
               }) &&
               !outcome.isEmpty();
    }

    // Opens Setup > Xandrel Imaging by keys and, once the window is active
    // with the focus on Capture Image, runs `act` in it; then closes it with
    // Esc. Returns once all of it has run.
    void inImagingWindow(const std::function<void(CXandrel&)>& act) {
        bool done = false;
        onNextModal<CXandrel>([&](CXandrel& window) {
            ASSERT_TRUE(fennick::test::activateOnDesktop(window));
            ASSERT_TRUE(waitFor([&] {
                return child<QPushButton>(window, ctl::kImagingCapture)->hasFocus();
            })) << "the window opens on Capture";
            act(window);
            if (!::testing::Test::HasFatalFailure())
                pressOnDesktop(kEscape, window);
            done = true;
        });
        pressMenuItem('s', 'x');
        EXPECT_TRUE(waitFor([&] { return done && QApplication::activeModalWidget() == nullptr; }))
            << "the Imaging window did not run";
    }

    // A model-10 document on the engine's line: the Imaging window's.
    void useXandrelDocument() {
        doc().modelIndex = 10;
        doc().OnNewDocument();
        doc().serialPortSettings = {0, 13, 1, 0, 0, 0};
    }

    QTemporaryDir scratch_;
    // What was given to other users there comes back before the folder goes.
    const fennick::test::Reclaim reclaimed_{QFile::encodeName(scratch_.path()).toStdString()};
    fs::path scratch_path_;
    fs::path mine_;  // the user's folder
    std::list<QTimer> boxWaits_;
};

// With "proj", another user's link to the user's folder, in a shared folder.
class SavesOnX : public DesktopSaves {
protected:
    void SetUp() override {
        DesktopSaves::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (const std::string why =
                fennick::test::plantFolderLink(scratch_path_ / "shared", mine_, link_);
            !why.empty())
            GTEST_SKIP() << why;
    }

    fs::path link_;  // the link to the user's folder in the shared folder
};

// File > Save As by keys onto a new file and onto a file that is there
// (Yes to the question, which names the file only): refused, the document
// still unsaved.
TEST_F(SavesOnX, SaveAsThroughAnotherUsersFolderLinkIsRefused) {
    ASSERT_TRUE(start());
    for (const char* name : {"planted.kbf", "precious.txt"}) {
        SCOPED_TRACE(name);
        QString question;
        QString outcome;
        chooseByKeys(link_ / name, question, outcome);
        pressMenuItem('f', 'a');
        ASSERT_TRUE(told(outcome)) << "no box after Save As";
        if (std::string(name) == "precious.txt")
            EXPECT_EQ(question, "precious.txt already exists.\nDo you want to replace it?");
        else
            EXPECT_TRUE(question.isEmpty()) << question.toStdString();
        EXPECT_EQ(outcome, refusal(link_ / name, link_));
        expectMineUntouched();
        EXPECT_TRUE(doc().GetPathName().empty());
        EXPECT_TRUE(shell_->recentFiles().files().isEmpty());
        if (HasFailure())
            return;
    }
}

// Setup > Xandrel Imaging by keys, Space on Capture Image, then Save Image:
// the picture is refused there.
TEST_F(SavesOnX, SaveImageThroughAnotherUsersFolderLinkIsRefused) {
    test::EngineOnCom1 on;
    on.engine.setValue("IMGFMT", "5");
    ASSERT_TRUE(start());
    useXandrelDocument();
    QString question;
    QString outcome;
    bool captured = false;
    inImagingWindow([&](CXandrel& window) {
        pressOnDesktop(kSpace, window);
        captured = waitFor([&] { return !window.shownImage().isNull() && !window.capturing(); });
        ASSERT_TRUE(captured);
        ASSERT_TRUE(tabOnDesktopTo(*child<QPushButton>(window, ctl::kImagingSave)))
            << "Tab never reaches Save Image";
        chooseByKeys(link_ / "shot.bmp", question, outcome);
        pressOnDesktop(kSpace, window);
        ASSERT_TRUE(toldIn(window, outcome)) << "no box after Save Image";
    });
    ASSERT_TRUE(told(outcome));
    EXPECT_TRUE(captured);
    EXPECT_TRUE(question.isEmpty()) << question.toStdString();
    EXPECT_EQ(outcome, refusal(link_ / "shot.bmp", link_));
    expectMineUntouched();
}

// Auto Save Image ticked by keys, and its path chosen by keys through the
// link (a file there, which choosing does not ask about): each capture is
// refused there. The
// path is kept in the profile, and after a restart the next capture is
// refused too.
TEST_F(SavesOnX, AutoSaveThroughAnotherUsersFolderLinkIsRefusedEveryTime) {
    test::EngineOnCom1 on;
    on.engine.setValue("IMGFMT", "5");
    const fs::path victim = link_ / "victim.bmp";
    ASSERT_TRUE(start());
    useXandrelDocument();
    QString question;
    QString chosen;  // a box after choosing the path: none is expected
    QString outcome;
    inImagingWindow([&](CXandrel& window) {
        auto* autoSave = child<QCheckBox>(window, ctl::kImagingAutoSave);
        auto* pathButton = child<QPushButton>(window, ctl::kImagingPathButton);
        ASSERT_TRUE(tabOnDesktopTo(*autoSave)) << "Tab never reaches Auto Save Image";
        pressOnDesktop(kSpace, window);
        ASSERT_TRUE(waitFor([&] { return autoSave->isChecked() && pathButton->isEnabled(); }));
        ASSERT_TRUE(tabOnDesktopTo(*pathButton)) << "Tab never reaches Image Path";
        chooseByKeys(victim, question, chosen);
        pressOnDesktop(kSpace, window);
        ASSERT_EQ(child<QLineEdit>(window, ctl::kImagingPath)->text().toStdString(),
                  victim.string())
            << "Image Path did not take the path";
        // The file dialog and its question close together: the keyboard
        // comes back to the window.
        ASSERT_TRUE(waitFor([&] { return window.isActiveWindow(); }))
            << "the window did not get the keyboard back";
        stopReadingBoxes();
        ASSERT_TRUE(tabOnDesktopTo(*child<QPushButton>(window, ctl::kImagingCapture)))
            << "Tab never comes back to Capture";
        readNextBox(outcome, kReturn);
        pressOnDesktop(kSpace, window);
        ASSERT_TRUE(toldIn(window, outcome)) << "no box after the capture";
    });
    ASSERT_TRUE(told(outcome));
    // Choosing the path writes nothing: no question whether to replace the
    // file.
    EXPECT_TRUE(question.isEmpty()) << question.toStdString();
    EXPECT_TRUE(chosen.isEmpty()) << chosen.toStdString();
    EXPECT_EQ(outcome, refusal(victim, link_));
    expectMineUntouched();
    if (HasFailure())
        return;

    stop();
    EXPECT_EQ(profileValue("Image Path/ImagePath").toString().toStdString(), victim.string());
    EXPECT_EQ(profileValue("Image Path/AutoSave").toInt(), 1);
    ASSERT_TRUE(start());
    useXandrelDocument();
    QString again;
    inImagingWindow([&](CXandrel& window) {
        readNextBox(again, kReturn);
        pressOnDesktop(kSpace, window);
        ASSERT_TRUE(toldIn(window, again)) << "no box after the capture";
    });
    ASSERT_TRUE(told(again));
    EXPECT_EQ(again, refusal(victim, link_));
    expectMineUntouched();
}

}  // namespace
}  // namespace brindle

namespace brindle {
namespace {

// A folder's names and the time it last changed, which a file made and
// removed there again changes too.
std::string stateOf(const fs::path& folder) {
    struct stat info {};
    ::stat(folder.c_str(), &info);
    std::string state =
        std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + ":";
    for (const std::string& name : fennick::test::namesIn(folder))
        state += " " + name;
    return state;
}

bool isPdf(const fs::path& file) {
    return contentsOf(file).starts_with("%PDF-");
}

// Answers each message box once, as it becomes the active window, by keys:
// Yes (Alt+Y) where it asks, Enter (OK) where it tells. `texts` holds them
// in order. (A box answered by its access key closes a moment later.)
class BoxAnswers {
public:
    BoxAnswers() {
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || box == answered_ || !box->isActiveWindow())
                return;
            answered_ = box;
            texts << box->text();
            pressOnDesktop(box->button(QMessageBox::Yes) != nullptr ? alt('y') : kReturn, *box);
        });
        timer_.start(10);
    }

    QStringList texts;

private:
    QTimer timer_;
    QPointer<QMessageBox> answered_;
};

enum class Flow { Print, Preview };
enum class Scene {
    NewFile,
    FileThere,
    OwnLinkToAMissingFile,
    AnotherUsersLink,
    AnotherUsersFolderLink
};

struct PrintCase {
    Flow flow;
    Scene scene;
};

std::string nameOf(const PrintCase& c) {
    static const char* const kScenes[] = {"NewFile", "FileThere", "OwnLinkToAMissingFile",
                                          "AnotherUsersLink", "AnotherUsersFolderLink"};
    return std::string(c.flow == Flow::Print ? "Print" : "Preview") +
           kScenes[static_cast<int>(c.scene)];
}

void PrintTo(const PrintCase& c, std::ostream* out) {
    *out << nameOf(c);
}

class PrintToFileOnX : public DesktopSaves, public ::testing::WithParamInterface<PrintCase> {
protected:
    // Opens the menus by their access keys, `keys` after Alt+`menu` (a
    // line feed for Enter), each once the menu it is for has opened.
    void pressMenuKeys(char menu, const std::string& keys) {
        ASSERT_TRUE(fennick::test::activateOnDesktop(frame()));
        ASSERT_TRUE(fennick::test::desktopKeys()->press(menu, {XK_Alt_L}));
        QWidget* last = nullptr;
        for (const char key : keys) {
            ASSERT_TRUE(waitFor([&] {
                auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                return open != nullptr && open != last;
            })) << "no menu opened for the key "
                << key;
            last = QApplication::activePopupWidget();
            ASSERT_TRUE(fennick::test::desktopKeys()->press(
                key == '\n' ? XK_Return : static_cast<unsigned long>(key)));
        }
    }

    // In the print dialog once it is the active window, by keys: "Print to
    // File (PDF)" chosen, Tab to Print and Space, with `file` in the output
    // file field, where the dialog shows the file of the last print. (Typed
    // by keys, the field's list of completions would open as the folder is
    // read and take the keyboard at any moment; Space runs Print as the key
    // comes up, so that the key is whole before a box opens over the
    // dialog.) A dialog that Print leaves open (a box answered meanwhile)
    // is then closed with Esc, and `stayedOpen` set.
    void printToFileByKeys(const fs::path& file, bool& ran, bool& stayedOpen) {
        QPrinter& printer = shell_->printer();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QFile::decodeName(file.c_str()));
        onNextModal<QPrintDialog>([file, &ran, &stayedOpen](QPrintDialog& dialog) {
            ran = true;
            ASSERT_TRUE(fennick::test::activateOnDesktop(dialog));
            auto* printers = dialog.findChild<QComboBox*>(QStringLiteral("printers"));
            auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
            ASSERT_TRUE(printers != nullptr && field != nullptr);
            ASSERT_TRUE(tabOnDesktopTo(*printers, 30)) << "Tab never reaches the printers";
            // The file printer is the last.
            for (int i = 0; i < printers->count() && !field->isEnabled(); ++i)
                pressOnDesktop(kDown, dialog);
            ASSERT_TRUE(field->isEnabled()) << "Print to File (PDF) is not offered";
            ASSERT_EQ(field->text().toStdString(), file.string());
            auto* buttons = dialog.findChild<QDialogButtonBox*>();
            ASSERT_NE(buttons, nullptr);
            QPushButton* print = buttons->button(QDialogButtonBox::Ok);
            ASSERT_TRUE(tabOnDesktopTo(*print, 30)) << "Tab never reaches Print";
            pressOnDesktop(kSpace, dialog);
            stayedOpen = dialog.isVisible();
            if (stayedOpen)
                pressOnDesktop(kEscape, dialog);
        });
    }

    // The scene's output file, made as the scene has it; a reason where it
    // cannot be (another user's link without root).
    std::string makeScene(Scene scene, fs::path& file) {
        switch (scene) {
            case Scene::NewFile:
                file = scratch_path_ / "out.pdf";
                return {};
            case Scene::FileThere:
                file = scratch_path_ / "out.pdf";
                std::ofstream(file) << "old";
                return {};
            case Scene::OwnLinkToAMissingFile:
                fs::create_directory(scratch_path_ / "links");
                file = scratch_path_ / "links/own.pdf";
                return fennick::test::plantLink(file, "../own-target.pdf", ::geteuid());
            case Scene::AnotherUsersLink: {
                fennick::test::PlantedLinks links;
                const std::string why = fennick::test::plantLinks(
                    scratch_path_ / "shared", mine_ / "planted.pdf", ".pdf", links);
                file = links.others;
                return why;
            }
            case Scene::AnotherUsersFolderLink: {
                fs::path link;
                const std::string why =
                    fennick::test::plantFolderLink(scratch_path_ / "shared", mine_, link);
                file = link / "out.pdf";
                return why;
            }
        }
        return "no such scene";
    }

    BoxAnswers boxes_;
};

// The print dialog's Print button by keys, from File > Print > All and
// from the Print button of File > Preview > All: a new file and the user's
// own link to a file not there yet take the printout without a word (the
// link stays); a file that is there is asked about by its name (Yes, and
// it takes the printout); another user's link, or folder link, in a shared
// folder is refused as Print is pressed, naming the file and the link, the
// dialog stays open for another name, and nothing is made, written or
// removed in the user's folder (its time stays). From the preview, the
// preview closes once the print dialog was accepted.
TEST_P(PrintToFileOnX, PrintButtonSavesOnlyThroughTheSaveRoad) {
    const PrintCase& c = GetParam();
    fs::path file;
    if (const std::string why = makeScene(c.scene, file); !why.empty())
        GTEST_SKIP() << why;
    const std::string mineBefore = stateOf(mine_);
    ASSERT_TRUE(start());
    new ViewPrinting(*shell_, *shell_->view());  // as the program makes it, the view's child

    bool ran = false;
    bool stayedOpen = false;
    bool previewRan = false;
    bool previewStayed = false;
    if (c.flow == Flow::Print) {
        printToFileByKeys(file, ran, stayedOpen);
        pressMenuKeys('f', "pl");
    } else {
        onNextModal<QPrintPreviewDialog>([&](QPrintPreviewDialog& preview) {
            previewRan = true;
            ASSERT_TRUE(fennick::test::activateOnDesktop(preview));
            QWidget* print = nullptr;
            auto* bar = preview.findChild<QToolBar*>();
            ASSERT_NE(bar, nullptr);
            for (QAction* action : bar->actions()) {
                if (action->text() == QStringLiteral("Print"))
                    print = bar->widgetForAction(action);
            }
            ASSERT_NE(print, nullptr);
            ASSERT_TRUE(tabOnDesktopTo(*print, 40)) << "Tab never reaches Print";
            printToFileByKeys(file, ran, stayedOpen);
            pressOnDesktop(kSpace, preview);
            previewStayed = preview.isVisible();
            if (previewStayed)
                pressOnDesktop(kEscape, preview);
        });
        pressMenuKeys('f', "v\n");
    }
    ASSERT_TRUE(waitFor([&] { return ran && QApplication::activeModalWidget() == nullptr; }))
        << "the print dialog did not run";

    const bool refused =
        c.scene == Scene::AnotherUsersLink || c.scene == Scene::AnotherUsersFolderLink;
    QStringList expected;
    if (c.scene == Scene::FileThere)
        expected << "out.pdf already exists.\nDo you want to replace it?";
    if (c.scene == Scene::AnotherUsersLink)
        expected << refusal(file, file, mine_ / "planted.pdf");
    if (c.scene == Scene::AnotherUsersFolderLink)
        expected << refusal(file, file.parent_path());
    EXPECT_EQ(boxes_.texts, expected);
    EXPECT_EQ(stayedOpen, refused);
    if (c.flow == Flow::Preview) {
        EXPECT_TRUE(previewRan);
        EXPECT_EQ(previewStayed, refused) << "the preview closes once a print was chosen";
    }
    EXPECT_EQ(stateOf(mine_), mineBefore) << "the user's folder changed";
    switch (c.scene) {
        case Scene::NewFile:
        case Scene::FileThere:
            EXPECT_TRUE(isPdf(file));
            break;
        case Scene::OwnLinkToAMissingFile:
            EXPECT_TRUE(fs::is_symlink(file)) << "the link was replaced";
            EXPECT_TRUE(isPdf(scratch_path_ / "own-target.pdf"));
            break;
        case Scene::AnotherUsersLink:
        case Scene::AnotherUsersFolderLink:
            break;
    }
}

std::vector<PrintCase> allPrintCases() {
    std::vector<PrintCase> cases;
    for (Flow flow : {Flow::Print, Flow::Preview}) {
        for (Scene scene : {Scene::NewFile, Scene::FileThere, Scene::OwnLinkToAMissingFile,
                            Scene::AnotherUsersLink, Scene::AnotherUsersFolderLink})
            cases.push_back({flow, scene});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, PrintToFileOnX, ::testing::ValuesIn(allPrintCases()),
                         [](const ::testing::TestParamInfo<PrintCase>& param) {
                             return nameOf(param.param);
                         });

}  // namespace
}  // namespace brindle
