/*
 * Holds the scanner models' names and enable flags, read from scan.ini or built in. load reads the
 * file from a folder and falls back to the built-in table on any read failure. fromIniText looks
 * up "<key>=" and "<key>_Enable=" for each model's key word. The accessors check the model index
 * and give 0 or an empty name for one that is out of range.
 */
#include "app/model_catalogue.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>

#include "platform/file.h"

namespace brindle {

// Position in this array is the model number, and each word is the key searched for in scan.ini.
const std::array<std::string_view, kModelCount> kModelKeyWords = {
    "Ozzandel", "Falquin", "Brennock", "Hessaly", "Ulmasket", "Trovaine", "Sildane",
    "Pemmick",  "Jorvast", "Cuvenna",  "Xandrel", "Belquin",  "Ostrive",  "Gorlaith",
    "Nimbrel",  "Voskar",  "Rendach",  "Lumivo",  "Kasprel",  "Zentro",   "Pulvane",
    "Wimbral",  "Droskel", "Halvern",  "Quesny",  "Moltena",  "Tavrik",
};

namespace {
constexpr int kVoskar = 15;
}

// The key may match anywhere in the text, even in the middle of a line, and the first match wins.
// The value runs to the next CR or LF, or to the end of the text. For example, "Xandrel=XR 10\r\n"
// with key "Xandrel=" gives "XR 10". A missing key gives an empty value.
std::string LookupIniValue(std::string_view text, std::string_view key) {
    const std::size_t at = text.find(key);
    if (key.empty() || at == std::string_view::npos)
        return {};
    const std::string_view rest = text.substr(at + key.size());
    return std::string(rest.substr(0, rest.find_first_of("\r\n")));
}

// Leading whitespace (space, or tab through carriage return) and one sign are skipped, then digits
// are read until the first non-digit. Without digits the result is 0. The value saturates at
// INT_MAX+1, so "99999999999" gives INT_MAX and "-99999999999" gives INT_MIN. For example, "
// -12abc" gives -12.
int parseLeadingInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::int64_t value = 0;
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<int>::max()} + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(value * 10 + (text[i] - '0'), kLimit);
    if (negative)
        return static_cast<int>(-value);
    return static_cast<int>(std::min<std::int64_t>(value, std::numeric_limits<int>::max()));
}

ModelCatalogue ModelCatalogue::builtIn() {
    ModelCatalogue c;
    for (int m = 0; m < kModelCount; ++m) {
        c.ModelNameTable[m] = std::string(kModelKeyWords[m]);
        c.ModelEnableTable[m] = 1;
    }
    // Only this model's built-in name gets a trailing space; every name in the built-in table
    // otherwise equals its key word.
    c.ModelNameTable[kVoskar] += ' ';
    return c;
}

ModelCatalogue ModelCatalogue::fromIniText(std::string_view text) {
    // The file is searched as one C string: nothing behind a zero byte counts.
    text = text.substr(0, text.find('\0'));
    ModelCatalogue c;
    for (int m = 0; m < kModelCount; ++m)
        c.ModelNameTable[m] = LookupIniValue(text, std::string(kModelKeyWords[m]) + "=");
    for (int m = 0; m < kModelCount; ++m)
        c.ModelEnableTable[m] =
            parseLeadingInt(LookupIniValue(text, std::string(kModelKeyWords[m]) + "_Enable="));
    return c;
}

ModelCatalogue ModelCatalogue::load(const QString& folder, std::string* problem,
                                    std::string* file) {
    // The folder is joined to the file name without a separator, so it must already end with one.
    const std::string path = QFile::encodeName(folder + QStringLiteral("scan.ini")).toStdString();
    const platform::FileContents ini = platform::readRegularFile(path, kMaxScanIniSize);
    if (!ini.ok()) {
        // A file that simply does not exist falls back without a problem text. Any other failure
        // reports one, provided the caller passed `problem`; `file` is filled only together with
        // it.
        if (problem &&
            !(ini.status == platform::FileStatus::OpenFailed && ini.systemError == ENOENT)) {
            *problem = "The model list \"%1\" cannot be read: " + ini.reason(kMaxScanIniSize) +
                       ". The built-in models are offered.";
            if (file)
                *file = path;
        }
        return builtIn();
    }
    return fromIniText(
        std::string_view(reinterpret_cast<const char*>(ini.bytes.data()), ini.bytes.size()));
}

bool ModelCatalogue::isEnabled(int model) const {
    // Any nonzero flag counts as enabled, negative values included.
    return model >= 0 && model < kModelCount && ModelEnableTable[model] != 0;
}

int ModelCatalogue::startModel() const {
    for (int m = 0; m < kModelCount; ++m)
        if (ModelEnableTable[m] != 0)
            return m;
    // When no model is enabled, model 0 is still returned.
    return 0;
}

const std::string& ModelCatalogue::displayName(int model) const {
    // An out-of-range model gets a static empty string, so the returned reference stays valid in
    // every case.
    static const std::string kNone;
    return model >= 0 && model < kModelCount ? ModelNameTable[model] : kNone;
}

}  // namespace brindle
