#pragma once
// CXandrel_DATAFORMAT, the "Data Format" page (dialog 278) of the Xandrel
// scanner-setup sheet: the output sequence text and mode, the Prefix On and
// Suffix On switches, the formatter state, and the buttons that open the
// prefix/suffix and data-format editors. The controls of each part are
// enabled by its setup group flag.
//
// A sheet hosts the page through four calls: OnSetActive each time the page
// becomes the current tab, validate before a tab change or OK, OnOK when the
// sheet closes with OK, OnCancel when it is cancelled. The two editors write
// into the document on their own OK, which Cancel of the sheet does not undo;
// documentWrittenThrough tells the host so that it can mark the document
// modified.

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/document_data.h"
#include "app/interaction.h"

class QAbstractButton;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace brindle::xandrel {

class CDATAFORMAT;
class CPrefixSuffix;

class CXandrel_DATAFORMAT : public QWidget {
    Q_OBJECT

public:
    // Run an editor; by default modally. The editor decides what it writes.
    using PrefixSuffixRunner = std::function<void(CPrefixSuffix&)>;
    using DataFormatRunner = std::function<void(CDATAFORMAT&)>;

    // Copies the page's values out of the document, which must outlive the
    // page. ui shows the messages; the page's own when null.
    explicit CXandrel_DATAFORMAT(DocumentData& document, QWidget* parent = nullptr,
                                 Interaction* ui = nullptr);
    ~CXandrel_DATAFORMAT() override;

    void setEditorRunners(PrefixSuffixRunner prefixSuffix, DataFormatRunner dataFormat);

    void OnSetActive();
    // False (with the message shown and the focus on the field) while the
    // sequence text is longer than 119 characters.
    bool validate();
    void OnOK();
    void OnCancel();

    void OnPrefixSuffixEditor();
    void OnDataFormatEditor();

signals:
    void documentWrittenThrough();

private:
    void enableByGroups();

    DocumentData& document_;
    const std::string sequenceBackup_;
    std::unique_ptr<Interaction> ownUi_;
    Interaction* ui_;
    PrefixSuffixRunner runPrefixSuffix_;
    DataFormatRunner runDataFormat_;

    // The values as loaded, kept where a control cannot show them.
    std::int32_t loadedPrefixOn_;
    std::int32_t loadedSuffixOn_;
    std::int32_t loadedFormatterState_;

    QLineEdit* sequence_;
    std::array<QRadioButton*, 3> sequenceMode_{};
    QCheckBox* prefixOn_;
    QCheckBox* suffixOn_;
    std::array<QRadioButton*, 3> formatter_{};
    QPushButton* prefixSuffixEditor_;
    QPushButton* dataFormatEditor_;
};

inline constexpr std::string_view kSequenceTooLong = "Enter no more than 119 characters.";

}  // namespace brindle::xandrel
