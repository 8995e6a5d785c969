#include "desktop_windows.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace fennick {
namespace {

// Window managers put the icon and the minimise, maximise and close buttons
// into the title bar, each about as wide as the bar is high, and leave a
// margin at either end.
constexpr int kTitleBarButtons = 4;
constexpr int kTitleBarMargins = 2;

const char* const kFitterName = "fennick-title-fitter";

class TitleFitter final : public QObject {
public:
    explicit TitleFitter(QObject* parent) : QObject(parent) {
        setObjectName(QLatin1String(kFitterName));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (!dialog || !dialog->isWindow())
            return false;
        if (event->type() == QEvent::Show) {
            // A dialog may size itself as it is shown (a message box fixes
            // its size then), so its own handling runs first and the width
            // is raised after it, before the window reaches the screen.
            static_cast<QObject*>(dialog)->event(event);
            fitTitle(*dialog);
            return true;
        }
        // A message box sizes itself again after it is shown (on the X11
        // platform), and the title may change.
        if ((event->type() == QEvent::Resize || event->type() == QEvent::WindowTitleChange) &&
            dialog->isVisible())
            fitTitle(*dialog);
        return false;
    }
};

}  // namespace

int titleBarWidth(const QWidget& window) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const int text = QFontMetrics(font).horizontalAdvance(window.windowTitle());
    const int bar =
        std::max(window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window),
                 QFontMetrics(font).height());
    return text + (kTitleBarButtons + kTitleBarMargins) * bar;
}

void fitTitle(QWidget& window) {
    const int needed = titleBarWidth(window);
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
    QApplication::setWindowIcon(icon);
    auto* app = qApp;
    if (!app || app->findChild<QObject*>(QLatin1String(kFitterName), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new TitleFitter(app));
}

}  // namespace fennick
