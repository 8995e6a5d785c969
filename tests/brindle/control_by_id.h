#pragma once
// A control of a window or page found by its id (res/ids.h), which it
// carries as its object name.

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

}  // namespace brindle::testing
