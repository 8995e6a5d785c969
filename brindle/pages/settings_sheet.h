#pragma once
// A property sheet: pages on tabs with OK and Cancel. A tab change or OK
// first asks the current page to validate. OK commits every page that was
// shown, in tab order; Cancel lets every page put back what it wrote
// through, so the document ends as it was.

#include <QDialog>
#include <vector>

class QTabWidget;

namespace brindle::pages {

class SettingsPage;

class SettingsSheet : public QDialog {
    Q_OBJECT

public:
    explicit SettingsSheet(const QString& caption, QWidget* parent = nullptr);

    // The sheet takes the page; the first page added is shown first.
    void addPage(SettingsPage* page);
    int pageCount() const { return static_cast<int>(pages_.size()); }
    SettingsPage* page(int index) const { return pages_.at(static_cast<std::size_t>(index)); }
    QTabWidget* tabs() const { return tabs_; }
    // Makes page `index` the active tab (the same road as a click on it).
    void setActivePage(int index);

public slots:
    void accept() override;
    void reject() override;

private:
    void onTabChanged(int index);

    QTabWidget* tabs_ = nullptr;
    std::vector<SettingsPage*> pages_;
    int current_ = -1;
    bool switching_ = false;
};

}  // namespace brindle::pages
