#pragma once
// The controls of a window or page: one found by its id (res/ids.h), which
// it carries as its object name, and whether Tab stops at one.

#include <gtest/gtest.h>

#include <QWidget>

#include "res/id_name.h"

namespace brindle::testing {

// The control `id` of `window`, a W; null, with a test failure, where
// `window` has none.
template <class W>
W* child(const QWidget& window, int id) {
    auto* w = window.findChild<W*>(res::idName(id));
    if (w == nullptr)
        ADD_FAILURE() << "no control " << id << " in " << window.metaObject()->className() << " \""
                      << window.windowTitle().toStdString() << "\"";
    return w;
}

// Whether Tab stops at `w`: it takes the focus by Tab, shows, is enabled
// and hands the focus to no other widget.
inline bool tabStop(const QWidget* w) {
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisible() && w->isEnabled() &&
           w->focusProxy() == nullptr;
}

}  // namespace brindle::testing
