#pragma once
// Waiting for a Qt window on an X display: until the window manager has
// framed it and Qt knows where it put it. Right after a window is mapped,
// Qt may hold a place it read while the window manager was still moving
// the window into its frame; a window centred over it then is centred over
// that place.

#include <QRect>
#include <QTest>
#include <QWidget>

#include "x_windows.h"

namespace fennick::test {

// Whether the window manager has framed `window` and Qt has it where the X
// server has it.
inline bool isPlacedOnX(const XWindows& x, const QWidget& window) {
    const unsigned long id = window.winId();
    if (!x.framed(id))
        return false;
    const XRect client = x.rect(id);
    return window.geometry() == QRect(client.x, client.y, client.width, client.height);
}

// Waits until isPlacedOnX() holds or the limit passes.
inline bool placedOnX(const XWindows& x, const QWidget& window, int limitMs = 20000) {
    return QTest::qWaitFor([&] { return isPlacedOnX(x, window); }, limitMs);
}

}  // namespace fennick::test
