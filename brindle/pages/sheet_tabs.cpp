#include "pages/sheet_tabs.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>
#include <algorithm>
#include <optional>

#include "accessible_parts.h"
#include "field_names.h"
#include "res/ids.h"
#include "res/strings.h"
#include "window_place.h"

namespace brindle::pages {

QString withoutAccessKey(const QString& text) {
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            ++i;
            if (i == text.size())
                break;
        }
        plain += text[i];
    }
    return plain;
}

namespace {

QStyleOptionTab tabOption(const QWidget* widget, const QString& text) {
    QStyleOptionTab opt;
    opt.initFrom(widget);
    opt.text = text;
    opt.shape = QTabBar::RoundedNorth;
    return opt;
}

// One tab of the strip for assistive technology: a page tab named by its
// caption, selected while it is the current one, pressed to choose it.
class TabAccessible : public fennick::AccessiblePart<SheetTabs>, public QAccessibleActionInterface {
public:
    TabAccessible(SheetTabs* tabs, int index) : AccessiblePart(tabs), index_(index) {}

    bool isValid() const override { return strip() != nullptr; }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QString text(QAccessible::Text t) const override {
        const SheetTabs* tabs = strip();
        if (tabs == nullptr || t != QAccessible::Name)
            return {};
        return withoutAccessKey(tabs->tabText(index_));
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        const SheetTabs* tabs = strip();
        if (tabs == nullptr)
            return s;
        s.selectable = true;
        s.focusable = true;
        const bool current = tabs->currentIndex() == index_;
        s.selected = current;
        s.focused = current && tabs->hasFocus();
        s.disabled = !tabs->isEnabled();
        s.invisible = !tabs->isVisible();
        return s;
    }
    QRect rect() const override {
        const SheetTabs* tabs = strip();
        if (tabs == nullptr)
            return {};
        const QRect r = tabs->tabRect(index_);
        return {tabs->mapToGlobal(r.topLeft()), r.size()};
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (SheetTabs* tabs = strip(); tabs != nullptr && name == pressAction())
            tabs->choose(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }


private:
    // The strip while it still has this tab; null after.
    SheetTabs* strip() const {
        SheetTabs* tabs = owner_.data();
        return tabs != nullptr && index_ < tabs->count() ? tabs : nullptr;
    }

    int index_;
};

// The strip for assistive technology: a page tab list with a child per tab.
// The children are made when asked for and kept, registered, until the
// strip goes.
class TabsAccessible : public QAccessibleWidget {
public:
    explicit TabsAccessible(SheetTabs* tabs) : QAccessibleWidget(tabs, QAccessible::PageTabList) {}

    int childCount() const override { return tabs()->count(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= tabs()->count())
            return nullptr;
        return parts_.at(index, [&] { return new TabAccessible(tabs(), index); });
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return parts_.indexOf(child);
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint at = tabs()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < tabs()->count(); ++i) {
            if (tabs()->tabRect(i).contains(at))
                return child(i);
        }
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        return tabs()->hasFocus() ? child(tabs()->currentIndex()) : nullptr;
    }

private:
    SheetTabs* tabs() const { return static_cast<SheetTabs*>(widget()); }

    mutable fennick::AccessibleParts parts_;
};

// Tells assistive technology of `type` (focus, selection) on tab `index`.
void tell(SheetTabs* tabs, QAccessible::Event type, int index) {
    QAccessibleEvent event(tabs, type);
    event.setChild(index);
    QAccessible::updateAccessibility(&event);
}

QAccessibleInterface* tabsAccessible(const QString& className, QObject* object) {
    auto* tabs = qobject_cast<SheetTabs*>(object);
    if (tabs == nullptr || className != QLatin1String(SheetTabs::staticMetaObject.className()))
        return nullptr;
    return new TabsAccessible(tabs);
}

}  // namespace

SheetTabs::SheetTabs(QWidget* parent) : QWidget(parent) {
    static const bool accessible = (QAccessible::installFactory(tabsAccessible), true);
    Q_UNUSED(accessible);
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
    update();
    announce(index);
}

void SheetTabs::announce(int index) {
    if (!QAccessible::isActive())
        return;
    if (hasFocus())
        tell(this, QAccessible::Focus, index);
    tell(this, QAccessible::Selection, index);
}

// The focus is on the current tab, not on the strip as a whole. Qt tells
// of the strip's focus once this event is over; the tab's comes after it,
// so that a listener ends on the tab, by its name.
void SheetTabs::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (!QAccessible::isActive())
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (hasFocus() && current_ >= 0)
                tell(this, QAccessible::Focus, current_);
        },
        Qt::QueuedConnection);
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

int SheetTabs::narrowestWidth(int width) const {
    if (width <= 0)
        return oneRowWidth();
    // More width never takes more rows.
    const std::size_t rows = pack(width).size();
    int narrow = 0;
    int wide = width;
    while (narrow + 1 < wide) {
        const int mid = (narrow + wide) / 2;
        if (pack(mid).size() <= rows)
            wide = mid;
        else
            narrow = mid;
    }
    return wide;
}

// Lays the rows out in tab order from the top, each stretched to the full
// width when there are several.
void SheetTabs::placeTabs() {
    rects_.assign(texts_.size(), QRect());
    // Packed at the narrowest width that takes as many rows, the rows come
    // out about as long as each other.
    rows_ = pack(narrowestWidth(width()));
    const int n = static_cast<int>(rows_.size());
    const int h = rowHeight();
    for (int r = 0; r < n; ++r) {
        const std::vector<int>& row = rows_[static_cast<std::size_t>(r)];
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
            rects_[static_cast<std::size_t>(row[k])] = QRect(x, r * h, w, h);
            x += w;
        }
    }
}

bool SheetTabs::currentInLastRow() const {
    return !rows_.empty() &&
           std::find(rows_.back().begin(), rows_.back().end(), current_) != rows_.back().end();
}

void SheetTabs::paintEvent(QPaintEvent*) {
    QPainter painter(this);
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
    // Row by row from the top, so that a row covers what the chosen tab of
    // the row above draws below its edge; in its row the chosen tab last,
    // over its neighbours.
    for (const std::vector<int>& row : rows_) {
        std::optional<std::size_t> currentAt;
        for (std::size_t k = 0; k < row.size(); ++k) {
            if (row[k] == current_)
                currentAt = k;
            else
                draw(row, k);
        }
        if (currentAt)
            draw(row, *currentAt);
    }
}

void SheetTabs::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < count(); ++i) {
        if (tabRect(i).contains(event->position().toPoint())) {
            choose(i);
            return;
        }
    }
}

void SheetTabs::choose(int index) {
    if (index >= 0 && index < count())
        emit tabChosen(index);
}

void SheetTabs::step(int step) {
    if (count() > 0)
        choose(((current_ + step) % count() + count()) % count());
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
    fennick::nameField(tabs_, res::loadString(res::str::kSheetPagesName));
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

QRect SheetBook::paneRect() const {
    const int top = std::max(0, tabs_->heightForWidth(width()) - overlap());
    return {0, top, width(), height() - top};
}

void SheetBook::scroll(int index) {
    QWidget* page = pages_.at(static_cast<std::size_t>(index));
    // The page keeps its full size and the area scrolls over it.
    page->setMinimumSize(page->sizeHint());
    // It brings into view the control that the focus moves to.
    auto* area = new fennick::ScrollingBody;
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
    width = std::min(most.width(), std::max(width, tabs_->narrowestWidth(most.width())));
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

void SheetBook::resizeEvent(QResizeEvent*) {
    tabs_->setGeometry(0, 0, width(), tabs_->heightForWidth(width()));
    stack_->setGeometry(paneRect().marginsRemoved(paneMargins()));
    tabs_->raise();
}

void SheetBook::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionTabWidgetFrame opt = paneOption(this, paneRect());
    // The pane opens under the chosen tab where that tab touches it.
    if (tabs_->currentInLastRow())
        opt.selectedTabRect = tabs_->tabRect(tabs_->currentIndex());
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &opt, &painter, this);
}

}  // namespace brindle::pages
