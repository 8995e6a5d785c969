/*
 * Builds the Data Format page from the document's imager option words, its sequence string and its
 * group flags, and writes edited values back only in OnOK. The constructor copies each value into
 * a control and keeps the loaded switch and formatter words, so OnOK can write back a value that
 * no control can show. enableByGroups decides which parts can be edited; it runs at construction
 * and again on each OnSetActive. The two editor buttons open dialogs through replaceable runner
 * functions. The dialogs edit the document strings in place, and the page emits
 * documentWrittenThrough only when a string differs afterwards.
 */
#include "pages/data_format_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/imager_options.h"
#include "app/qt_interaction.h"
#include "field_names.h"
#include "pages/data_format_editor.h"
#include "pages/data_format_string.h"
#include "pages/data_format_widgets.h"
#include "pages/prefix_suffix_editor.h"
#include "res/data_format_ids.h"
#include "res/id_name.h"
#include "res/ids.h"
#include "res/strings.h"

namespace brindle::xandrel {

namespace ids = res::ctl::dataFormatPage;
namespace opt = imager_option;

namespace {

// Reference to one imager option word, indexed by the enum's numeric value, so assigning through
// it writes straight into the document.
std::int32_t& word(DocumentData& d, opt::Word w) {
    return d.imagerOptions[static_cast<std::size_t>(w)];
}

// The sequence mode is kept in the region item table, not in imagerOptions.
std::int32_t& sequenceMode(DocumentData& d) {
    return d.imagerRegion.allItems[opt::kSequenceModeWord];
}

// Three radio buttons in a box, one exclusive group.
std::array<QRadioButton*, 3> radioGroup(QGroupBox* box, std::array<const char*, 3> texts,
                                        int firstId) {
    std::array<QRadioButton*, 3> radios{};
    // The group is a child of the box, so Qt deletes it with the box. Each button's id in the
    // group equals its array index, which checkedIndex and the stored mode and state values rely
    // on.
    auto* group = new QButtonGroup(box);
    auto* layout = new QVBoxLayout(box);
    for (std::size_t i = 0; i < radios.size(); ++i) {
        radios[i] = new QRadioButton(QString::fromUtf8(texts[i]), box);
        // Object names take consecutive resource ids starting at firstId, so the three ids of each
        // group must be consecutive.
        radios[i]->setObjectName(res::idName(firstId + static_cast<int>(i)));
        group->addButton(radios[i], static_cast<int>(i));
        layout->addWidget(radios[i]);
    }
    return radios;
}

// The index of the checked radio button; -1 when none is.
int checkedIndex(const std::array<QRadioButton*, 3>& radios) {
    for (std::size_t i = 0; i < radios.size(); ++i) {
        if (radios[i]->isChecked())
            return static_cast<int>(i);
    }
    return -1;
}

// A check box shows any non-zero value as ticked; the value is written back
// as it was unless the user changed the tick.
std::int32_t checkValue(const QCheckBox* box, std::int32_t loaded) {
    // Example: loaded 2 and still ticked writes 2 back; loaded 2 and unticked writes 0; loaded 0
    // and ticked writes 1.
    return box->isChecked() == (loaded != 0) ? loaded : (box->isChecked() ? 1 : 0);
}

}  // namespace

CXandrel_DATAFORMAT::CXandrel_DATAFORMAT(DocumentData& document, QWidget* parent, Interaction* ui)
    : QWidget(parent),
      document_(document),
      sequenceBackup_(document.outputSequenceString),
      loadedPrefixOn_(word(document, opt::kPrefixEnabled)),
      loadedSuffixOn_(word(document, opt::kSuffixEnabled)),
      loadedFormatterState_(word(document, opt::kDataFormatterState)) {
    // With no outside interaction the page makes and owns one; ui_ points at whichever is used.
    if (ui == nullptr)
        ownUi_ = std::make_unique<QtInteraction>(this);
    ui_ = ui != nullptr ? ui : ownUi_.get();
    // The default runners show each editor modally; setEditorRunners can replace them.
    runPrefixSuffix_ = [](CPrefixSuffix& dialog) { dialog.exec(); };
    runDataFormat_ = [](CDATAFORMAT& dialog) { dialog.exec(); };
    setObjectName(res::idName(res::dlg::kDataFormatPage));
    setWindowTitle(QStringLiteral("Data Format"));

    // Output Sequence.
    auto* sequenceBox = new QGroupBox(QStringLiteral("Output Sequence"), this);
    sequence_ = new QLineEdit(sequenceBox);
    sequence_->setObjectName(res::idName(ids::kSequence));
    // sequenceTextOf gives "FFFF" for an empty field, so a sequence never stored shows as "FFFF".
    const std::string sequenceText = sequenceTextOf(document_.outputSequenceString);
    // A longer text brought in by a file or an import is shown whole; OK
    // then asks for it to be shortened.
    sequence_->setMaxLength(static_cast<int>(std::max(kSequenceTextMax, sequenceText.size())));
    sequence_->setText(fromBytes(sequenceText));
    auto* modeBox = new QGroupBox(QStringLiteral("Sequence Mode"), sequenceBox);
    sequenceMode_ =
        radioGroup(modeBox, {"Disabled", "Enabled", "Enabled/Required"}, ids::kSequenceDisabled);
    const std::int32_t mode = sequenceMode(document_);
    // Any stored mode other than 0 or 1, such as 5 or -1, checks the third button, so OnOK then
    // writes 2 for it.
    sequenceMode_[mode == 0 ? 0 : mode == 1 ? 1 : 2]->setChecked(true);
    auto* sequenceLayout = new QVBoxLayout(sequenceBox);
    auto* sequenceRow = new QHBoxLayout;
    auto* sequenceLabel = new QLabel(QStringLiteral("Sequence"), sequenceBox);
    fennick::labelField(sequenceLabel, sequence_);
    sequenceRow->addWidget(sequenceLabel);
    sequenceRow->addWidget(sequence_, 1);
    sequenceLayout->addLayout(sequenceRow);
    sequenceLayout->addWidget(modeBox);

    // Prefix/Suffix.
    auto* affixBox = new QGroupBox(QStringLiteral("Prefix/Suffix"), this);
    auto* enableBox = new QGroupBox(QStringLiteral("Data Enable"), affixBox);
    prefixOn_ = new QCheckBox(QStringLiteral("Prefix On"), enableBox);
    prefixOn_->setObjectName(res::idName(ids::kPrefixOn));
    prefixOn_->setChecked(loadedPrefixOn_ != 0);
    suffixOn_ = new QCheckBox(QStringLiteral("Suffix On"), enableBox);
    suffixOn_->setObjectName(res::idName(ids::kSuffixOn));
    suffixOn_->setChecked(loadedSuffixOn_ != 0);
    auto* enableLayout = new QVBoxLayout(enableBox);
    enableLayout->addWidget(prefixOn_);
    enableLayout->addWidget(suffixOn_);
    prefixSuffixEditor_ = new QPushButton(QStringLiteral("Prefix/Suffix Editor"), affixBox);
    prefixSuffixEditor_->setObjectName(res::idName(ids::kPrefixSuffixEditor));
    connect(prefixSuffixEditor_, &QPushButton::clicked, this,
            &CXandrel_DATAFORMAT::OnPrefixSuffixEditor);
    auto* affixLayout = new QVBoxLayout(affixBox);
    affixLayout->addWidget(enableBox);
    // The buttons keep their natural width, where the reader ends the box.
    affixLayout->addWidget(prefixSuffixEditor_, 0, Qt::AlignRight);

    // Data Format.
    auto* formatBox = new QGroupBox(QStringLiteral("Data Format"), this);
    auto* stateBox = new QGroupBox(QStringLiteral("Formatter State"), formatBox);
    formatter_ = radioGroup(stateBox, {"Off", "On", "Required"}, ids::kFormatterOff);
    // An out-of-range formatter state leaves all three buttons unchecked, and OnOK then keeps the
    // loaded value.
    if (loadedFormatterState_ >= 0 && loadedFormatterState_ <= 2)
        formatter_[static_cast<std::size_t>(loadedFormatterState_)]->setChecked(true);
    dataFormatEditor_ = new QPushButton(QStringLiteral("Data Format Editor"), formatBox);
    dataFormatEditor_->setObjectName(res::idName(ids::kDataFormatEditor));
    connect(dataFormatEditor_, &QPushButton::clicked, this,
            &CXandrel_DATAFORMAT::OnDataFormatEditor);
    auto* formatLayout = new QVBoxLayout(formatBox);
    formatLayout->addWidget(stateBox);
    formatLayout->addWidget(dataFormatEditor_, 0, Qt::AlignRight);

    // Each box as high as its contents.
    auto* lower = new QHBoxLayout;
    lower->addWidget(affixBox, 0, Qt::AlignTop);
    lower->addWidget(formatBox, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sequenceBox);
    layout->addLayout(lower);
    layout->addStretch();

    // Sets the enabled state here so that the page is right before the first OnSetActive.
    enableByGroups();
}

CXandrel_DATAFORMAT::~CXandrel_DATAFORMAT() = default;

void CXandrel_DATAFORMAT::setEditorRunners(PrefixSuffixRunner prefixSuffix,
                                           DataFormatRunner dataFormat) {
    runPrefixSuffix_ = std::move(prefixSuffix);
    runDataFormat_ = std::move(dataFormat);
}

void CXandrel_DATAFORMAT::enableByGroups() {
    // A group flag of zero disables every control of that part; any non-zero value enables them.
    const bool sequence = word(document_, opt::kOutputSequenceGroupFlag) != 0;
    const bool affixes = word(document_, opt::kPrefixSuffixGroupFlag) != 0;
    const bool format = word(document_, opt::kDataFormatGroupFlag) != 0;
    sequence_->setEnabled(sequence);
    for (QRadioButton* radio : sequenceMode_)
        radio->setEnabled(sequence);
    prefixOn_->setEnabled(affixes);
    suffixOn_->setEnabled(affixes);
    prefixSuffixEditor_->setEnabled(affixes);
    for (QRadioButton* radio : formatter_)
        radio->setEnabled(format);
    dataFormatEditor_->setEnabled(format);
}

void CXandrel_DATAFORMAT::OnSetActive() {
    enableByGroups();
}

bool CXandrel_DATAFORMAT::validate() {
    // A disabled sequence field passes however long it is. The limit counts the bytes toBytes
    // produces, not the characters of the QString.
    if (!sequence_->isEnabled() || toBytes(sequence_->text()).size() <= kSequenceTextMax)
        return true;
    warn(*ui_, kSequenceTooLong);
    sequence_->setFocus();
    return false;
}

void CXandrel_DATAFORMAT::OnOK() {
    // The sequence is written back with its tag and end mark whether or not the field is enabled.
    document_.outputSequenceString = outputSequenceString(toBytes(sequence_->text()));
    // -1, meaning no button is checked, is stored as 0 (Disabled).
    sequenceMode(document_) = std::max(0, checkedIndex(sequenceMode_));
    word(document_, opt::kPrefixEnabled) = checkValue(prefixOn_, loadedPrefixOn_);
    word(document_, opt::kSuffixEnabled) = checkValue(suffixOn_, loadedSuffixOn_);
    const int state = checkedIndex(formatter_);
    word(document_, opt::kDataFormatterState) = state < 0 ? loadedFormatterState_ : state;
}

void CXandrel_DATAFORMAT::OnCancel() {
    // Only the sequence string is restored. The option words are written only in OnOK, and what
    // the editors wrote stays.
    document_.outputSequenceString = sequenceBackup_;
}

void CXandrel_DATAFORMAT::OnPrefixSuffixEditor() {
    // Copies are taken before the dialog, which edits the document strings through references, so
    // that a change can be detected afterwards.
    const std::string prefix = document_.prefixString;
    const std::string suffix = document_.suffixString;
    CPrefixSuffix dialog(document_.prefixString, document_.suffixString, this,
                         ui_ == ownUi_.get() ? nullptr : ui_);
    runPrefixSuffix_(dialog);
    if (document_.prefixString != prefix || document_.suffixString != suffix)
        emit documentWrittenThrough();
}

void CXandrel_DATAFORMAT::OnDataFormatEditor() {
    const std::string before = document_.dataFormatString;
    CDATAFORMAT dialog(document_.dataFormatString, this, ui_ == ownUi_.get() ? nullptr : ui_);
    runDataFormat_(dialog);
    // The signal is emitted only when the editor actually changed the string.
    if (document_.dataFormatString != before)
        emit documentWrittenThrough();
}

}  // namespace brindle::xandrel
