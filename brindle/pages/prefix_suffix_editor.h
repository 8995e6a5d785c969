#pragma once
// CPrefixSuffix, "Prefix/Suffix" (dialog 289): the editor of the Xandrel
// prefix and suffix strings. One row per symbology with its prefix and
// suffix in escape form; Add sets the chosen column of a symbology's row,
// Delete and Delete All remove rows, a double click edits a Prefix or Suffix
// cell in place, "Insert" puts a code identifier, AIM identifier or control
// character where the user last edited. OK writes both strings, Cancel
// leaves both fields as they were.

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "app/interaction.h"
#include "pages/data_format_widgets.h"
#include "pages/prefix_suffix_strings.h"

class QComboBox;
class QLineEdit;
class QRadioButton;

namespace brindle::xandrel {

class CPrefixSuffix : public QDialog {
    Q_OBJECT

public:
    // The fields must outlive the dialog. ui shows the messages; the
    // dialog's own when null.
    CPrefixSuffix(std::string& prefixField, std::string& suffixField, QWidget* parent = nullptr,
                  Interaction* ui = nullptr);
    ~CPrefixSuffix() override;

    const std::vector<PrefixSuffixRow>& rows() const { return rows_; }

    void OnPrefixSuffixAdd();
    void OnPrefixSuffixDelete();
    void OnPrefixSuffixDeleteAll();
    void OnPrefixSuffixInsert();

public slots:
    void accept() override;  // OnPrefixSuffixOK
    void reject() override;  // OnCancel

private:
    void showRows();

    std::string& prefixField_;
    std::string& suffixField_;
    const std::string prefixBackup_;
    const std::string suffixBackup_;
    std::vector<PrefixSuffixRow> rows_;
    std::unique_ptr<Interaction> ownUi_;
    Interaction* ui_;
    EditPlace lastPlace_ = EditPlace::None;

    ReportList* list_;
    QRadioButton* prefix_;
    QComboBox* symbol_;
    QLineEdit* data_;
    RememberedCaret* dataCaret_;
    QComboBox* controls_;
};

inline constexpr std::string_view kDamagedPrefixSuffix =
    "The stored prefix or suffix string is damaged. Only the entries before the damage are "
    "listed; OK replaces the stored strings with them, Cancel keeps them.";
// "%1": the number of characters the string needs.
inline constexpr std::string_view kPrefixTooLong =
    "The prefix string would need %1 characters, but at most 511 fit. Please remove or shorten "
    "some prefixes.";
inline constexpr std::string_view kSuffixTooLong =
    "The suffix string would need %1 characters, but at most 511 fit. Please remove or shorten "
    "some suffixes.";

}  // namespace brindle::xandrel
