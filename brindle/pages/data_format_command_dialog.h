#pragma once
// CXandrel_E9CMD, "Data Format Command" (dialog 297): asks for the operands
// of one data-format command and hands back its token text
// (data_format_command.h holds the rules; this is their face).

#include <QDialog>
#include <memory>
#include <string>

#include "app/interaction.h"
#include "pages/data_format_command.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace brindle::xandrel {

class RememberedCaret;

class CXandrel_E9CMD : public QDialog {
    Q_OBJECT

public:
    // command: the index 0-19 of the editor's command list (any other value
    // shows every field and hands back nothing). ui shows the messages; the
    // dialog's own when null.
    CXandrel_E9CMD(int command, QWidget* parent = nullptr, Interaction* ui = nullptr);
    ~CXandrel_E9CMD() override;

    // The token after OK; empty after Cancel.
    const std::string& result() const { return result_; }

    void OnInsertControlChar();

public slots:
    void accept() override;  // OnOK
    void reject() override;  // OnCancel

private:
    QLineEdit* field(CommandField which) const;

    int command_;
    std::unique_ptr<Interaction> ownUi_;
    Interaction* ui_;
    std::string result_;
    CommandField target_;
    QPlainTextEdit* help_;
    QLineEdit* number_;
    QLineEdit* first_;
    QLineEdit* second_;
    RememberedCaret* firstCaret_;
    RememberedCaret* secondCaret_;
    QComboBox* controls_;
};

}  // namespace brindle::xandrel
