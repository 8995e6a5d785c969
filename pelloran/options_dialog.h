#pragma once
// The Options dialog: port-name prefix, reconnection delay, encoding, Send
// Enter and the (hidden) end character. OK puts the values into the options
// at once, running readers included; Cancel leaves them as they were.

#include <QDialog>
#include <functional>

#include "options.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace pelloran {

class OptionsDialog : public QDialog {
    Q_OBJECT

public:
    // The end character can be changed only while no port is open.
    OptionsDialog(Options& options, bool endCharacterEditable, QWidget* parent = nullptr);

    void accept() override;
    void reject() override;

    // Shows a refusal of the entered values (a message box by default).
    std::function<void(QWidget*, const QString&)> refuse;

private:
    Options& options_;
    // The values as they were when the dialog opened.
    bool savedPrefix_;
    bool savedSendEnter_;
    int savedDelay_;
    int savedEndCharacter_;
    int savedEncoding_;

    QCheckBox* prefix_ = nullptr;
    QCheckBox* sendEnter_ = nullptr;
    QLineEdit* delay_ = nullptr;
    QComboBox* encoding_ = nullptr;
    QLabel* endCharacterLabel_ = nullptr;
    QComboBox* endCharacter_ = nullptr;
};

}  // namespace pelloran
