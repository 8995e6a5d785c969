// The message boxes of the Qt interaction: their titles and the answers they
// return.
#include "app/qt_interaction.h"

#include <QAbstractButton>
#include <QApplication>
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
    QTimer::singleShot(0, [&] {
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

}  // namespace
}  // namespace brindle
