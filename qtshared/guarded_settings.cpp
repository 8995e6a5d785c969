#include "guarded_settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <iterator>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/file.h"

namespace fennick {
namespace {

// Settings kept in a file of a private temporary folder that is removed with
// them: reads find nothing and writes are discarded. (QSettings over a
// device such as /dev/null would replace the device with a file on sync.)
class DiscardingSettings final : public QSettings {
    Q_OBJECT

public:
    explicit DiscardingSettings(
        std::unique_ptr<QTemporaryDir> folder = std::make_unique<QTemporaryDir>())
        : QSettings(folder->filePath(QStringLiteral("discarded.ini")), QSettings::IniFormat),
          folder_(std::move(folder)) {}
    // QSettings writes what is pending as it is destroyed, after the folder
    // has gone, and would make the folder again: write it while the folder
    // is there, to be removed with it.
    ~DiscardingSettings() override { sync(); }

private:
    std::unique_ptr<QTemporaryDir> folder_;
};

}  // namespace

QStringList settingsFiles(QSettings::Scope scope, const QString& company, const QString& program) {
    // QSettings names the folder of a scope only through a file name: ask
    // for one of a company that does not exist.
    const QString probe = QStringLiteral("fennick-folder-probe");
    QStringList files;
    for (const QSettings::Scope s : {QSettings::UserScope, QSettings::SystemScope}) {
        if (s == QSettings::UserScope && scope == QSettings::SystemScope)
            continue;
        QString folder = QSettings(QSettings::IniFormat, s, probe, probe).fileName();
        folder.chop(probe.size() * 2 + 5);  // "<probe>/<probe>.ini"
        files << folder + company + QLatin1Char('/') + program + QStringLiteral(".ini")
              << folder + company + QStringLiteral(".ini");
    }
    return files;
}

namespace {

int hexValue(std::uint8_t c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int octalValue(std::uint8_t c) {
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

// The characters QSettings makes of INI text, decoded from the first byte
// on as it decodes a value: quotes give nothing, a backslash escape gives
// its character (a \x or octal escape reads every digit that follows into
// 16 bits), an unknown escape and an escaped line end give nothing. Bytes
// beyond ASCII stand as U+FFFD: no ASCII character comes of them. Quotes
// are not followed: a blank or ',' within them counts as outside, which
// can only find more.
//
// Every escape ends before an '=', a line end or a ',' that QSettings does
// not itself take as escaped, so this decoding is in step with QSettings'
// at the start of every value and of every element of a list, and a value's
// characters appear here in order, with nothing between them.
std::u16string decodedIniText(std::span<const std::uint8_t> bytes) {
    static constexpr std::pair<std::uint8_t, char16_t> kEscapes[] = {
        {'a', u'\a'}, {'b', u'\b'}, {'f', u'\f'}, {'n', u'\n'},  {'r', u'\r'},  {'t', u'\t'},
        {'v', u'\v'}, {'"', u'"'},  {'?', u'?'},  {'\'', u'\''}, {'\\', u'\\'},
    };
    std::u16string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    // A blank, '=' or ',' that an escape gives is text to QSettings, never
    // a separator or a blank it skips.
    const auto plain = [](char16_t c) {
        return c == u' ' || c == u'\t' || c == u'=' || c == u',' ? u'\uFFFD' : c;
    };
    const auto digits = [&](int base, auto value) {
        std::uint16_t c = 0;
        for (int d; i < bytes.size() && (d = value(bytes[i])) != -1; ++i)
            c = static_cast<std::uint16_t>(c * base + d);
        text += plain(static_cast<char16_t>(c));
    };
    while (i < bytes.size()) {
        const std::uint8_t c = bytes[i++];
        if (c == '"')
            continue;
        if (c != '\\') {
            text += c < 0x80 ? static_cast<char16_t>(c) : u'\uFFFD';
            continue;
        }
        if (i == bytes.size())
            break;
        const std::uint8_t e = bytes[i++];
        const auto* known = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                         [e](const auto& k) { return k.first == e; });
        if (known != std::end(kEscapes)) {
            text += plain(known->second);
        } else if (e == 'x') {
            if (i < bytes.size() && hexValue(bytes[i]) != -1)
                digits(16, hexValue);
        } else if (octalValue(e) != -1) {
            --i;
            digits(8, octalValue);
        } else if ((e == '\n' || e == '\r') && i < bytes.size() &&
                   (bytes[i] == '\n' || bytes[i] == '\r') && bytes[i] != e) {
            ++i;
        }
    }
    return text;
}

}  // namespace

bool holdsStreamedValue(std::span<const std::uint8_t> bytes) {
    const std::u16string text = decodedIniText(bytes);
    for (const std::u16string_view marker : {u"@Variant(", u"@DateTime("}) {
        for (std::size_t at = text.find(marker); at != std::u16string::npos;
             at = text.find(marker, at + 1)) {
            // QSettings streams a value or a list element that starts with
            // the marker: after the '=' or a ',' and the blanks it skips.
            // ("@@Variant(" is a text that starts with '@'.)
            std::size_t before = at;
            while (before > 0 && (text[before - 1] == u' ' || text[before - 1] == u'\t'))
                --before;
            if (before == 0 || text[before - 1] == u'=' || text[before - 1] == u',')
                return true;
        }
    }
    return false;
}

std::optional<SettingsProblem> settingsFileProblem(const QString& file) {
    const std::string name = QFile::encodeName(file).toStdString();
    const platform::FileContents contents = platform::readRegularFile(name, kMaxSettingsFileSize);
    std::string reason;
    if (contents.status == platform::FileStatus::NotRegular ||
        contents.status == platform::FileStatus::TooLarge)
        reason = contents.reason(kMaxSettingsFileSize);
    else if (contents.ok() && holdsStreamedValue(contents.bytes))
        reason = "It holds a stored object, which these programs never save";
    if (!reason.empty()) {
        return SettingsProblem{"The settings file \"%1\" cannot be read: " + reason +
                                   ". Settings are not kept until it is removed.",
                               name};
    }
    // QSettings takes "<file>.lock" before it writes (QLockFile): a lock
    // there that is not a small regular file (a FIFO, a link to a device)
    // it reads blocking and whole, so the first write would never end.
    const std::string lock = name + ".lock";
    const platform::FileContents lockFile = platform::inspectRegularFile(lock, kMaxLockFileSize);
    if (lockFile.status == platform::FileStatus::NotRegular ||
        lockFile.status == platform::FileStatus::TooLarge) {
        return SettingsProblem{
            "The settings lock file \"%1\" cannot be used: " + lockFile.reason(kMaxLockFileSize) +
                ". Settings are not kept until it is removed.",
            lock};
    }
    return std::nullopt;
}

std::optional<SettingsProblem> settingsProblem(QSettings::Scope scope, const QString& company,
                                               const QString& program) {
    for (const QString& file : settingsFiles(scope, company, program))
        if (auto problem = settingsFileProblem(file))
            return problem;
    return std::nullopt;
}

std::unique_ptr<QSettings> openGuardedSettings(QSettings::Scope scope, const QString& company,
                                               const QString& program) {
    if (settingsProblem(scope, company, program))
        return std::make_unique<DiscardingSettings>();
    return std::make_unique<QSettings>(QSettings::IniFormat, scope, company, program);
}

}  // namespace fennick

#include "guarded_settings.moc"
