// Saves onto a path that passes through a link another user planted in a
// shared folder (as /tmp: everyone may write it, it has the sticky bit and a
// third user owns it), named "proj" and leading to a folder of the user's:
// File > Save As (with Yes to the question whether to replace the file),
// Save Image and auto-save of the Imaging window, the path of auto-save
// chosen by keys and kept in the profile. Each is refused with a box naming
// the link and where it leads, and nothing is written into that folder,
// whatever the system's protection of links (fs.protected_symlinks) says.
// Real key presses on a private desktop (Xvfb with openbox); the Imaging
// window talks to the engine simulator on a pseudo-terminal. Making another
// user's link needs root: without it the tests skip and say so.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include <X11/keysym.h>

#include "control_by_id.h"
#include "desktop_session.h"
#include "models/imaging_dialog.h"
#include "planted_link.h"
#include "res/ids.h"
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

class SavesOnX : public testing::ShellFixture {
protected:
    void SetUp() override {
        if (fennick::test::desktopKeys() == nullptr)
            GTEST_SKIP() << fennick::test::noDesktopReason();
        ShellFixture::SetUp();
        realBoxes_ = true;  // the program shows its boxes, answered by keys
        ASSERT_TRUE(scratch_.isValid());
        const fs::path scratch = QFile::encodeName(scratch_.path()).toStdString();
        mine_ = scratch / "mine";
        fs::create_directory(mine_);
        std::ofstream(mine_ / "precious.txt") << "precious";
        std::ofstream(mine_ / "victim.bmp") << "victim";
        if (const std::string why =
                fennick::test::plantFolderLink(scratch / "shared", mine_, link_);
            !why.empty())
            GTEST_SKIP() << why;
    }

    // What the user's folder holds is what it held before the test.
    void expectMineUntouched() const {
        EXPECT_EQ(fennick::test::namesIn(mine_),
                  (std::vector<std::string>{"precious.txt", "victim.bmp"}));
        EXPECT_TRUE(contentsOf(mine_ / "precious.txt") == "precious") << "precious.txt replaced";
        EXPECT_TRUE(contentsOf(mine_ / "victim.bmp") == "victim") << "victim.bmp replaced";
    }

    // The refusal's text after `before` (the road's own words, if any).
    QString refusal(const std::string& before) const {
        return QString::fromStdString(before + "The link \"" + link_.string() + "\" points to \"" +
                                      mine_.string() +
                                      "\", but another user owns it in a folder that others can "
                                      "write: nothing was saved through it");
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
    fs::path mine_;  // the user's folder
    fs::path link_;  // the link to it in the shared folder
    std::list<QTimer> boxWaits_;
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
        EXPECT_EQ(outcome,
                  refusal("Unable to save the file \"" + (link_ / name).string() + "\": "));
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
    EXPECT_EQ(outcome, refusal(""));
    expectMineUntouched();
}

// Auto Save Image ticked by keys, and its path chosen by keys through the
// link (Yes to replacing the file): each capture is refused there. The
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
    EXPECT_EQ(question, "victim.bmp already exists.\nDo you want to replace it?");
    EXPECT_TRUE(chosen.isEmpty()) << chosen.toStdString();
    EXPECT_EQ(outcome, refusal(""));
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
    EXPECT_EQ(again, refusal(""));
    expectMineUntouched();
}

}  // namespace
}  // namespace brindle
