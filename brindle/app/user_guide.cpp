/*
 * Finds the HTML user guide relative to the program's folder and opens it with a caller-supplied
 * viewer function, warning through the interaction object when the guide is missing or no viewer
 * accepts it.
 */
#include "app/user_guide.h"

#include <QDir>
#include <QFileInfo>

#include "app/interaction.h"
#include "app/qt_interaction.h"
#include "app/qt_profile.h"
#include "res/ids.h"
#include "res/strings.h"

namespace brindle {

QString userGuideRelativePath() {
    return installedDataRelativePath() + QStringLiteral("/help/brindle.html");
}

QString findUserGuide(const QString& programDir) {
    // cleanPath folds any '..' in the relative path into a plain path; a missing file or a
    // directory gives the empty string that openUserGuide reports as not installed.
    const QString path = QDir::cleanPath(programDir + QLatin1Char('/') + userGuideRelativePath());
    return QFileInfo(path).isFile() ? path : QString();
}

bool openUserGuide(const QString& guide, const QString& lookedFor, Interaction& ui,
                   const std::function<bool(const QUrl&)>& open) {
    const std::string caption = res::loadStringBytes(res::str::kAppTitle);
    if (guide.isEmpty()) {
        ui.message(
            "The user guide is not installed; it was looked for at " + toBytes(lookedFor) + ".",
            caption, MessageIcon::Warning);
        return false;
    }
    // An empty open function counts as no viewer and falls through to the informational message.
    if (open && open(QUrl::fromLocalFile(guide)))
        return true;
    ui.message(
        "No program to show the user guide was found. Open it in a web browser: " + toBytes(guide),
        caption, MessageIcon::Information);
    return false;
}

}  // namespace brindle
