#pragma once
// The tabs and pages of a settings sheet. Every caption is shown at once:
// as many rows of tabs as the width needs, about as long as each other and
// each stretched to the full width, the first row on top. A row stays where
// it is whichever tab is chosen, so that a tab is always where the user saw
// it last; the chosen tab is drawn raised in its row. The book takes one
// size for all its pages, the largest of them within given bounds; a page
// that is still larger scrolls inside the book.
//
// Assistive technology sees the tabs as a page tab list with one page tab
// per caption, its selected state and a press action that chooses it.

#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <vector>

class QStackedWidget;

namespace brindle::pages {

class SheetTabs : public QWidget {
    Q_OBJECT

public:
    explicit SheetTabs(QWidget* parent = nullptr);

    void addTab(const QString& text);
    int count() const { return static_cast<int>(texts_.size()); }
    QString tabText(int index) const { return texts_.at(static_cast<std::size_t>(index)); }
    int currentIndex() const { return current_; }
    void setCurrentIndex(int index);

    // The width that shows every tab in one row.
    int oneRowWidth() const;
    // How many rows the tabs take at `width`.
    int rowsFor(int width) const;
    // The narrowest width that shows the tabs in no more rows than `width`.
    int narrowestWidth(int width) const;
    int rowCount() const { return rowsFor(width()); }
    // Where tab `index` is drawn.
    QRect tabRect(int index) const;
    // Whether the current tab is in the row next to the pages.
    bool currentInLastRow() const;
    // Asks for the tab `step` places on from the current one, round the end.
    void step(int step);
    // Asks for tab `index`, as a click on it does.
    void choose(int index);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A click or a key asks for tab `index`.
    void tabChosen(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    QSize tabSize(int index) const;
    int rowHeight() const;
    // The tabs of each row at `width`, in tab order, as many to a row as fit.
    std::vector<std::vector<int>> pack(int width) const;
    void placeTabs();
    // Tells assistive technology that tab `index` is now the chosen one.
    void announce(int index);

    std::vector<QString> texts_;
    std::vector<std::vector<int>> rows_;
    std::vector<QRect> rects_;
    int current_ = -1;
};

// A text as it reads without its access key: "&Cancel" reads "Cancel" and
// "Code 4 && Code 5" reads "Code 4 & Code 5".
QString withoutAccessKey(const QString& text);

class SheetBook : public QWidget {
    Q_OBJECT

public:
    explicit SheetBook(QWidget* parent = nullptr);

    SheetTabs* tabs() const { return tabs_; }
    void addPage(QWidget* page, const QString& caption);
    // Shows page `index` and marks its tab.
    void setCurrentIndex(int index);
    // Whether page `index` sits in a scroll area.
    bool scrolls(int index) const;

    // The widest a page may be in a book `width` wide.
    int pageWidth(int width) const;

    // Fixes the book's size: wide enough for the widest page and, where
    // `most` allows, for one row of tabs (else for as few rows as fit),
    // high enough for the highest page. A page larger than what is left
    // within `most` scrolls.
    void fit(QSize most);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The space the pane's frame takes around a page, and how far the tabs
    // reach into the pane.
    QMargins paneMargins() const;
    int overlap() const;
    QRect paneRect() const;
    void scroll(int index);

    SheetTabs* tabs_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    std::vector<QWidget*> pages_;
};

}  // namespace brindle::pages
