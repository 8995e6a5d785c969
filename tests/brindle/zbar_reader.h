#pragma once
// Reads the Code 39 barcodes of an image with zbarimg (zbar-tools), an
// independent decoder. The raw characters come back as printed, check
// character included, without the Full ASCII conversion.

#include <QImage>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <string>
#include <vector>

namespace brindle::test {

inline std::vector<std::string> readCode39(const QImage& image) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.pgm"));
    if (!image.save(path)) {
        return {"<cannot save the image>"};
    }
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"),
               {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sdisable"),
                QStringLiteral("-Scode39.enable"), path});
    if (!zbar.waitForFinished(60000)) {
        return {"<zbarimg did not finish>"};
    }
    std::vector<std::string> found;
    const QByteArray out = zbar.readAllStandardOutput();
    for (const QByteArray& line : out.split('\n')) {
        if (!line.isEmpty()) {
            found.emplace_back(line.constData(), static_cast<std::size_t>(line.size()));
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// "$%-" + command + "%%" + the modulo-43 check character, computed here
// from the Code 39 value table without the product's code.
inline std::string framedWithCheck(const std::string& command) {
    static const std::string values = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
    std::string data = "$%-" + command + "%%";
    int sum = 0;
    for (char ch : data) {
        sum += static_cast<int>(values.find(ch));
    }
    return data + values[static_cast<std::size_t>(sum % 43)];
}

}  // namespace brindle::test
