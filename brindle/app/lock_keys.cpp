#include "app/lock_keys.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include "res/id_name.h"
#include "res/ids.h"

namespace brindle {
namespace {

QLabel* pane(QStatusBar* bar, int id, const QString& widest) {
    auto* label = new QLabel(bar);
    label->setObjectName(res::idName(id));
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(widest) + 8);
    bar->addPermanentWidget(label);
    return label;
}

bool indicatorOn(Display* display, const char* name) {
    const Atom atom = XInternAtom(display, name, True);
    Bool on = False;
    if (atom == None || !XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr))
        return false;
    return on == True;
}

}  // namespace

LockKeyIndicators::LockKeyIndicators(QStatusBar* bar) : QObject(bar) {
    caps_ = pane(bar, res::kIndicatorCaps, QStringLiteral("CAP"));
    num_ = pane(bar, res::kIndicatorNum, QStringLiteral("NUM"));
    scroll_ = pane(bar, res::kIndicatorScroll, QStringLiteral("SCRL"));
    // The states are asked on the application's own X connection: a second
    // one would cost the start-up a connection and its memory.
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    display_ = x11 ? x11->display() : nullptr;
    if (!display_)
        return;
    const auto update = [this] {
        if (const auto state = read())
            show(*state);
    };
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, update);
    timer_->start(250);
    // The first states are asked as the event loop starts, not while the
    // window is being built: each question waits for the X server's answer,
    // and by then the window is already on its way to the screen.
    QTimer::singleShot(0, this, update);
}

LockKeyIndicators::~LockKeyIndicators() = default;

std::optional<LockKeyState> LockKeyIndicators::read() {
    auto* display = static_cast<Display*>(display_);
    if (!display)
        return std::nullopt;
    return LockKeyState{indicatorOn(display, "Caps Lock"), indicatorOn(display, "Num Lock"),
                        indicatorOn(display, "Scroll Lock")};
}

void LockKeyIndicators::show(const LockKeyState& state) {
    caps_->setText(state.caps ? QStringLiteral("CAP") : QString());
    num_->setText(state.num ? QStringLiteral("NUM") : QString());
    scroll_->setText(state.scroll ? QStringLiteral("SCRL") : QString());
}

}  // namespace brindle
