#pragma once
// The input of an INI fuzz target as a file that QSettings reads: one file
// per process, rewritten for every input.
#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"

namespace fuzz {

// Writes the input to a new "<stem>-<n>-<pid>.ini" in the scratch folder; its
// path. A new name for every input, as QSettings keeps what it read of a
// file and reads it again only when its size or time has changed, which a
// rewrite within one tick of the file clock need not change.
inline QString writeScratchIni(const char* stem, const std::uint8_t* data, std::size_t size) {
    static unsigned long inputs = 0;
    const std::string name = std::string(stem) + "-" + std::to_string(++inputs);
    const QString path = QString::fromStdString(scratchPath(name, ".ini").string());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    return path;
}

}  // namespace fuzz
