#pragma once
// Waiting for a Qt window on an X display until it can be measured, and the
// measures the window tests of both programs take. Right after a window is
// mapped, Qt may hold a place it read while the window manager was still
// moving the window into its frame, and it learns the frame itself
// (_NET_FRAME_EXTENTS) only later; a window placed by its frame is placed
// by a guess until then.

#include <gtest/gtest.h>

#include <QRect>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <string>
#include <vector>

#include "desktop_session.h"
#include "x_windows.h"

namespace fennick::test {

// The frame the window manager put round `window`, where it lies on the
// root window.
inline XRect frameOnX(const XWindows& x, const QWidget& window) {
    return x.rect(x.frameOf(window.winId()));
}

// Whether a length Qt holds in its own pixels is one the X server holds in
// device pixels: the same without a scale factor; at one (QT_SCALE_FACTOR,
// a high Xft.dpi), the nearest of Qt's pixels, as Qt rounds it.
inline bool sameLength(int qtPixels, int devicePixels, qreal ratio) {
    return std::abs(qtPixels * ratio - devicePixels) < ratio;
}

// Whether the window manager has framed `window` and Qt has it, frame and
// client area, where the X server has it. (The frame as its native window
// knows it: QWidget::frameGeometry() may lag behind until the widget is
// moved.)
inline bool isPlacedOnX(const XWindows& x, const QWidget& window) {
    const unsigned long id = window.winId();
    const QWindow* native = window.windowHandle();
    if (!x.framed(id) || native == nullptr)
        return false;
    const XRect client = x.rect(id);
    const XRect frame = frameOnX(x, window);
    const QRect at = window.geometry();
    const QMargins margins = native->frameMargins();
    const qreal ratio = native->devicePixelRatio();
    return sameLength(at.x(), client.x, ratio) && sameLength(at.y(), client.y, ratio) &&
           sameLength(at.width(), client.width, ratio) &&
           sameLength(at.height(), client.height, ratio) &&
           sameLength(margins.left(), client.x - frame.x, ratio) &&
           sameLength(margins.top(), client.y - frame.y, ratio) &&
           sameLength(margins.right(), frame.right() - client.right(), ratio) &&
           sameLength(margins.bottom(), frame.bottom() - client.bottom(), ratio) &&
           native->frameGeometry() == at.marginsAdded(margins);
}

// Where Qt and the X server have `window`, for a failure that says what
// differs: Qt's client area (the widget's, and its native window's where
// that differs), the frame margins Qt reads and the frame it makes of
// them; the X server's client area and frame (where each lies on the root
// window) and the frame extents the window manager gave.
inline std::string placementOnX(const XWindows& x, const QWidget& window) {
    const auto text = [](const QRect& r) {
        return toString(XRect{r.x(), r.y(), r.width(), r.height()});
    };
    const auto sides = [](int left, int top, int right, int bottom) {
        return std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(right) +
               "," + std::to_string(bottom);
    };
    std::string qt = "Qt has client " + text(window.geometry());
    if (const QWindow* native = window.windowHandle()) {
        if (native->geometry() != window.geometry())
            qt += " (its native window " + text(native->geometry()) + ")";
        const QMargins m = native->frameMargins();
        qt += ", frame margins " + sides(m.left(), m.top(), m.right(), m.bottom()) + ", frame " +
              text(native->frameGeometry());
        if (native->devicePixelRatio() != 1.0)
            qt += " at ratio " + std::to_string(native->devicePixelRatio());
    } else {
        qt += ", no native window";
    }
    const unsigned long id = window.winId();
    const std::vector<long> extents = x.property(id, "_NET_FRAME_EXTENTS");
    std::string server =
        "the X server has client " + toString(x.rect(id)) + ", frame " +
        toString(frameOnX(x, window)) + ", frame extents " +
        (extents.size() == 4 ? sides(static_cast<int>(extents[0]), static_cast<int>(extents[2]),
                                     static_cast<int>(extents[1]), static_cast<int>(extents[3]))
                             : std::string("none"));
    if (!x.framed(id))
        server += ", not framed and on view";
    return qt + "; " + server;
}

// Waits until isPlacedOnX() holds, or kDesktopWaitMs pass; the failure
// says where Qt and the X server have the window then.
inline ::testing::AssertionResult placedOnX(const XWindows& x, const QWidget& window) {
    if (QTest::qWaitFor([&] { return isPlacedOnX(x, window); }, kDesktopWaitMs))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "after " << kDesktopWaitMs / 1000 << " s, \"" << window.windowTitle().toStdString()
           << "\" is not framed where Qt has it: " << placementOnX(x, window);
}

// How far the middle of a window's frame may be from the middle of what it
// is centred over, across and down: the halves of an odd difference, and a
// frame of another kind of window (a box's, a dialog's) round the window it
// is centred over.
constexpr int kCentredWithin = 12;

// Whether the frame `placed` is centred over `over`, within kCentredWithin.
inline ::testing::AssertionResult centredOver(const XRect& placed, const XRect& over) {
    const int across = ((placed.x + placed.right()) - (over.x + over.right())) / 2;
    const int down = ((placed.y + placed.bottom()) - (over.y + over.bottom())) / 2;
    if (std::abs(across) <= kCentredWithin && std::abs(down) <= kCentredWithin)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << toString(placed) << " lies " << across << " px across and " << down
           << " px down from the middle of " << toString(over) << " (" << kCentredWithin
           << " allowed)";
}

}  // namespace fennick::test
