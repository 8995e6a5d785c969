#pragma once
// Turns a page text into the text to show.

#include <QString>

#include "pages/page_table.h"
#include "res/strings.h"

namespace brindle::pages {

inline QString resolve(const PageText& text) {
    if (text.stringId != 0)
        return res::loadString(text.stringId);
    return QString::fromUtf8(text.en);
}

}  // namespace brindle::pages
