#include "pages/sheet_tabs.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>
#include <algorithm>

namespace brindle::pages {

namespace {

QStyleOptionTab tabOption(const QWidget* widget, const QString& text) {
    QStyleOptionTab opt;
    opt.initFrom(widget);
    opt.text = text;
    opt.shape = QTabBar::RoundedNorth;
    return opt;
}

}  // namespace

SheetTabs::SheetTabs(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SheetTabs::addTab(const QString& text) {
    texts_.push_back(text);
    if (current_ < 0)
        current_ = 0;
    placeTabs();
    updateGeometry();
}

void SheetTabs::setCurrentIndex(int index) {
    if (index < 0 || index >= count() || index == current_)
        return;
    current_ = index;
    placeTabs();
    update();
}

// The size a tab bar gives the tab: its caption in the style's frame.
QSize SheetTabs::tabSize(int index) const {
    const QStyleOptionTab opt = tabOption(this, tabText(index));
    const int hspace = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &opt, this);
    const int vspace = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &opt, this);
    const QFontMetrics metrics = fontMetrics();
    const QSize contents(metrics.size(Qt::TextShowMnemonic, opt.text).width() + hspace,
                         metrics.height() + vspace);
    return style()->sizeFromContents(QStyle::CT_TabBarTab, &opt, contents, this);
}

int SheetTabs::rowHeight() const {
    int height = 0;
    for (int i = 0; i < count(); ++i)
        height = std::max(height, tabSize(i).height());
    return height;
}

int SheetTabs::oneRowWidth() const {
    int width = 0;
    for (int i = 0; i < count(); ++i)
        width += tabSize(i).width();
    return width;
}

std::vector<std::vector<int>> SheetTabs::pack(int width) const {
    std::vector<std::vector<int>> rows;
    int used = 0;
    for (int i = 0; i < count(); ++i) {
        const int w = tabSize(i).width();
        // A tab wider than the whole width still gets a row of its own.
        if (rows.empty() || (width > 0 && used + w > width && !rows.back().empty())) {
            rows.emplace_back();
            used = 0;
        }
        rows.back().push_back(i);
        used += w;
    }
    return rows;
}

int SheetTabs::rowsFor(int width) const {
    return static_cast<int>(pack(width).size());
}

int SheetTabs::heightForWidth(int width) const {
    return std::max(1, rowsFor(width)) * rowHeight();
}

QSize SheetTabs::sizeHint() const {
    return {oneRowWidth(), rowHeight()};
}

QSize SheetTabs::minimumSizeHint() const {
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, tabSize(i).width());
    return {widest, heightForWidth(width())};
}

QRect SheetTabs::tabRect(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= rects_.size())
        return {};
    return rects_[static_cast<std::size_t>(index)];
}

// Lays the rows out: each stretched to the full width when there are
// several, the current tab's row at the bottom, next to the pages.
void SheetTabs::placeTabs() {
    rects_.assign(texts_.size(), QRect());
    const std::vector<std::vector<int>> rows = pack(width());
    if (rows.empty())
        return;
    const int n = static_cast<int>(rows.size());
    int currentRow = n - 1;
    for (int r = 0; r < n; ++r) {
        if (std::find(rows[static_cast<std::size_t>(r)].begin(),
                      rows[static_cast<std::size_t>(r)].end(),
                      current_) != rows[static_cast<std::size_t>(r)].end())
            currentRow = r;
    }
    const int h = rowHeight();
    for (int r = 0; r < n; ++r) {
        const std::vector<int>& row = rows[static_cast<std::size_t>(r)];
        // Row `currentRow` is drawn last, the others keep their order above it.
        const int shown = (r - currentRow - 1 + 2 * n) % n;
        int natural = 0;
        for (int i : row)
            natural += tabSize(i).width();
        const int extra = n > 1 ? std::max(0, width() - natural) : 0;
        int x = 0;
        int given = 0;
        for (std::size_t k = 0; k < row.size(); ++k) {
            // The spare width shared out evenly; the last tab takes the rest.
            const int share =
                k + 1 == row.size() ? extra - given : extra / static_cast<int>(row.size());
            given += share;
            const int w = tabSize(row[k]).width() + share;
            rects_[static_cast<std::size_t>(row[k])] = QRect(x, shown * h, w, h);
            x += w;
        }
    }
}

void SheetTabs::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const std::vector<std::vector<int>> rows = pack(width());
    // The current tab last, so that it is drawn over its neighbours.
    auto draw = [&](const std::vector<int>& row, std::size_t k) {
        const int index = row[k];
        QStyleOptionTab opt = tabOption(this, tabText(index));
        opt.rect = tabRect(index);
        opt.row = 0;
        if (row.size() == 1)
            opt.position = QStyleOptionTab::OnlyOneTab;
        else if (k == 0)
            opt.position = QStyleOptionTab::Beginning;
        else if (k + 1 == row.size())
            opt.position = QStyleOptionTab::End;
        else
            opt.position = QStyleOptionTab::Middle;
        opt.selectedPosition = QStyleOptionTab::NotAdjacent;
        if (k > 0 && row[k - 1] == current_)
            opt.selectedPosition = QStyleOptionTab::PreviousIsSelected;
        else if (k + 1 < row.size() && row[k + 1] == current_)
            opt.selectedPosition = QStyleOptionTab::NextIsSelected;
        if (index == current_) {
            opt.state |= QStyle::State_Selected;
            if (hasFocus())
                opt.state |= QStyle::State_HasFocus;
        } else {
            opt.state &= ~QStyle::State_HasFocus;
        }
        style()->drawControl(QStyle::CE_TabBarTab, &opt, &painter, this);
        if (index == current_ && hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = style()->subElementRect(QStyle::SE_TabBarTabText, &opt, this);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
    };
    const std::vector<int>* currentRow = nullptr;
    std::size_t currentAt = 0;
    for (const std::vector<int>& row : rows) {
        for (std::size_t k = 0; k < row.size(); ++k) {
            if (row[k] == current_) {
                currentRow = &row;
                currentAt = k;
            } else {
                draw(row, k);
            }
        }
    }
    if (currentRow != nullptr)
        draw(*currentRow, currentAt);
}

void SheetTabs::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < count(); ++i) {
        if (tabRect(i).contains(event->position().toPoint())) {
            emit tabChosen(i);
            return;
        }
    }
}

void SheetTabs::step(int step) {
    if (count() > 0)
        emit tabChosen(((current_ + step) % count() + count()) % count());
}

void SheetTabs::keyPressEvent(QKeyEvent* event) {
    const int by = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    if (by == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    step(by);
}

void SheetTabs::resizeEvent(QResizeEvent*) {
    placeTabs();
}

void SheetTabs::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        placeTabs();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

}  // namespace brindle::pages

namespace brindle::pages {

SheetBook::SheetBook(QWidget* parent) : QWidget(parent) {
    stack_ = new QStackedWidget(this);
    tabs_ = new SheetTabs(this);
}

void SheetBook::addPage(QWidget* page, const QString& caption) {
    pages_.push_back(page);
    stack_->addWidget(page);
    tabs_->addTab(caption);
}

void SheetBook::setCurrentIndex(int index) {
    stack_->setCurrentIndex(index);
    tabs_->setCurrentIndex(index);
    update();
}

bool SheetBook::scrolls(int index) const {
    return stack_->widget(index) != pages_.at(static_cast<std::size_t>(index));
}

namespace {

// The pane of a book at `rect`, as the style draws a tab widget's pane.
QStyleOptionTabWidgetFrame paneOption(const QWidget* book, QRect rect) {
    QStyleOptionTabWidgetFrame opt;
    opt.initFrom(book);
    opt.shape = QTabBar::RoundedNorth;
    opt.lineWidth = book->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, book);
    opt.rect = rect;
    return opt;
}

}  // namespace

QMargins SheetBook::paneMargins() const {
    const QStyleOptionTabWidgetFrame opt = paneOption(this, QRect(0, 0, 400, 400));
    const QRect contents = style()->subElementRect(QStyle::SE_TabWidgetTabContents, &opt, this);
    return {contents.left(), contents.top(), opt.rect.right() - contents.right(),
            opt.rect.bottom() - contents.bottom()};
}

int SheetBook::pageWidth(int width) const {
    const QMargins frame = paneMargins();
    return width - frame.left() - frame.right();
}

int SheetBook::overlap() const {
    return style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
}

int SheetBook::tabsWidth(int most) const {
    const int one = tabs_->oneRowWidth();
    if (one <= most)
        return one;
    const int rows = tabs_->rowsFor(most);
    for (int width = one / rows; width < most; width += 4) {
        if (tabs_->rowsFor(width) <= rows)
            return width;
    }
    return most;
}

QRect SheetBook::paneRect() const {
    const int top = std::max(0, tabs_->heightForWidth(width()) - overlap());
    return {0, top, width(), height() - top};
}

void SheetBook::scroll(int index) {
    QWidget* page = pages_.at(static_cast<std::size_t>(index));
    // The page keeps its full size and the area scrolls over it.
    page->setMinimumSize(page->sizeHint());
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    stack_->removeWidget(page);
    area->setWidget(page);
    stack_->insertWidget(index, area);
}

void SheetBook::fit(QSize most) {
    ensurePolished();
    const QMargins frame = paneMargins();
    const int frameW = frame.left() + frame.right();
    const int frameH = frame.top() + frame.bottom();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // The room a page has in a book `width` wide.
    auto room = [&](int width) {
        return QSize(width - frameW,
                     most.height() - (tabs_->heightForWidth(width) - overlap()) - frameH);
    };
    int width = 0;
    for (QWidget* page : pages_)
        width = std::max(width, page->sizeHint().width() + frameW);
    width = std::min(most.width(), std::max(width, tabsWidth(most.width())));
    // A page that scrolls up and down needs its width and a scroll bar; a
    // wider book may take fewer rows of tabs, which only leaves more room.
    for (int pass = 0; pass < 2; ++pass) {
        const QSize r = room(width);
        for (QWidget* page : pages_) {
            const QSize hint = page->sizeHint();
            if (hint.height() > r.height())
                width = std::min(most.width(), std::max(width, hint.width() + bar + frameW));
        }
    }
    const QSize r = room(width);
    int pageHeight = 0;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        QSize hint = pages_[i]->sizeHint();
        if (hint.width() > r.width())
            hint.rheight() += bar;
        if (hint.height() > r.height() || hint.width() > r.width())
            scroll(static_cast<int>(i));
        pageHeight = std::max(pageHeight, std::min(hint.height(), r.height()));
    }
    stack_->setCurrentIndex(tabs_->currentIndex());
    setFixedSize(width, tabs_->heightForWidth(width) - overlap() + frameH + pageHeight);
}

void SheetBook::keyPressEvent(QKeyEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
        case Qt::Key_Tab:
        case Qt::Key_PageDown:
            tabs_->step(1);
            return;
        case Qt::Key_Backtab:
        case Qt::Key_PageUp:
            tabs_->step(-1);
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void SheetBook::resizeEvent(QResizeEvent*) {
    tabs_->setGeometry(0, 0, width(), tabs_->heightForWidth(width()));
    stack_->setGeometry(paneRect().marginsRemoved(paneMargins()));
    tabs_->raise();
}

void SheetBook::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionTabWidgetFrame opt = paneOption(this, paneRect());
    opt.selectedTabRect = tabs_->tabRect(tabs_->currentIndex());
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &opt, &painter, this);
}

}  // namespace brindle::pages
