// The message boxes of the Qt interaction: their titles and the answers they
// return.
#include "app/qt_interaction.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "res/ids.h"
#include "res/strings.h"

namespace brindle {
namespace {

struct Shown {
    std::string title;
    std::string text;
};

// Runs `call` while a timer answers the message box it opens with `button`
// and records what the box showed.
Shown answerBox(const std::function<void()>& call, QMessageBox::StandardButton button) {
    Shown shown;
    // Holds the answer to this call: if `call` opens no box, the answer is
    // dropped rather than run later, after `shown` has gone.
    QObject scope;
    QTimer::singleShot(0, &scope, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shown = {box->windowTitle().toStdString(), box->text().toStdString()};
        box->button(button)->click();
    });
    call();
    return shown;
}

TEST(QtInteraction, MessageBoxesCarryTheirCaptionOrElseTheProgramsName) {
    const std::string program = fromBytes(res::loadStringBytes(res::str::kAppTitle)).toStdString();
    ASSERT_FALSE(program.empty());
    QtInteraction ui(nullptr);
    struct Row {
        std::string caption;
        std::string title;
    };
    for (const Row& row : {Row{"", program}, Row{"Data Export", "Data Export"}}) {
        SCOPED_TRACE(row.caption);
        Shown shown =
            answerBox([&] { ui.message("Device not ready.", row.caption, MessageIcon::Error); },
                      QMessageBox::Ok);
        EXPECT_EQ(shown.title, row.title);
        EXPECT_EQ(shown.text, "Device not ready.");

        shown = answerBox(
            [&] { ui.fileMessage("Cannot open %1.", "a.cfg", row.caption, MessageIcon::Error); },
            QMessageBox::Ok);
        EXPECT_EQ(shown.title, row.title);
        EXPECT_EQ(shown.text, "Cannot open a.cfg.");

        bool yes = false;
        shown = answerBox([&] { yes = ui.askYesNo("Go on?", row.caption, MessageIcon::Question); },
                          QMessageBox::No);
        EXPECT_EQ(shown.title, row.title);
        EXPECT_FALSE(yes);

        Answer answer = Answer::Yes;
        shown = answerBox(
            [&] { answer = ui.askYesNoCancel("Save?", row.caption, MessageIcon::Question); },
            QMessageBox::Cancel);
        EXPECT_EQ(shown.title, row.title);
        EXPECT_EQ(answer, Answer::Cancel);
    }
}

// A box opens over the window the user works in: the modal dialog on top
// when one is open, else the seam's own window, and over nothing while
// that window is hidden (a box at start-up, before the main window shows).
TEST(QtInteraction, BoxesOpenOverTheDialogOnTopElseOverTheirWindowWhenShown) {
    struct Row {
        const char* what;
        bool mainShown;
        bool dialogOpen;
        const char* over;  // the title of the box's window, "" for none
    };
    const Row rows[] = {
        {"no dialog", true, false, "Main"},
        {"a dialog open", true, true, "Dialog"},
        {"main window hidden", false, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QWidget main;
        main.setWindowTitle("Main");
        if (row.mainShown)
            main.show();
        QtInteraction ui(&main);
        QDialog dialog(&main);
        dialog.setWindowTitle("Dialog");
        std::string over = "?";
        const auto report = [&] {
            QTimer::singleShot(0, &main, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                ASSERT_NE(box, nullptr);
                QWidget* parent = box->parentWidget();
                over = parent ? parent->windowTitle().toStdString() : "";
                box->close();
            });
            ui.message("Device not ready.", "", MessageIcon::Error);
        };
        if (row.dialogOpen) {
            QTimer::singleShot(0, &dialog, [&] {
                report();
                dialog.close();
            });
            dialog.exec();
        } else {
            report();
        }
        EXPECT_EQ(over, row.over);
    }
}

}  // namespace
}  // namespace brindle
