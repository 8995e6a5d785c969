#pragma once
// The input of an INI fuzz target as a file that QSettings reads: one file
// per process, rewritten for every input.
#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"

namespace fuzz {

// Writes the input to "<stem>-<pid>.ini" in the scratch folder; its path.
inline QString writeScratchIni(const char* stem, const std::uint8_t* data, std::size_t size) {
    const QString path = QString::fromStdString(scratchPath(stem, ".ini").string());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    return path;
}

}  // namespace fuzz
