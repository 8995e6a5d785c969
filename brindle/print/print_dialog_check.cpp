#include "print/print_dialog_check.h"

#include <QChildEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QPrintDialog>
#include <QPushButton>
#include <QTimer>
#include <QtGlobal>
#include <utility>

namespace brindle {

namespace {

// Properties that mark a print dialog: its check taken over, or found not
// to be as the takeover relies on (guardPrintDialogsOver()).
constexpr char kTakenOver[] = "fennickFileCheckTakenOver";
constexpr char kRefused[] = "fennickFileCheckRefused";

// Gives print dialogs that open over a window the file check, or closes
// them (guardPrintDialogsOver()).
class PrintDialogGuard final : public QObject {
    Q_OBJECT

public:
    PrintDialogGuard(QWidget& window, PrintFileCheck mayPrintTo, std::function<void()> refused)
        : QObject(&window), mayPrintTo_(std::move(mayPrintTo)), refused_(std::move(refused)) {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ChildPolished) {
            // A child widget is polished as it first shows, once made whole.
            QObject* child = static_cast<QChildEvent*>(event)->child();
            auto* dialog =
                child->inherits("QPrintDialog") ? static_cast<QPrintDialog*>(child) : nullptr;
            if (dialog != nullptr && !fileCheckTakenOver(*dialog) &&
                !dialog->property(kRefused).toBool() &&
                dialog->testOption(QAbstractPrintDialog::PrintToFile) &&
                !takeOverFileCheck(*dialog, mayPrintTo_)) {
                dialog->setProperty(kRefused, true);
                dialog->installEventFilter(this);
            }
        } else if (event->type() == QEvent::Show) {
            auto* dialog = qobject_cast<QPrintDialog*>(watched);
            if (dialog != nullptr && dialog->property(kRefused).toBool()) {
                // Closed as soon as its event loop runs, before any input.
                QTimer::singleShot(0, dialog, [dialog, refused = refused_] {
                    dialog->reject();
                    refused();
                });
            }
        }
        return false;
    }

private:
    PrintFileCheck mayPrintTo_;
    std::function<void()> refused_;
};

}  // namespace

QString printDialogOutputPath(const QString& typed) {
    return QDir::isRelativePath(typed) ? QDir::homePath() + QDir::separator() + typed : typed;
}

bool takeOverFileCheck(QPrintDialog& dialog, PrintFileCheck mayPrintTo) {
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
    auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
    if (buttons == nullptr || buttons->button(QDialogButtonBox::Ok) == nullptr || file == nullptr ||
        dialog.metaObject()->indexOfSlot("_q_checkFields()") < 0)
        return false;
    // Qt's check is taken off the button; where it was not on it as
    // expected, nothing was changed.
    if (!QObject::disconnect(buttons, SIGNAL(accepted()), &dialog, SLOT(_q_checkFields())))
        return false;
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog,
                     [&dialog, file, check = std::move(mayPrintTo)] {
                         if (file->isEnabled()) {
                             if (check(printDialogOutputPath(file->text())))
                                 dialog.accept();
                             return;
                         }
                         // A printer: Qt's own check, which tests no file. A
                         // dialog that cannot run it is accepted as it would
                         // be: what it then prints to a file is saved as
                         // every file is, and checked there.
                         if (!QMetaObject::invokeMethod(&dialog, "_q_checkFields"))
                             dialog.accept();
                     });
    dialog.setProperty(kTakenOver, true);
    return true;
}

bool fileCheckTakenOver(const QPrintDialog& dialog) {
    return dialog.property(kTakenOver).toBool();
}

void guardPrintDialogsOver(QWidget& window, PrintFileCheck mayPrintTo,
                           std::function<void()> refused) {
    new PrintDialogGuard(window, std::move(mayPrintTo), std::move(refused));
}

std::string printToFileRefusedText(const std::string& followingText) {
    return std::string("Printing to a file is not available: the print dialog of Qt ") +
           qVersion() +
           " is not built as this program expects, and its own check would open the file "
           "through any link on its path. " +
           followingText;
}

}  // namespace brindle

#include "print_dialog_check.moc"
