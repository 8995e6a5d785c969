#pragma once
// Presses Print in the program's print dialog as a user does, from inside
// the dialog's event loop (the offscreen tests; the desktop tests press real
// keys). The press goes through the dialog's Print button, so that what the
// button checks before the dialog closes runs as it does for a user.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <optional>

namespace brindle::testing {

struct PrintPress {
    bool seen = false;        // a print dialog opened
    bool stayedOpen = false;  // Print left it open (its file refused, or No)
};

// Each time `timer` is started: once the print dialog is the modal window,
// types `file` (where given) as its output file, "Print to File (PDF)"
// being chosen, and presses its Print button; a dialog the press leaves
// open is then cancelled. Unless the program shows its boxes itself
// (`boxesShown`), a message box that opens meanwhile is none of the
// program's (they go through the recorded seam): Qt's own check at work.
// It fails the test and is closed, so that the test goes on.
inline void pressPrintWhenOpen(QTimer& timer, PrintPress& press,
                               std::optional<QString> file = std::nullopt,
                               bool boxesShown = false) {
    QObject::connect(&timer, &QTimer::timeout, &timer, [&timer, &press, file, boxesShown] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        timer.stop();
        press.seen = true;
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        if (buttons == nullptr || (file && (field == nullptr || !field->isEnabled()))) {
            ADD_FAILURE() << "the print dialog offers no output file";
            dialog->reject();
            return;
        }
        if (file)
            field->setText(*file);
        QTimer strayBoxes;
        QObject::connect(&strayBoxes, &QTimer::timeout, &strayBoxes, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ADD_FAILURE() << "a box of Qt's own: " << box->text().toStdString();
                box->reject();
            }
        });
        if (!boxesShown)
            strayBoxes.start(5);
        buttons->button(QDialogButtonBox::Ok)->click();
        press.stayedOpen = dialog->isVisible();
        if (press.stayedOpen)
            dialog->reject();
    });
    timer.start(5);
}

}  // namespace brindle::testing
