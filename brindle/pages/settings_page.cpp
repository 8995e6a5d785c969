#include "pages/settings_page.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QStringList>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>
#include <functional>
#include <utility>

#include "app/interaction.h"
#include "app/settings_fields.h"
#include "field_names.h"
#include "focus_news.h"
#include "pages/page_text.h"
#include "pages/preview.h"
#include "pages/range_message.h"
#include "pages/sheet_tabs.h"
#include "pages/supplementary_dialog.h"
#include "pages/text_normalize.h"
#include "res/cp1252.h"
#include "res/id_name.h"
#include "res/ids.h"

namespace brindle::pages {

struct SettingsPage::Bound {
    const ControlSpec* table = nullptr;
    QWidget* widget = nullptr;
    QLabel* label = nullptr;
    QButtonGroup* radios = nullptr;
    std::optional<FieldRef> ref;
    const BlockBinding* block = nullptr;
    const ImagerWord* imager = nullptr;
    std::optional<FieldRange> range;
    // Written at OK whatever the user did (a Default button was pressed).
    bool dirty = false;
    bool shown = true;
    bool enabled = true;
    // The control's state right after it was filled from the document.
    int loadedIndex = -1;
    bool loadedChecked = false;
    QString loadedText;
    // The text the program last put into an edit field (the document's
    // value, or a Default button's): kept as it is, never refused while
    // the field's range is the one it was put there under (`keptRange`).
    QString keptText;
    std::optional<Limits> keptRange;
    // The range in force when the field's text last changed, by the
    // program or the user.
    std::optional<Limits> enteredRange;
};

namespace {

QString toQString(const std::string& bytes) {
    return QString::fromStdU16String(cp1252ToUtf16(bytes));
}

std::string toBytes(const QString& text) {
    return utf16ToCp1252(text.toStdU16String());
}

bool isEdit(ControlKind kind) {
    return kind == ControlKind::Number || kind == ControlKind::CodeId ||
           kind == ControlKind::OneChar || kind == ControlKind::Text ||
           kind == ControlKind::CharCode;
}

// Radio groups: at most this many buttons down a column, and at most this
// many columns (a longer group makes its columns longer).
constexpr int kRadioRows = 5;
constexpr int kRadioColumns = 3;
constexpr int kGroupsPerRow = 3;

// The columns of a section's form: labels, fields, and the free space on
// the right, which keeps the other two at their natural widths.
constexpr int kLabelColumn = 0;
constexpr int kFieldColumn = 1;
constexpr int kFormColumns = 3;

// Edit fields show this many characters of escape text at most (a longer
// text scrolls in its field)
constexpr int kWidestEdit = 32;
// and never fewer than this many.
constexpr int kNarrowestEdit = 3;

bool holds(const FieldCondition& condition, const SettingsRecords& records, std::int32_t model) {
    const std::vector<std::int32_t>& values = condition.values.forModel(model);
    return std::find(values.begin(), values.end(), wordAt(records, condition.field)) !=
           values.end();
}

// The number of characters of the longest text an edit field keeps: the
// digits of its largest number, or its text with every character typed as
// a "\xHH" escape (up to kWidestEdit).
int longestText(const ControlSpec& c, const BlockBinding* block,
                const std::optional<FieldRange>& range, std::int32_t model) {
    constexpr int kEscape = 4;
    switch (c.kind) {
        case ControlKind::Number:
            return range ? static_cast<int>(QString::number(range->hiFor(model)).size()) : 9;
        case ControlKind::CodeId:
            return 2 * kEscape;
        case ControlKind::OneChar:
            return kEscape;
        case ControlKind::CharCode:
            return 1;
        case ControlKind::Text: {
            if (c.imager)
                return std::min(c.imager->textBytes - 1, kWidestEdit);
            const int limit = c.textLimit.forModel(model);
            const int stored = block == nullptr                   ? limit
                               : block->codec == ByteCodec::Text1 ? 1
                                                                  : kBlockTextSize;
            return std::min(std::min(limit, stored) * kEscape, kWidestEdit);
        }
        default:
            return 0;
    }
}

// The character a stored code stands for, and back (Windows-1252, 0 = none).
QString charOfCode(std::int32_t code) {
    if (code <= 0 || code > 255)
        return {};
    return QString(QChar(static_cast<char16_t>(cp1252ToUnicode(static_cast<std::uint8_t>(code)))));
}

std::int32_t codeOfText(const QString& text) {
    if (text.isEmpty())
        return 0;
    const std::string bytes = toBytes(text.left(1));
    return bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]);
}

// What an imager text's field holds besides its terminating zero.
std::size_t imagerTextRoom(const ImagerWord& word) {
    return static_cast<std::size_t>(std::max(0, word.textBytes - 1));
}

// The imager's texts are stored between double quotes: one in front unless
// the text begins with one, one at the end unless the text (beyond that
// front quote) ends with one.
std::string quotedText(std::string text) {
    if (text.empty() || text.front() != '"')
        text.insert(text.begin(), '"');
    if (text.size() < 2 || text.back() != '"')
        text.push_back('"');
    return text;
}

// Typing into an imager text. A change that makes the text longer is cut
// back from the cursor, where the typed or pasted characters end, until the
// text fits its field with its quotes (or is as long as before); a change
// that does not make it longer is always taken. So typing stops where the
// quoted text fills the field, while a stored text is shown whole and
// deleting from it never costs another character.
class QuotedTextValidator final : public QValidator {
    Q_OBJECT

public:
    QuotedTextValidator(std::size_t room, QLineEdit* edit) : QValidator(edit), room_(room) {
        connect(edit, &QLineEdit::textChanged, this,
                [this](const QString& text) { length_ = text.size(); });
    }

    State validate(QString& input, int& pos) const override {
        while (!fits(input) && input.size() > length_ && pos > 0)
            input.remove(--pos, 1);
        return fits(input) ? Acceptable : Intermediate;
    }

private:
    bool fits(const QString& text) const { return quotedText(toBytes(text)).size() <= room_; }

    std::size_t room_;
    qsizetype length_ = 0;
};

// Runs `onPick` once for each choice of a list's item: for every change of
// the choice, however it was made (a key, the open list, assistive
// technology, the program), as Qt reports it, and for a pick in the open
// list of the item it opened on, which changes nothing. Qt reports a user's
// pick as `activated` after the change the pick made, and a pick that
// changed nothing as `activated` alone; only the list, opened again, can
// make such a pick.
class PickWatch final : public QObject {
    Q_OBJECT

public:
    PickWatch(QComboBox* combo, std::function<void(int)> onPick)
        : QObject(combo), combo_(combo), onPick_(std::move(onPick)) {
        combo->view()->installEventFilter(this);
        connect(combo, &QComboBox::currentIndexChanged, this, [this](int index) {
            openedOn_ = -1;
            onPick_(index);
        });
        connect(combo, &QComboBox::activated, this, [this](int index) {
            if (std::exchange(openedOn_, -1) == index)
                onPick_(index);
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == combo_->view() && event->type() == QEvent::Show)
            openedOn_ = combo_->currentIndex();
        return false;
    }

private:
    QComboBox* combo_;
    std::function<void(int)> onPick_;
    // The item shown when the list last opened, until the choice changes.
    int openedOn_ = -1;
};

// The control Tab (or Shift+Tab) takes the focus to from `from`.
QWidget* tabTarget(QWidget* from, bool forward) {
    for (QWidget* w = from;;) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (w == from)
            return nullptr;
        if (w->window() == from->window() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
            w->isVisible() && w->isEnabled() && w->focusProxy() == nullptr)
            return w;
    }
}

}  // namespace

SettingsPage::SettingsPage(const PageSpec& table, SettingsRecords& records, std::int32_t model,
                           Interaction& ui, QWidget* parent, std::span<std::uint8_t> block,
                           std::span<std::uint8_t> ssi)
    : QWidget(parent),
      table_(table),
      records_(records),
      model_(model),
      ui_(ui),
      block_(block),
      ssi_(ssi) {
    setObjectName(res::idName(table.dialogId));
    // The write-through values as they are before the sheet opens.
    for (const SectionSpec& section : table_.sections) {
        for (const ControlSpec& c : section.controls) {
            if (!c.writeThrough)
                continue;
            if (const BlockBinding* binding = blockBinding(c)) {
                const std::span<std::uint8_t> bytes = bytesOf(*binding);
                if (binding->offset >= 0 && fitsBlock(bytes, *binding)) {
                    const auto from = bytes.begin() + binding->offset;
                    const std::size_t width = binding->codec == ByteCodec::Word ? 2 : 1;
                    restoreBlock_.emplace_back(
                        *binding, std::vector<std::uint8_t>(from, from + static_cast<long>(width)));
                }
            } else if (const std::optional<FieldRef>& ref = c.field.forModel(model_)) {
                restore_.emplace_back(*ref, wordAt(records_, *ref));
            }
        }
    }
}

void SettingsPage::setImagerWords(std::span<std::int32_t> records,
                                  std::span<std::int32_t> options) {
    imagerRecords_ = records;
    imagerOptions_ = options;
    restoreImager_.clear();
    for (const SectionSpec& section : table_.sections) {
        for (const ControlSpec& c : section.controls) {
            if (c.writeThrough && c.imager) {
                if (const std::int32_t* word = imagerWord(*c.imager))
                    restoreImager_.emplace_back(&*c.imager, *word);
            }
        }
    }
}

std::int32_t* SettingsPage::imagerWord(const ImagerWord& word) const {
    const std::span<std::int32_t> area =
        word.area == ImagerArea::Options ? imagerOptions_ : imagerRecords_;
    if (word.index < 0 || static_cast<std::size_t>(word.index) >= area.size())
        return nullptr;
    return &area[static_cast<std::size_t>(word.index)];
}

std::int32_t SettingsPage::readImager(const ImagerWord& word) const {
    const std::int32_t* at = imagerWord(word);
    if (at == nullptr)
        return 0;
    if (word.bits == 0)
        return *at;
    const std::uint32_t value = static_cast<std::uint32_t>(*at) & word.bits;
    if (word.patterns.empty())
        return value != 0 ? 1 : 0;
    if (!word.readBack.empty()) {
        for (const auto& [bit, index] : word.readBack) {
            if ((value & bit) != 0)
                return index;
        }
        return 0;
    }
    const auto found = std::find(word.patterns.begin(), word.patterns.end(), value);
    return found == word.patterns.end() ? -1
                                        : static_cast<std::int32_t>(found - word.patterns.begin());
}

void SettingsPage::writeImager(const ImagerWord& word, std::int32_t value) {
    std::int32_t* at = imagerWord(word);
    if (at == nullptr)
        return;
    if (word.bits == 0) {
        *at = value;
        return;
    }
    std::uint32_t bits = 0;
    if (word.patterns.empty())
        bits = value != 0 ? word.bits : 0;
    else if (value >= 0 && static_cast<std::size_t>(value) < word.patterns.size())
        bits = word.patterns[static_cast<std::size_t>(value)];
    else
        return;
    *at = static_cast<std::int32_t>((static_cast<std::uint32_t>(*at) & ~word.bits) | bits);
}

std::span<std::uint8_t> SettingsPage::bytesOf(const BlockBinding& binding) const {
    return binding.block == BlockKind::Ssi ? ssi_ : block_;
}

const BlockBinding* SettingsPage::blockBinding(const ControlSpec& c) const {
    for (const BlockBinding& binding : c.blocks) {
        if (binding.model == model_)
            return &binding;
    }
    return nullptr;
}

bool SettingsPage::hasValue(const Bound& b) {
    return b.ref.has_value() || b.block != nullptr || b.imager != nullptr;
}

std::int32_t SettingsPage::readWord(const Bound& b) const {
    if (b.block != nullptr)
        return readBlockValue(bytesOf(*b.block), *b.block);
    if (b.imager != nullptr)
        return readImager(*b.imager);
    return wordAt(records_, *b.ref);
}

void SettingsPage::writeWord(const Bound& b, std::int32_t value) {
    if (b.imager != nullptr) {
        writeImager(*b.imager, value);
        if (b.table->imagerMirror)
            writeImager(*b.table->imagerMirror, value);
        return;
    }
    if (b.block == nullptr) {
        wordAt(records_, *b.ref) = value;
        return;
    }
    switch (b.block->codec) {
        case ByteCodec::FrameParity:
        case ByteCodec::FrameData:
        case ByteCodec::FrameStop: {
            // The three parts share one byte: the code of what all three show.
            int parts[3] = {-1, -1, -1};
            for (const Bound& other : bound_) {
                if (other.block == nullptr || other.block->offset != b.block->offset ||
                    other.radios == nullptr)
                    continue;
                const int shown = other.radios->checkedId();
                const int part =
                    shown >= 0 ? shown : readBlockValue(bytesOf(*other.block), *other.block);
                if (other.block->codec == ByteCodec::FrameData)
                    parts[0] = part;
                else if (other.block->codec == ByteCodec::FrameParity)
                    parts[1] = part;
                else if (other.block->codec == ByteCodec::FrameStop)
                    parts[2] = part;
            }
            if (parts[0] < 0 || parts[1] < 0 || parts[2] < 0)
                return;
            block_[static_cast<std::size_t>(b.block->offset)] =
                static_cast<std::uint8_t>(frameCode(parts[0], parts[1], parts[2]));
            return;
        }
        default:
            writeBlockValue(bytesOf(*b.block), *b.block, value);
            return;
    }
}

std::string SettingsPage::readText(const Bound& b) const {
    if (b.imager != nullptr) {
        std::string text;
        for (int i = 0; i < b.imager->textBytes; ++i) {
            const std::int32_t* word =
                imagerWord(ImagerWord::whole(b.imager->area, b.imager->index + i / 4));
            if (word == nullptr)
                break;
            const auto byte =
                static_cast<char>((static_cast<std::uint32_t>(*word) >> ((i % 4) * 8)) & 0xFF);
            if (byte == '\0')
                break;
            text.push_back(byte);
        }
        return text;
    }
    if (b.block != nullptr) {
        const int size = b.block->codec == ByteCodec::Text1 ? 1 : kBlockTextSize;
        return readBlockText(bytesOf(*b.block), b.block->offset, size);
    }
    return textAt(records_, *b.ref);
}

void SettingsPage::writeText(const Bound& b, const std::string& text) {
    if (b.imager != nullptr) {
        // Stored between double quotes, cut so that the zero still fits
        // (validate() refuses a changed text that would be cut).
        std::string stored = quotedText(text);
        const std::size_t room = imagerTextRoom(*b.imager);
        if (stored.size() > room)
            stored.resize(room);
        for (int i = 0; i < b.imager->textBytes; ++i) {
            std::int32_t* word =
                imagerWord(ImagerWord::whole(b.imager->area, b.imager->index + i / 4));
            if (word == nullptr)
                return;
            const auto at = static_cast<std::size_t>(i);
            const std::uint32_t byte =
                at < stored.size() ? static_cast<unsigned char>(stored[at]) : 0;
            const int shift = (i % 4) * 8;
            *word = static_cast<std::int32_t>(
                (static_cast<std::uint32_t>(*word) & ~(0xFFu << shift)) | (byte << shift));
        }
        return;
    }
    if (b.block != nullptr) {
        const int size = b.block->codec == ByteCodec::Text1 ? 1 : kBlockTextSize;
        writeBlockText(bytesOf(*b.block), b.block->offset, text, size);
        return;
    }
    textAt(records_, *b.ref) = text;
}

SettingsPage::~SettingsPage() = default;

// Makes the widget of one control; controls that carry their own text (check
// boxes, radio groups, buttons, the preview) take a whole row.
void SettingsPage::makeControl(const ControlSpec& c, Bound& b, QWidget* box, QGridLayout* layout,
                               int& row) {
    const QString text = resolve(c.label.forModel(model_));
    switch (c.kind) {
        case ControlKind::Check: {
            auto* check = new QCheckBox(text, box);
            layout->addWidget(check, row++, kLabelColumn, 1, kFormColumns);
            b.widget = check;
            // Every change counts, however it was made (a click, a key, an
            // accessibility action); only filling the page does not.
            connect(check, &QCheckBox::toggled, this, [this, &c](bool on) {
                if (loading_)
                    return;
                if (c.writeThrough) {
                    if (const Bound* self = boundOf(c); self != nullptr && hasValue(*self))
                        writeWord(*self, storedValue(c, on ? 1 : 0));
                }
                // A group flag on the page enables the page's controls.
                applyEnabling();
            });
            break;
        }
        case ControlKind::Combo: {
            auto* combo = new QComboBox(box);
            for (const PageText& item : c.items.forModel(model_))
                combo->addItem(resolve(item));
            b.widget = combo;
            if (!c.follows.empty()) {
                new PickWatch(combo, [this, &c](int index) {
                    if (!loading_)
                        applyFollows(c, index);
                });
            }
            break;
        }
        case ControlKind::Number: {
            auto* edit = new QLineEdit(box);
            edit->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("[0-9]{0,9}")), edit));
            if (b.range) {
                edit->setProperty("minimum", b.range->loFor(model_));
                edit->setProperty("maximum", b.range->hiFor(model_));
            }
            b.widget = edit;
            connect(edit, &QLineEdit::textChanged, this, [this, edit] {
                if (Bound* self = find(edit))
                    self->enteredRange = rangeOf(*self);
            });
            break;
        }
        case ControlKind::CodeId:
        case ControlKind::OneChar: {
            auto* edit = new QLineEdit(box);
            edit->setMaxLength(c.kind == ControlKind::CodeId ? 8 : 4);
            b.widget = edit;
            break;
        }
        case ControlKind::Text: {
            auto* edit = new QLineEdit(box);
            if (c.imager) {
                // Room for any text its field holds, even one without its
                // terminating zero; what is typed must fit with its quotes.
                edit->setMaxLength(c.imager->textBytes);
                edit->setValidator(new QuotedTextValidator(imagerTextRoom(*c.imager), edit));
            }
            b.widget = edit;
            break;
        }
        case ControlKind::CharCode: {
            auto* edit = new QLineEdit(box);
            edit->setMaxLength(1);
            b.widget = edit;
            break;
        }
        case ControlKind::Radio: {
            auto* group = new QGroupBox(text, box);
            auto* columns = new QGridLayout(group);
            b.radios = new QButtonGroup(group);
            const ItemList& labels = c.items.forModel(model_);
            auto hidden = [&](std::size_t i) {
                return std::any_of(
                    c.radioRules.begin(), c.radioRules.end(), [&](const RadioRule& rule) {
                        return rule.index == static_cast<int>(i) && rule.hiddenOn.contains(model_);
                    });
            };
            int shown = 0;
            for (std::size_t i = 0; i < c.radioIds.size(); ++i)
                shown += hidden(i) ? 0 : 1;
            // A long group runs down two or three columns of even length.
            const int columnCount =
                c.stacked ? 1 : std::clamp((shown + kRadioRows - 1) / kRadioRows, 1, kRadioColumns);
            const int perColumn = std::max(1, (shown + columnCount - 1) / columnCount);
            int placed = 0;
            for (std::size_t i = 0; i < c.radioIds.size(); ++i) {
                auto* radio =
                    new QRadioButton(i < labels.size() ? resolve(labels[i]) : QString(), group);
                radio->setObjectName(res::idName(c.radioIds[i]));
                b.radios->addButton(radio, static_cast<int>(i));
                if (hidden(i)) {
                    radio->hide();
                    continue;
                }
                columns->addWidget(radio, placed % perColumn, placed / perColumn);
                ++placed;
            }
            columns->setRowStretch(perColumn, 1);
            // Radio groups that follow each other share a row, a few to a row,
            // each at its natural size (the row ends in a stretch); a stacked
            // group takes a row of its own.
            QLayoutItem* above = row > 0 ? layout->itemAtPosition(row - 1, 0) : nullptr;
            auto* groups = above != nullptr ? qobject_cast<QHBoxLayout*>(above->layout()) : nullptr;
            if (groups == nullptr || groups->count() > kGroupsPerRow || c.stacked) {
                groups = new QHBoxLayout;
                groups->addStretch();
                layout->addLayout(groups, row++, kLabelColumn, 1, kFormColumns);
            }
            groups->insertWidget(groups->count() - 1, group, 0, Qt::AlignTop);
            b.widget = group;
            connect(b.radios, &QButtonGroup::idToggled, this, [this, &c](int index, bool on) {
                if (loading_ || !on)
                    return;
                if (c.writeThrough) {
                    if (const Bound* self = boundOf(c); self != nullptr && hasValue(*self))
                        writeWord(*self, storedValue(c, index));
                }
                applyFollows(c, index);
                applyEnabling();
            });
            break;
        }
        case ControlKind::Button: {
            // build() puts the buttons of a section in its last row.
            auto* button = new QPushButton(text, box);
            connect(button, &QPushButton::clicked, this, [this, &c] {
                if (c.action == PageAction::Defaults) {
                    applyDefaults(c);
                } else if (actionHandler_) {
                    actionHandler_(c.action, *this);
                } else if (c.action == PageAction::Supplementary) {
                    CSupplementary dialog(records_, ui_, this);
                    dialog.exec();
                }
            });
            b.widget = button;
            break;
        }
        case ControlKind::Preview: {
            auto* preview = new CPreview(box);
            preview->SetMode(static_cast<std::int32_t>(PreviewMode::Message));
            layout->addWidget(preview, row++, kLabelColumn, 1, kFormColumns);
            b.widget = preview;
            break;
        }
    }
}

// A section is a form: check boxes, radio groups and the preview take whole
// rows; labels make one column as wide as the widest of them and each
// field follows its label; the buttons keep their natural widths in the
// last row, on the right, where the reader ends the section. The boxes
// keep the height of their contents; the free space of the page goes to
// the right and below.
void SettingsPage::build() {
    sections_.clear();
    for (const SectionSpec& section : table_.sections) {
        QWidget* box = nullptr;
        if (section.title.empty()) {
            box = new QWidget(this);
        } else {
            box = new QGroupBox(resolve(section.title), this);
        }
        // The section's columns side by side, its buttons below them.
        auto* sectionLayout = new QVBoxLayout(box);
        // Without a box, the controls line up with the boxes' edges.
        if (section.title.empty())
            sectionLayout->setContentsMargins(0, 0, 0, 0);
        auto* columns = new QHBoxLayout;
        sectionLayout->addLayout(columns);
        QGridLayout* layout = nullptr;
        int row = 0;
        auto newColumn = [&] {
            layout = new QGridLayout;
            layout->setColumnStretch(kFormColumns - 1, 1);
            columns->addLayout(layout, 1);
            row = 0;
        };
        newColumn();
        auto add = [&](const ControlSpec& c) {
            if (c.newColumn && row > 0)
                newColumn();
            Bound b;
            b.table = &c;
            b.block = blockBinding(c);
            b.imager = c.imager ? &*c.imager : nullptr;
            b.ref =
                b.block != nullptr || b.imager != nullptr ? std::nullopt : c.field.forModel(model_);
            // A number's range is declared once: by the document field the
            // control edits, even where the model keeps the value in a block
            // byte instead (Beep loudness is 0-7 on every model); a byte or
            // a word that stands for no field gives its range in the table.
            const std::optional<FieldRef> declared = c.field.forModel(model_);
            if (b.ref)
                b.range = fieldInfo(*b.ref).range;
            else if (c.range)
                b.range = c.range;
            else if (declared)
                b.range = fieldInfo(*declared).range;
            b.shown = c.shownOn.contains(model_);
            makeControl(c, b, box, layout, row);
            if (isEdit(c.kind)) {
                // As wide as its longest text, however the page is squeezed
                // or stretched.
                auto* edit = static_cast<QLineEdit*>(b.widget);
                const QString longest(
                    std::max(kNarrowestEdit, longestText(c, b.block, b.range, model_)),
                    QLatin1Char('0'));
                edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(longest) +
                                    edit->minimumSizeHint().width());
            }
            if (c.kind != ControlKind::Radio)
                b.widget->setObjectName(res::idName(c.id));
            if (b.radios != nullptr) {
                for (QAbstractButton* radio : b.radios->buttons())
                    radio->installEventFilter(this);
            } else if (qobject_cast<QAbstractButton*>(b.widget) != nullptr) {
                b.widget->installEventFilter(this);
            }
            if (b.ref)
                b.widget->setProperty("field", QString::fromStdString(qualifiedName(*b.ref)));
            if (c.kind == ControlKind::Combo || isEdit(c.kind)) {
                QLayoutItem* previous =
                    row > 0 ? layout->itemAtPosition(row - 1, kFieldColumn) : nullptr;
                if (c.besidePrevious && previous != nullptr && previous->widget() != nullptr) {
                    // Right after the field before it, in the same cell; its
                    // name is the pair's label and which of the pair it is.
                    QWidget* first = previous->widget();
                    QLayoutItem* pairLabel = layout->itemAtPosition(row - 1, kLabelColumn);
                    const auto* label =
                        pairLabel != nullptr ? qobject_cast<QLabel*>(pairLabel->widget()) : nullptr;
                    fennick::nameField(b.widget,
                                       (label != nullptr ? label->text() + ", " : QString()) +
                                           resolve(c.label.forModel(model_)));
                    layout->removeWidget(first);
                    auto* pair = new QHBoxLayout;
                    pair->addWidget(first);
                    pair->addWidget(b.widget);
                    pair->addStretch();
                    layout->addLayout(pair, row - 1, kFieldColumn);
                } else {
                    b.label = new QLabel(resolve(c.label.forModel(model_)), box);
                    fennick::labelField(b.label, b.widget);
                    if (c.labelId != 0)
                        b.label->setObjectName(res::idName(c.labelId));
                    layout->addWidget(b.label, row, kLabelColumn);
                    layout->addWidget(b.widget, row++, kFieldColumn);
                }
                b.widget->installEventFilter(this);
            }
            if (!b.shown) {
                b.widget->hide();
                if (b.label != nullptr)
                    b.label->hide();
            }
            bound_.push_back(b);
            if (c.kind == ControlKind::Preview)
                static_cast<CPreview*>(b.widget)->SetText(resolve(c.label.forModel(model_)));
        };
        // The buttons are made last, so that Tab reaches them after the
        // section's other controls, as the eye does.
        for (const ControlSpec& c : section.controls) {
            if (c.kind != ControlKind::Button)
                add(c);
        }
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        for (const ControlSpec& c : section.controls) {
            if (c.kind == ControlKind::Button) {
                add(c);
                buttons->addWidget(bound_.back().widget);
            }
        }
        if (buttons->count() > 1)
            sectionLayout->addLayout(buttons);
        else
            delete buttons;
        sections_.push_back(box);
    }
    placeSections(table_.sectionsPerRow);
    built_ = true;
}

void SettingsPage::placeSections(int perRow) {
    perRow_ = std::max(1, perRow);
    delete layout();
    auto* grid = new QGridLayout(this);
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        const int at = static_cast<int>(i);
        grid->addWidget(sections_[i], at / perRow_, at % perRow_, Qt::AlignTop);
    }
    // The free space goes to the right and below.
    grid->setColumnStretch(perRow_, 1);
    grid->setRowStretch(grid->rowCount(), 1);
}

void SettingsPage::fitWidth(int width) {
    prepare();
    while (perRow_ > 1 && sizeHint().width() > width)
        placeSections(perRow_ - 1);
}

void SettingsPage::load(Bound& b) {
    const ControlSpec& c = *b.table;
    if (!hasValue(b))
        return;
    switch (c.kind) {
        case ControlKind::Check: {
            auto* check = static_cast<QCheckBox*>(b.widget);
            const std::vector<std::int32_t>& map = c.valueMap.forModel(model_);
            const std::int32_t value = readWord(b);
            check->setChecked(map.size() == 2 ? value == map[1] : value != 0);
            b.loadedChecked = check->isChecked();
            break;
        }
        case ControlKind::Combo: {
            auto* combo = static_cast<QComboBox*>(b.widget);
            const int index = shownIndex(c, readWord(b));
            combo->setCurrentIndex(index < combo->count() ? index : -1);
            b.loadedIndex = combo->currentIndex();
            break;
        }
        case ControlKind::Radio: {
            const int index = shownIndex(c, readWord(b));
            if (QAbstractButton* radio = b.radios->button(index))
                radio->setChecked(true);
            b.loadedIndex = b.radios->checkedId();
            break;
        }
        case ControlKind::CharCode: {
            auto* edit = static_cast<QLineEdit*>(b.widget);
            edit->setText(charOfCode(readWord(b)));
            b.loadedText = edit->text();
            break;
        }
        case ControlKind::Number: {
            auto* edit = static_cast<QLineEdit*>(b.widget);
            edit->setText(QString::number(readWord(b)));
            b.loadedText = edit->text();
            break;
        }
        case ControlKind::CodeId:
        case ControlKind::OneChar:
        case ControlKind::Text: {
            auto* edit = static_cast<QLineEdit*>(b.widget);
            // The stored text whole, even one that would not fit with quotes:
            // the validator judges what is typed.
            const QValidator* validator = edit->validator();
            edit->setValidator(nullptr);
            edit->setText(toQString(readText(b)));
            edit->setValidator(validator);
            b.loadedText = edit->text();
            break;
        }
        case ControlKind::Button:
        case ControlKind::Preview:
            break;
    }
}

int SettingsPage::shownIndex(const ControlSpec& c, std::int32_t stored) const {
    for (const auto& [value, index] : c.aliases) {
        if (value == stored)
            return index;
    }
    const std::vector<std::int32_t>& map = c.valueMap.forModel(model_);
    if (map.empty())
        return stored >= 0 ? stored : c.unmatchedIndex;
    const auto found = std::find(map.begin(), map.end(), stored);
    return found == map.end() ? c.unmatchedIndex : static_cast<int>(found - map.begin());
}

std::int32_t SettingsPage::storedValue(const ControlSpec& c, int index) const {
    const std::vector<std::int32_t>& map = c.valueMap.forModel(model_);
    if (map.empty())
        return index;
    return index >= 0 && index < static_cast<int>(map.size()) ? map[static_cast<std::size_t>(index)]
                                                              : index;
}

std::string SettingsPage::normalized(const ControlSpec& c, const std::string& text) const {
    switch (c.kind) {
        case ControlKind::CodeId:
            return normalizeCodeIdText(text);
        case ControlKind::OneChar:
            return normalizeOneCharText(text);
        case ControlKind::Text:
            // The imager's texts are plain text, not escape text.
            return c.imager ? text : normalizeEscapedText(text, c.textLimit.forModel(model_));
        default:
            return text;
    }
}

void SettingsPage::prepare() {
    if (!built_)
        build();
}

void SettingsPage::activate() {
    prepare();
    // What the program sets here is not the user's change.
    const QScopedValueRollback<bool> loading(loading_, true);
    if (!loaded_) {
        for (Bound& b : bound_)
            load(b);
        // The document's values are the program's, under the ranges the
        // filled controls give.
        for (Bound& b : bound_)
            keepShownText(b);
        loaded_ = true;
    }
    // A group flag whose condition does not hold (the interface chosen on
    // the interface page, say) is cleared; OK then writes it as 0.
    for (Bound& b : bound_) {
        if (b.table->condition && b.table->kind == ControlKind::Check && b.block == nullptr &&
            !holds(*b.table->condition, records_, model_))
            static_cast<QCheckBox*>(b.widget)->setChecked(false);
    }
    applyEnabling();
}

bool SettingsPage::flagSet(FieldRef flag) const {
    // A flag shown on this page counts as it is ticked there.
    for (const Bound& b : bound_) {
        if (b.table->field.base == flag && b.table->kind == ControlKind::Check &&
            !b.table->writeThrough)
            return static_cast<const QCheckBox*>(b.widget)->isChecked();
    }
    return wordAt(records_, flag) != 0;
}

// Choosing an item of a control that others follow.
void SettingsPage::applyFollows(const ControlSpec& c, int index) {
    for (const FollowRule& rule : c.follows) {
        if ((rule.whenIndex != index && rule.whenIndex != -1) || !rule.on.contains(model_))
            continue;
        QWidget* target = control(rule.control);
        if (auto* combo = qobject_cast<QComboBox*>(target))
            combo->setCurrentIndex(rule.setIndex);
        for (const Bound& b : bound_) {
            if (b.radios != nullptr && b.table->id == rule.control) {
                if (QAbstractButton* radio = b.radios->button(rule.setIndex))
                    radio->setChecked(true);
            }
        }
    }
}

int SettingsPage::checkedIndex(int radioGroup) const {
    for (const Bound& b : bound_) {
        if (b.radios != nullptr && b.table->id == radioGroup)
            return b.radios->checkedId();
    }
    return -1;
}

const SettingsPage::Bound* SettingsPage::boundOf(const ControlSpec& c) const {
    for (const Bound& b : bound_) {
        if (b.table == &c)
            return &b;
    }
    return nullptr;
}

void SettingsPage::applyEnabling() {
    for (Bound& b : bound_) {
        const ControlSpec& c = *b.table;
        bool on = c.enabledOn.contains(model_);
        const bool flagged = on && c.flag && c.flagOn.contains(model_);
        const BlockBinding* flagByte = nullptr;
        for (const BlockBinding& binding : c.flagBlocks) {
            if (binding.model == model_)
                flagByte = &binding;
        }
        if (on && flagByte != nullptr && (!c.flag || c.flagOn.contains(model_)))
            on = readBlockValue(bytesOf(*flagByte), *flagByte) != 0;
        else if (flagged)
            on = flagSet(*c.flag);
        if (on && c.imagerFlag >= 0)
            on = readImager(ImagerWord::whole(ImagerArea::Options, c.imagerFlag)) != 0;
        if (on && c.enabledBy != 0) {
            const auto* box = qobject_cast<const QCheckBox*>(control(c.enabledBy));
            on = box != nullptr && box->isChecked();
        }
        if (on && c.condition)
            on = holds(*c.condition, records_, model_);
        b.enabled = on;
        if (b.radios == nullptr) {
            b.widget->setEnabled(on);
            continue;
        }
        // Radio buttons follow the group, except those the model disables or
        // leaves free of the flag.
        for (QAbstractButton* radio : b.radios->buttons()) {
            const int index = b.radios->id(radio);
            bool enabled = on;
            for (const RadioRule& rule : c.radioRules) {
                if (rule.index != index)
                    continue;
                if (rule.freeOn.contains(model_))
                    enabled = true;
                if (rule.disabledOn.contains(model_))
                    enabled = false;
                if (rule.requiresOn.contains(model_) &&
                    checkedIndex(rule.requiresControl) != rule.requiresIndex)
                    enabled = false;
            }
            radio->setEnabled(enabled);
        }
    }
}

SettingsPage::Bound* SettingsPage::find(QObject* widget) {
    for (Bound& b : bound_) {
        if (b.widget == widget)
            return &b;
    }
    return nullptr;
}

QWidget* SettingsPage::control(int id) const {
    for (const Bound& b : bound_) {
        if (b.table->id == id && b.radios == nullptr)
            return b.widget;
        if (b.radios != nullptr) {
            for (std::size_t i = 0; i < b.table->radioIds.size(); ++i) {
                if (b.table->radioIds[i] == id)
                    return b.radios->button(static_cast<int>(i));
            }
        }
    }
    return nullptr;
}

QLabel* SettingsPage::labelOf(int id) const {
    for (const Bound& b : bound_) {
        if (b.table->id == id)
            return b.label;
    }
    return nullptr;
}

bool SettingsPage::validate() {
    if (!loaded_)
        return true;
    // What OK would write, in the fields the user can fix.
    for (Bound& b : bound_) {
        if (!written(b) || !canTakeFocus(b))
            continue;
        if (const std::optional<std::string> why = refusal(b)) {
            refuse(b.widget, *why);
            return false;
        }
    }
    return true;
}

bool SettingsPage::canTakeFocus(const Bound& b) const {
    return b.shown && b.widget->isEnabled() && b.widget->focusPolicy() != Qt::NoFocus;
}

std::optional<std::string> SettingsPage::refusal(const Bound& b) const {
    if (!isEdit(b.table->kind))
        return std::nullopt;
    auto* edit = static_cast<QLineEdit*>(b.widget);
    const std::optional<Limits> range = rangeOf(b);
    // What the program put there is kept as it is, unless another control
    // has changed the range the field accepts since: OK would then write
    // it with a setting it does not fit.
    if (edit->text() == b.keptText && range == b.keptRange)
        return std::nullopt;
    // An imager text must fit its field with its quotes (a stored text
    // without them can be too long for that).
    if (b.table->kind == ControlKind::Text && b.imager != nullptr) {
        const std::string text = toBytes(edit->text());
        const std::size_t quoted = quotedText(text).size();
        const std::size_t room = imagerTextRoom(*b.imager);
        if (quoted <= room)
            return std::nullopt;
        return "Please enter no more than " + std::to_string(room - (quoted - text.size())) +
               " characters.";
    }
    if (!range)
        return std::nullopt;
    bool ok = false;
    const qlonglong value = edit->text().toLongLong(&ok);
    const auto [lo, hi] = *range;
    if (ok && value >= lo && value <= hi)
        return std::nullopt;
    // A range that changed since the value was entered changed under it,
    // wherever the focus is: the message says whose range it is.
    if (range != b.enteredRange) {
        const QString name = withoutAccessKey(resolve(b.table->label.forModel(model_)));
        return toBytes(name) + ": " + rangeMessage(lo, hi, ok);
    }
    return rangeMessage(lo, hi, ok);
}

std::optional<SettingsPage::Limits> SettingsPage::rangeOf(const Bound& b) const {
    if (b.table->kind != ControlKind::Number || !b.range)
        return std::nullopt;
    if (b.table->rangeControl != 0) {
        const auto* box = qobject_cast<const QCheckBox*>(control(b.table->rangeControl));
        if (box != nullptr && box->isChecked())
            return Limits{b.table->rangeWhenChecked.lo, b.table->rangeWhenChecked.hi};
    }
    return Limits{b.range->loFor(model_), b.range->hiFor(model_)};
}

void SettingsPage::keepShownText(Bound& b) const {
    if (!isEdit(b.table->kind))
        return;
    b.keptText = static_cast<const QLineEdit*>(b.widget)->text();
    b.keptRange = rangeOf(b);
    b.enteredRange = b.keptRange;
}

void SettingsPage::refuseNumber(QWidget* widget, std::int32_t lo, std::int32_t hi, bool parsed) {
    refuse(widget, rangeMessage(lo, hi, parsed));
}

void SettingsPage::refuse(QWidget* widget, const std::string& message) {
    checking_ = true;
    ui_.message(message, res::loadStringBytes(res::str::kAppTitle), MessageIcon::Warning);
    focusRefused(widget);
    checking_ = false;
}

// The focus in a refused field, its text selected for retyping.
void SettingsPage::focusRefused(QWidget* widget) {
    widget->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->selectAll();
}

// A field refused as the focus leaves it (by a mouse click or a label's
// access key; Tab is refused before it moves the focus): the message at
// once (a mouse click that took the focus away is spent on it), the focus
// back in the field once the move that left it has ended, so that the last
// focus change, and what a screen reader says last, is the field's.
void SettingsPage::refuseLeaving(QWidget* widget, const std::string& message) {
    checking_ = true;
    ui_.message(message, res::loadStringBytes(res::str::kAppTitle), MessageIcon::Warning);
    checking_ = false;
    QMetaObject::invokeMethod(
        this,
        [this, field = QPointer<QWidget>(widget)] {
            QWidget* w = field.data();
            if (w == nullptr || !w->isEnabled() || !w->isVisible())
                return;
            checking_ = true;
            focusRefused(w);
            checking_ = false;
        },
        Qt::QueuedConnection);
}

// Whether OK writes what the control shows. Hidden controls and those the
// model disables keep their stored values. A control greyed by a flag or by
// a check box is written only when it shows something else than it was
// filled with: a Default button or a click changed it and then greyed it
// (the group flag its page cleared, the addenda choice that "Addenda
// Required" greys, a value typed before its group was switched off). One
// that still shows the stored value is left alone.
bool SettingsPage::written(const Bound& b) const {
    if (!hasValue(b) || b.table->writeThrough || !b.shown || !b.table->enabledOn.contains(model_))
        return false;
    return b.enabled || changed(b) || b.dirty;
}

bool SettingsPage::changed(const Bound& b) const {
    switch (b.table->kind) {
        case ControlKind::Check:
            return static_cast<QCheckBox*>(b.widget)->isChecked() != b.loadedChecked;
        case ControlKind::Combo:
            return static_cast<QComboBox*>(b.widget)->currentIndex() != b.loadedIndex;
        case ControlKind::Radio:
            return b.radios->checkedId() != b.loadedIndex;
        case ControlKind::Number:
        case ControlKind::CodeId:
        case ControlKind::OneChar:
        case ControlKind::Text:
        case ControlKind::CharCode:
            return static_cast<QLineEdit*>(b.widget)->text() != b.loadedText;
        case ControlKind::Button:
        case ControlKind::Preview:
            return false;
    }
    return false;
}

void SettingsPage::write(const Bound& b) {
    switch (b.table->kind) {
        case ControlKind::Check:
            writeWord(
                b, storedValue(*b.table, static_cast<QCheckBox*>(b.widget)->isChecked() ? 1 : 0));
            break;
        case ControlKind::Combo: {
            const int index = static_cast<QComboBox*>(b.widget)->currentIndex();
            if (index >= 0)
                writeWord(b, storedValue(*b.table, index));
            break;
        }
        case ControlKind::Radio: {
            const int index = b.radios->checkedId();
            if (index >= 0)
                writeWord(b, storedValue(*b.table, index));
            break;
        }
        case ControlKind::CharCode:
            writeWord(b, codeOfText(static_cast<QLineEdit*>(b.widget)->text()));
            break;
        case ControlKind::Number:
            writeWord(b, static_cast<QLineEdit*>(b.widget)->text().toInt());
            break;
        case ControlKind::CodeId:
        case ControlKind::OneChar:
        case ControlKind::Text:
            writeText(b, normalized(*b.table, toBytes(static_cast<QLineEdit*>(b.widget)->text())));
            break;
        case ControlKind::Button:
        case ControlKind::Preview:
            break;
    }
}

void SettingsPage::commit() {
    if (!loaded_)
        return;
    // The flags as the enable page left them decide what is still enabled.
    applyEnabling();
    for (const auto& [index, value] : pendingResets_)
        writeImager(ImagerWord::whole(ImagerArea::Records, index), value);
    for (const Bound& b : bound_) {
        // A value the user can no longer fix (its field greyed since) that
        // the field would refuse keeps the stored one.
        if (!written(b) || refusal(b))
            continue;
        if (changed(b) || b.dirty || (b.enabled && b.table->normalizeOnOk))
            write(b);
    }
    for (const PageSpec::FixedOnOk& fixed : table_.fixedOnOk) {
        if (fixed.models.contains(model_))
            wordAt(records_, fixed.field) = fixed.value;
    }
    for (const auto& [maskWord, flagWord] : table_.masksOnOk) {
        const bool on = readImager(ImagerWord::whole(ImagerArea::Options, flagWord)) == 1;
        writeImager(ImagerWord::whole(ImagerArea::Records, maskWord), on ? -1 : 0);
    }
}

// A Default button: the controls it serves (its section's, unless it names
// them) show their default values.
void SettingsPage::applyDefaults(const ControlSpec& button) {
    // The controls the button serves: its section's, or the whole page's.
    std::vector<const ControlSpec*> served;
    for (const SectionSpec& s : table_.sections) {
        bool mine = button.defaultsWholePage;
        for (const ControlSpec& c : s.controls)
            mine = mine || &c == &button;
        if (!mine)
            continue;
        for (const ControlSpec& c : s.controls) {
            const std::vector<int>& only = button.defaultsOnly;
            if (only.empty() || std::find(only.begin(), only.end(), c.id) != only.end())
                served.push_back(&c);
        }
    }
    // What the served controls show before, for the news at the focus.
    std::vector<std::pair<const Bound*, QString>> before;
    for (const Bound& b : bound_) {
        if (b.shown && std::find(served.begin(), served.end(), b.table) != served.end() &&
            !spokenValue(b).isNull())
            before.emplace_back(&b, spokenValue(b));
    }
    if (!button.resetWords.empty()) {
        // The words are set whole at OK; the served controls are then
        // written as they show.
        pendingResets_.insert(pendingResets_.end(), button.resetWords.begin(),
                              button.resetWords.end());
        for (Bound& b : bound_) {
            if (std::find(served.begin(), served.end(), b.table) != served.end())
                b.dirty = true;
        }
    }
    for (const ControlSpec* served1 : served) {
        const ControlSpec& c = *served1;
        if (c.defaultText != nullptr) {
            if (auto* edit = qobject_cast<QLineEdit*>(control(c.id)))
                edit->setText(QString::fromLatin1(c.defaultText));
        }
        if (!c.defaultValue)
            continue;
        QWidget* w = control(c.id);
        if (auto* check = qobject_cast<QCheckBox*>(w))
            check->setChecked(*c.defaultValue != 0);
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            combo->setCurrentIndex(*c.defaultValue);
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            edit->setText(QString::number(*c.defaultValue));
        else if (const Bound* b = boundOf(c); b != nullptr && b->radios != nullptr) {
            if (QAbstractButton* radio = b->radios->button(*c.defaultValue))
                radio->setChecked(true);
        }
    }
    // What the button put into the edit fields is the program's.
    for (Bound& b : bound_) {
        if (std::find(served.begin(), served.end(), b.table) != served.end())
            keepShownText(b);
    }
    applyEnabling();
    // The values change away from the focus, which stays on the button: what
    // changed is told there, as a screen reader would not hear it.
    QStringList changes;
    for (const auto& [b, shown] : before) {
        const QString now = spokenValue(*b);
        if (now != shown)
            changes << spokenName(*b) + u' ' + now;
    }
    fennick::tellAtFocus(
        *window(),
        changes.isEmpty()
            ? QString::fromUtf8(kDefaultsUnchangedNews)
            : QString::fromUtf8(kDefaultsSetNews).arg(changes.join(QStringLiteral(", "))));
}

QString SettingsPage::spokenName(const Bound& b) const {
    return withoutAccessKey(resolve(b.table->label.forModel(model_))).simplified();
}

QString SettingsPage::spokenValue(const Bound& b) const {
    switch (b.table->kind) {
        case ControlKind::Check:
            return static_cast<const QCheckBox*>(b.widget)->isChecked()
                       ? QStringLiteral("checked")
                       : QStringLiteral("not checked");
        case ControlKind::Combo:
            return static_cast<const QComboBox*>(b.widget)->currentText();
        case ControlKind::Radio: {
            const QAbstractButton* chosen = b.radios->checkedButton();
            return chosen != nullptr ? withoutAccessKey(chosen->text()).simplified()
                                     : QStringLiteral("none chosen");
        }
        case ControlKind::Number:
        case ControlKind::CodeId:
        case ControlKind::OneChar:
        case ControlKind::Text:
        case ControlKind::CharCode: {
            const QString text = static_cast<const QLineEdit*>(b.widget)->text();
            return text.isEmpty() ? QStringLiteral("empty") : text;
        }
        case ControlKind::Button:
        case ControlKind::Preview:
            break;
    }
    return {};
}

void SettingsPage::cancel() {
    for (const auto& [ref, value] : restore_)
        wordAt(records_, ref) = value;
    for (const auto& [word, value] : restoreImager_) {
        if (std::int32_t* at = imagerWord(*word))
            *at = value;
    }
    for (const auto& [binding, bytes] : restoreBlock_)
        std::copy(bytes.begin(), bytes.end(), bytesOf(binding).begin() + binding.offset);
}

bool SettingsPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Shortcut && !checking_) {
        // A button's access key leaves the field with the focus as a click
        // does: a value the field refuses keeps the focus there, and the
        // button is not pressed.
        Bound* field = find(QApplication::focusWidget());
        if (field != nullptr && canTakeFocus(*field)) {
            if (const std::optional<std::string> why = refusal(*field)) {
                refuse(field->widget, *why);
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress && !checking_) {
        // Tab out of a field it refuses: refused before the focus moves,
        // so that the focus, and what a screen reader follows, never goes
        // to the next control and back.
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        Bound* field = tab && (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0
                           ? find(watched)
                           : nullptr;
        if (field != nullptr && isEdit(field->table->kind) && canTakeFocus(*field)) {
            QWidget* next = tabTarget(field->widget, key->key() == Qt::Key_Tab);
            if (next == nullptr || next->objectName() != res::idName(res::ctl::kCancel)) {
                if (const std::optional<std::string> why = refusal(*field)) {
                    refuse(field->widget, *why);
                    return true;
                }
            }
        }
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() != QEvent::FocusOut || checking_)
        return QWidget::eventFilter(watched, event);
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return QWidget::eventFilter(watched, event);
    // Leaving for Cancel checks nothing: the sheet is about to discard it all.
    if (QWidget* next = QApplication::focusWidget();
        next != nullptr && next->objectName() == res::idName(res::ctl::kCancel)) {
        return QWidget::eventFilter(watched, event);
    }
    // Leaving a field checks that field alone.
    Bound* b = find(watched);
    if (b != nullptr && isEdit(b->table->kind)) {
        auto* edit = static_cast<QLineEdit*>(b->widget);
        switch (b->table->kind) {
            case ControlKind::CodeId:
            case ControlKind::OneChar:
            case ControlKind::Text: {
                // Set only when it changes: setting a text deletes and
                // inserts it anew, which a screen reader reads again.
                const QString shown = toQString(normalized(*b->table, toBytes(edit->text())));
                if (shown != edit->text())
                    edit->setText(shown);
                break;
            }
            default:
                break;
        }
        if (canTakeFocus(*b)) {
            if (const std::optional<std::string> why = refusal(*b))
                refuseLeaving(edit, *why);
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace brindle::pages

#include "settings_page.moc"
