/*
 * Builds the Options dialog over the shared Options and keeps a copy of each value as it was on
 * opening. OK checks the reconnection delay first and, only if it passes, writes every control's
 * value into the options. Cancel writes the kept copies back instead. The end-character row is
 * built and filled but always hidden, so its combo only carries the opening value through to OK.
 */
#include "options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

namespace pelloran {

// The atomics are read here, before any widget exists, so reject() always has the opening values
// to restore.
OptionsDialog::OptionsDialog(Options& options, bool endCharacterEditable, QWidget* parent)
    : QDialog(parent),
      options_(options),
      savedPrefix_(options.portPrefix),
      savedSendEnter_(options.sendEnter),
      savedDelay_(options.reconnectDelayMs),
      savedEndCharacter_(options.endCharacter),
      savedEncoding_(options.encoding) {
    setWindowTitle(QStringLiteral("Options"));
    // A public member, so the default warning box can be replaced before accept() runs.
    refuse = [](QWidget* w, const QString& text) {
        QMessageBox::warning(w, QStringLiteral("Pelloran"), text);
    };

    auto* group = new QGroupBox(QStringLiteral("Options"), this);
    auto* form = new QFormLayout(group);
    prefix_ = new QCheckBox(QStringLiteral("ComInfo display"), group);
    prefix_->setObjectName(QStringLiteral("comInfoDisplay"));
    prefix_->setChecked(savedPrefix_);
    form->addRow(prefix_);

    delay_ = new QLineEdit(QString::number(savedDelay_), group);
    delay_->setObjectName(QStringLiteral("reconnectionDelay"));
    form->addRow(QStringLiteral("Reconnection Delay(ms):"), delay_);

    encoding_ = new QComboBox(group);
    encoding_->setObjectName(QStringLiteral("encoding"));
    for (const auto& info : kEncodings) {
        encoding_->addItem(QString::fromLatin1(info.name.data(), qsizetype(info.name.size())));
    }
    // The stored encoding is used as the combo index directly, since kEncodings lists the items in
    // Encoding's value order.
    encoding_->setCurrentIndex(savedEncoding_);
    form->addRow(QStringLiteral("Encoding:"), encoding_);

    sendEnter_ = new QCheckBox(QStringLiteral("Send Enter Key"), group);
    sendEnter_->setObjectName(QStringLiteral("sendEnterKey"));
    sendEnter_->setChecked(savedSendEnter_);
    form->addRow(sendEnter_);

    // The end character stays as it is: its combo and label are hidden.
    endCharacterLabel_ = new QLabel(QStringLiteral("End Char:"), group);
    endCharacter_ = new QComboBox(group);
    endCharacter_->setObjectName(QStringLiteral("endChar"));
    for (const auto item : kEndCharacterItems) {
        endCharacter_->addItem(QString::fromLatin1(item.data(), qsizetype(item.size())));
    }
    // End-character values 1-31 map to items 0-30, so the default 13 selects item 12, "CR [0D]".
    endCharacter_->setCurrentIndex(savedEndCharacter_ - 1);
    // The combo is disabled when the end character is not editable, but it is hidden either way.
    endCharacter_->setEnabled(endCharacterEditable);
    form->addRow(endCharacterLabel_, endCharacter_);
    endCharacterLabel_->hide();
    endCharacter_->hide();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &OptionsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &OptionsDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
}

void OptionsDialog::accept() {
    bool ok = false;
    // The text is trimmed before parsing, so " 750 " gives 750 and is accepted, while "250" or
    // "abc" is refused with the bounds 500 and 5000.
    const int delay = delay_->text().trimmed().toInt(&ok);
    if (!ok || delay < kMinReconnectDelayMs || delay > kMaxReconnectDelayMs) {
        refuse(this, QStringLiteral("Please enter an integer between %1 and %2.")
                         .arg(kMinReconnectDelayMs)
                         .arg(kMaxReconnectDelayMs));
        delay_->setFocus();
        delay_->selectAll();
        // Returning without QDialog::accept keeps the dialog open and leaves every option
        // unchanged.
        return;
    }
    options_.portPrefix = prefix_->isChecked();
    options_.reconnectDelayMs = delay;
    // The hidden combo's index plus one writes back the value it was set to on opening.
    options_.endCharacter = endCharacter_->currentIndex() + 1;
    options_.encoding = encoding_->currentIndex();
    options_.sendEnter = sendEnter_->isChecked();
    QDialog::accept();
}

void OptionsDialog::reject() {
    // Cancel writes the opening copies back, replacing any values written to the options since the
    // dialog opened.
    options_.portPrefix = savedPrefix_;
    options_.sendEnter = savedSendEnter_;
    options_.reconnectDelayMs = savedDelay_;
    options_.endCharacter = savedEndCharacter_;
    options_.encoding = savedEncoding_;
    QDialog::reject();
}

}  // namespace pelloran
