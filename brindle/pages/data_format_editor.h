#pragma once
// CDATAFORMAT, "Data Format" (dialog 291): the editor of the Xandrel
// data-format string. The entries are listed as rows; Add, Delete and
// Delete All change the list, a double click edits a Command cell in place,
// "Insert Command" runs the command dialog and inserts its token where the
// user last edited (the Command field or the open cell). OK writes the
// string into the field, Cancel leaves the field as it was.

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/interaction.h"
#include "pages/data_format_string.h"
#include "pages/data_format_widgets.h"

class QComboBox;
class QLineEdit;

namespace brindle::xandrel {

class CDATAFORMAT : public QDialog {
    Q_OBJECT

public:
    // Runs the command dialog for a command index; the token, empty when
    // cancelled. By default the dialog runs modally.
    using CommandRunner = std::function<std::string(int command)>;

    // field: the document's data-format string; it must outlive the dialog.
    // ui shows the messages; the dialog's own when null.
    explicit CDATAFORMAT(std::string& field, QWidget* parent = nullptr, Interaction* ui = nullptr);
    ~CDATAFORMAT() override;

    void setCommandRunner(CommandRunner runner) { runCommand_ = std::move(runner); }

    const std::vector<DataFormatEntry>& entries() const { return entries_; }

    void OnDataFormatAdd();
    void OnDataFormatDelete();
    void OnDataFormatDeleteAll();
    void OnInsertCommand();

public slots:
    void accept() override;  // BuildDataFormatString
    void reject() override;  // OnCancel

private:
    std::optional<DataFormatEntry> entryFromFields();
    void showEntries();

    std::string& field_;
    const std::string backup_;
    std::vector<DataFormatEntry> entries_;
    std::unique_ptr<Interaction> ownUi_;
    Interaction* ui_;
    CommandRunner runCommand_;
    EditPlace lastPlace_ = EditPlace::None;

    ReportList* list_;
    QComboBox* format_;
    QComboBox* terminal_;
    QComboBox* symbol_;
    QLineEdit* length_;
    QLineEdit* command_;
    RememberedCaret* commandCaret_;
    QComboBox* commands_;
};

// Texts of the editors' messages.
inline constexpr std::string_view kCommandError =
    "Data Format Command Error,Please Check your Command string.";
inline constexpr std::string_view kUnknownFormat = "Please choose a data format from the list.";
inline constexpr std::string_view kUnknownTerminal = "Please choose a terminal type from the list.";
inline constexpr std::string_view kUnknownSymbol = "Please choose a symbology from the list.";
inline constexpr std::string_view kDamagedDataFormat =
    "The stored data format string is damaged. Only the entries before the damage are listed; "
    "OK replaces the stored string with them, Cancel keeps it.";
// "%1": the number of characters the string needs.
inline constexpr std::string_view kDataFormatTooLong =
    "The data format string would need %1 characters, but at most 511 fit. Please remove or "
    "shorten some entries.";

}  // namespace brindle::xandrel
