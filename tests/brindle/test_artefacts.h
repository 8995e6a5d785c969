#pragma once
// Where tests keep what they make for people to look at (screenshots, PDF
// files): a folder of the build tree named at configure time, never the
// working folder.

#include <QDir>
#include <QString>

namespace brindle::test {

// The path of `name` in the artefact folder, which is created when missing.
inline QString artefactPath(const QString& name) {
    const QString folder = QStringLiteral(FENNICK_TEST_ARTEFACTS);
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}

}  // namespace brindle::test
