#pragma once
// A property sheet: pages on tabs with OK and Cancel. A tab change or OK
// first asks the current page to validate. OK commits every page that was
// shown, in tab order; Cancel (or Esc) lets every page put back what it
// wrote through, so the document ends as it was. Tab runs from the tabs
// through the current page's controls to OK and Cancel; Ctrl+Tab,
// Ctrl+Shift+Tab, Ctrl+PgDown and Ctrl+PgUp turn the pages from anywhere in
// the sheet and put the focus on the new page's tab.
//
// The sheet opens at its final size: every page is built before the sheet
// is first shown, and the sheet takes the size of the largest, within
// kMostSheetSize and within the room the screen it opens on leaves (its
// available area less the window's frame); a page larger than that scrolls
// between the tabs and the buttons. Its tabs show every caption at once, in
// rows.

#include <QDialog>
#include <QSize>
#include <vector>

#include "pages/sheet_tabs.h"

class QDialogButtonBox;

namespace brindle::pages {

class SettingsPage;

// The largest a sheet may be on any screen.
inline constexpr QSize kMostSheetSize{1024, 740};

class SettingsSheet : public QDialog {
    Q_OBJECT

public:
    explicit SettingsSheet(const QString& caption, QWidget* parent = nullptr);

    // The sheet takes the page; the first page added is shown first.
    void addPage(SettingsPage* page);
    int pageCount() const { return static_cast<int>(pages_.size()); }
    SettingsPage* page(int index) const { return pages_.at(static_cast<std::size_t>(index)); }
    SheetTabs* tabs() const;
    SheetBook* book() const { return book_; }
    // Makes page `index` the active tab (the same road as a click on it).
    void setActivePage(int index);

    void setVisible(bool visible) override;

public slots:
    void accept() override;
    void reject() override;

private:
    // Makes page `index` the active one; `byKeys`: a page key asked for it.
    void turnTo(int index, bool byKeys);
    // Builds every page and fixes the sheet's size.
    void fitToPages();
    void orderTabChain();

    SheetBook* book_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    std::vector<SettingsPage*> pages_;
    int current_ = -1;
    bool fitted_ = false;
};

}  // namespace brindle::pages
