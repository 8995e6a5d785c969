#pragma once
// The user guide: a small HTML manual installed with the program, opened by
// Help Topics and F1 in the desktop's viewer.

#include <QString>
#include <QUrl>
#include <functional>

namespace brindle {

class Interaction;

// Where the guide lies relative to the program's folder, the same in the
// build tree and in an installation ("../share/fennick/help/brindle.html").
QString userGuideRelativePath();

// The guide of a program in `programDir`; empty when it is not there.
QString findUserGuide(const QString& programDir);

// Opens the guide with `open` (the desktop's viewer). Nothing fails
// silently: a missing guide, or one that no viewer takes, is reported
// through `ui` with the place the guide was looked for or lies.
// True when a viewer took it.
bool openUserGuide(const QString& guide, const QString& lookedFor, Interaction& ui,
                   const std::function<bool(const QUrl&)>& open);

}  // namespace brindle
