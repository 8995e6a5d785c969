#pragma once
// Checks of a top-level window that tests of both programs share.

#include <gtest/gtest.h>

#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QWidget>

#include "desktop_windows.h"

namespace fennick::test {

// The window shows `icon` (the program's) and is at least as wide as its
// title needs; a dialog also stays so.
inline void expectProgramWindow(const QWidget& window, const QIcon& icon) {
    SCOPED_TRACE(window.windowTitle().toStdString());
    ASSERT_FALSE(window.windowIcon().isNull());
    EXPECT_EQ(window.windowIcon().pixmap(32).toImage(), icon.pixmap(32).toImage());
    EXPECT_GE(window.width(), titleBarWidth(window));
    if (qobject_cast<const QDialog*>(&window)) {
        EXPECT_GE(window.minimumWidth(), titleBarWidth(window)) << "and stays so";
    }
}

}  // namespace fennick::test
