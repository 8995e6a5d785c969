#pragma once
// The one generic settings page: it builds its controls from a PageSpec,
// binds each to its document field, checks typed numbers against the
// field's range and writes back only what the user changed.
//
// Life of a page in a sheet run:
// - built with the records it edits; the write-through fields (the enable
//   pages' check boxes) are remembered for Cancel;
// - prepare(): the controls are made (the sheet does this for every page
//   before it is shown, to know its size);
// - activate(): the first time, the controls are filled from the document;
//   every time, they are enabled by the model and by the `selected` flags
//   as the document now holds them;
// - validate(): the fields OK would write that the user can reach and
//   changed are checked; the first refused one is reported and gets the
//   focus (a value the program put there is never refused while the
//   field's range is the one it came under; once a check box of the page
//   changes that range, the value is checked against the new one and a
//   refusal names the field); leaving a field checks that field alone;
// - a Default button puts the controls it serves back to their defaults
//   and tells, at the focus, which of them changed and to what;
// - commit() on OK (only for a page that was shown): every visible control
//   whose value the user, a Default button or a click changed is written to
//   its field, a greyed one too (it shows the value it holds) unless its
//   value would be refused: that keeps the stored one;
// - cancel(): the write-through fields get their first values back.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/settings_records.h"
#include "pages/page_table.h"

class QGridLayout;
class QLabel;

namespace brindle {
class Interaction;
}

namespace brindle::pages {

// What a Default button is heard to have done: the controls it changed,
// each as "<label> <value>", or nothing.
inline constexpr const char* kDefaultsSetNews = "Defaults set: %1.";
inline constexpr const char* kDefaultsUnchangedNews = "Defaults set: nothing changed.";

class SettingsPage : public QWidget {
    Q_OBJECT

public:
    // `block` is the model block of a raw-block model (empty otherwise),
    // `ssi` the SSI parameter values of models 17 and 19.
    SettingsPage(const PageSpec& table, SettingsRecords& records, std::int32_t model,
                 Interaction& ui, QWidget* parent = nullptr, std::span<std::uint8_t> block = {},
                 std::span<std::uint8_t> ssi = {});
    ~SettingsPage() override;

    // The imager model's records (its all-items words) and option words;
    // the write-through words are remembered for Cancel.
    void setImagerWords(std::span<std::int32_t> records, std::span<std::int32_t> options);

    const PageSpec& table() const { return table_; }
    std::int32_t model() const { return model_; }
    virtual bool wasShown() const { return loaded_; }

    // Makes the controls (without values); activate() does it when needed.
    virtual void prepare();
    // Puts fewer sections side by side, while the page is wider than `width`.
    virtual void fitWidth(int width);
    virtual void activate();
    virtual bool validate();
    virtual void commit();
    virtual void cancel();

    // The widget of control `id` (made by prepare()), or null.
    QWidget* control(int id) const;
    // The label shown for control `id` (its text for a check box), or null.
    QLabel* labelOf(int id) const;

    // Runs a button's action; the supplement dialog by default.
    using ActionHandler = std::function<void(PageAction, SettingsPage&)>;
    void setActionHandler(ActionHandler handler) { actionHandler_ = std::move(handler); }

    // The records the page edits.
    SettingsRecords& records() { return records_; }
    Interaction& interaction() { return ui_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The range message of the pages, through the interaction seam.
    void refuseNumber(QWidget* edit, std::int32_t lo, std::int32_t hi, bool parsed);
    // A refused entry: the message, then the focus in the field, all selected.
    void refuse(QWidget* edit, const std::string& message);

private:
    struct Bound;
    // A number field's accepted range: lowest, highest.
    using Limits = std::pair<std::int32_t, std::int32_t>;

    void build();
    void placeSections(int perRow);
    void makeControl(const ControlSpec& c, Bound& b, QWidget* box, QGridLayout* layout, int& row);
    void load(Bound& b);
    void applyEnabling();
    bool changed(const Bound& b) const;
    // Why the field's value cannot be taken; nothing when it can, or when
    // the program put it there and its range has not changed since.
    std::optional<std::string> refusal(const Bound& b) const;
    // The range a number field accepts as the page now shows (a check box
    // of the page may narrow it); nothing for other controls.
    std::optional<Limits> rangeOf(const Bound& b) const;
    // The text the field shows is the program's, under the range now in force.
    void keepShownText(Bound& b) const;
    bool canTakeFocus(const Bound& b) const;
    // refuse() for a field the focus is leaving: the focus comes back once
    // the move has ended.
    void refuseLeaving(QWidget* edit, const std::string& message);
    static void focusRefused(QWidget* widget);
    bool written(const Bound& b) const;
    bool flagSet(FieldRef flag) const;
    static bool hasValue(const Bound& b);
    std::int32_t readWord(const Bound& b) const;
    void writeWord(const Bound& b, std::int32_t value);
    std::string readText(const Bound& b) const;
    void writeText(const Bound& b, const std::string& text);
    const BlockBinding* blockBinding(const ControlSpec& c) const;
    std::span<std::uint8_t> bytesOf(const BlockBinding& binding) const;
    void applyDefaults(const ControlSpec& button);
    // A control as a screen reader names it, and what it says the control
    // holds (a null text for buttons and the preview).
    QString spokenName(const Bound& b) const;
    QString spokenValue(const Bound& b) const;
    std::int32_t* imagerWord(const ImagerWord& word) const;
    std::int32_t readImager(const ImagerWord& word) const;
    void writeImager(const ImagerWord& word, std::int32_t value);
    const Bound* boundOf(const ControlSpec& c) const;
    void applyFollows(const ControlSpec& c, int index);
    int checkedIndex(int radioGroup) const;
    int shownIndex(const ControlSpec& c, std::int32_t stored) const;
    std::int32_t storedValue(const ControlSpec& c, int index) const;
    std::string normalized(const ControlSpec& c, const std::string& text) const;
    void write(const Bound& b);
    Bound* find(QObject* widget);

    const PageSpec& table_;
    SettingsRecords& records_;
    std::int32_t model_;
    Interaction& ui_;
    bool built_ = false;
    bool loaded_ = false;
    // The section boxes, placed `perRow_` to a row.
    std::vector<QWidget*> sections_;
    int perRow_ = 1;
    bool checking_ = false;
    // Set while the page fills its controls from the document: what the
    // controls then emit is not a change of the user's.
    bool loading_ = false;
    std::vector<Bound> bound_;
    std::span<std::uint8_t> block_;
    std::span<std::uint8_t> ssi_;
    std::span<std::int32_t> imagerRecords_;
    std::span<std::int32_t> imagerOptions_;
    std::vector<std::pair<const ImagerWord*, std::int32_t>> restoreImager_;
    // Words that pressed Default buttons set whole at OK.
    std::vector<std::pair<int, std::int32_t>> pendingResets_;
    std::vector<std::pair<FieldRef, std::int32_t>> restore_;
    // Write-through block values as they were: the binding and its bytes.
    std::vector<std::pair<BlockBinding, std::vector<std::uint8_t>>> restoreBlock_;
    ActionHandler actionHandler_;
};

}  // namespace brindle::pages
