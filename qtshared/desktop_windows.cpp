#include "desktop_windows.h"

#include "field_names.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontMetrics>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "application_watch.h"
#include "combo_boxes.h"
#include "dialog_keys.h"
#include "item_views.h"
#include "menu_items.h"
#include "style_icons.h"
#include "window_place.h"

namespace fennick {
namespace {

// Window managers put the icon and the minimise, maximise and close buttons
// into the title bar, each about as wide as the bar is high, and leave a
// margin at either end.
constexpr int kTitleBarButtons = 4;
constexpr int kTitleBarMargins = 2;

// Fits a dialog to its title.
void titleWidthRule(QObject* watched, QEvent* event) {
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (!dialog || !dialog->isWindow())
        return;
    // The width is settled before the dialog centres itself over its
    // parent and before the window reaches the screen: one widened after it
    // was centred is off centre, and a window that changes its size while
    // the window manager is taking it may end up in the screen's top-left
    // corner with its title bar off screen.
    if (event->type() == QEvent::Show) {
        fitTitle(*dialog);
        return;
    }
    // A layout that fixes the dialog's size may narrow it again, and the
    // title may change. A size the window system reports (a spontaneous
    // resize) is not answered: the window keeps the least width the title
    // needs in any case, and a report may give a size the window had only
    // for a moment, while the window manager was taking it, with a place
    // Qt then holds for it; a resize in answer would send the window
    // there.
    if (((event->type() == QEvent::Resize && !event->spontaneous()) ||
         event->type() == QEvent::WindowTitleChange) &&
        dialog->isVisible())
        fitTitle(*dialog);
}

// Gives the keyboard back to the window under one that closes. Window
// managers hand it on as a window closes, but not always: openbox gives it
// to no window when a dialog and the question asked over it close together
// (Yes to "replace the file?"), and a keyboard user is then left without a
// window to type into. Once the events of the moment have run, the modal
// window still open, or else the window the closed one was opened over, is
// activated where no shown window of the application is active (on X11).
// Only where the application had the keyboard: a window closing behind
// another program's takes nothing from it.
void keyboardBackRule(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Hide || event->spontaneous())
        return;
    auto* window = qobject_cast<QWidget*>(watched);
    if (!window || !window->isWindow())
        return;
    const Qt::WindowType type = window->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop)
        return;
    // Qt has taken the closing window's activation from it by now; the
    // application stays active until the window system moves the keyboard.
    // A Wayland compositor gives the keyboard on by itself, and lets no
    // client take it.
    if (QGuiApplication::applicationState() != Qt::ApplicationActive ||
        QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    QPointer<QWidget> under = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    QTimer::singleShot(0, qApp, [under] {
        const QWidget* active = QApplication::activeWindow();
        if (active != nullptr && active->isVisible())
            return;
        QWidget* next = QApplication::activeModalWidget();
        if (next == nullptr)
            next = under;
        if (next != nullptr && next->isVisible())
            next->activateWindow();
    });
}

// The font window managers draw titles in.
QFont titleFont() {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return font;
}

}  // namespace

int titleBarHeight(const QWidget& window) {
    // A family's bold face has its regular face's line height, near enough
    // for this estimate: the regular face is the one every window already
    // uses, so the main window's first estimate of its frame loads no font.
    return std::max(window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window),
                    QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).height());
}

int titleBarWidth(const QWidget& window) {
    const int text = QFontMetrics(titleFont()).horizontalAdvance(window.windowTitle());
    return text + (kTitleBarButtons + kTitleBarMargins) * titleBarHeight(window);
}

void fitTitle(QWidget& window) {
    const int needed = titleBarWidth(window);
    // A message box fixes its own size from its layout whenever it is shown
    // or its contents change: the title's width goes into that layout, as
    // the least width of the button row that spans it.
    if (auto* box = qobject_cast<QMessageBox*>(&window)) {
        auto* buttons = box->findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
        if (buttons && box->layout()) {
            const QMargins margins = box->layout()->contentsMargins() + box->contentsMargins();
            buttons->setMinimumWidth(std::max(0, needed - margins.left() - margins.right()));
            return;
        }
    }
    if (window.width() >= needed && window.minimumWidth() >= needed)
        return;
    if (window.minimumWidth() == window.maximumWidth()) {
        window.setFixedWidth(std::max(needed, window.minimumWidth()));
    } else {
        window.setMinimumWidth(std::max(needed, window.minimumWidth()));
        window.resize(std::max(needed, window.width()), window.height());
    }
}

void setUpDesktopWindows(const QIcon& icon) {
    setUpDeferredStyleIcons();
    QApplication::setWindowIcon(icon);
    // Every window's rules, in the order each event meets them. A dialog
    // takes the width its title needs before it is placed.
    watchApplication({groupNameRule, ellipsisButtonRule, titleWidthRule, placementRule,
                      keyboardBackRule, dialogKeysRule, comboTextRule, comboTypeAheadRule,
                      menuItemRule, tipDescriptionRule, currentItemRule});
    // Dialogs are heard with their static texts as their description.
    setUpStaticTexts();
}

}  // namespace fennick
