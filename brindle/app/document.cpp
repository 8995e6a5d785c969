/*
 * Runs the settings document's life cycle and file transfers. Construction picks the first enabled
 * model, then loads the serial and image settings from the profile; destruction saves them back.
 * Opening reads the whole file under a size cap before parsing it into the document data. Saving
 * serialises the data and replaces the file. Only a success updates the path, the title and the
 * modified flag. Failures come back as a FileResult whose text holds a "%1" placeholder and,
 * beside it, the file to put there.
 */
#include "app/document.h"

#include <algorithm>
#include <cctype>

#include "app/model_defaults.h"
#include "app/save_failure.h"
#include "platform/file.h"

namespace brindle {
namespace {

FileResult fileError(const char* what, const std::filesystem::path& path,
                     const std::string& reason) {
    // Gives, for example, Cannot open the file "%1": <reason> with the path kept apart, so the
    // caller fills in the file name when it shows the message.
    return {std::string(what) + " \"%1\": " + reason, path.string()};
}

}  // namespace

std::int32_t firstEnabledModel(std::span<const std::int32_t> modelEnableTable) {
    // The scan is capped at kModelCount, so a longer table cannot yield an out-of-range model. For
    // example, {0, 0, 1, 1} gives 2.
    const std::size_t count = std::min<std::size_t>(modelEnableTable.size(), kModelCount);
    for (std::size_t m = 0; m < count; ++m) {
        if (modelEnableTable[m] != 0)
            return static_cast<std::int32_t>(m);
    }
    return 0;
}

CBrindleDoc::CBrindleDoc(std::span<const std::int32_t> modelEnableTable, ProfileStore* profile,
                         ImageSettings* imageSettings)
    : profile_(profile), imageSettings_(imageSettings), title_(kDefaultDocumentName) {
    modelIndex = firstEnabledModel(modelEnableTable);
    LoadSaveProfileSettings(false);
}

CBrindleDoc::~CBrindleDoc() {
    // The profile therefore ends with the serial record and image settings as the document last
    // held them.
    LoadSaveProfileSettings(true);
}

void CBrindleDoc::LoadSaveProfileSettings(bool save) {
    if (profile_ == nullptr)
        return;
    if (save) {
        saveProfileSettings(*profile_, serialPortSettings, imageSettings_);
    } else {
        loadProfileSettings(*profile_, serialPortSettings, imageSettings_);
    }
}

bool CBrindleDoc::OnNewDocument() {
    applyModelDefaults(data());
    path_.clear();
    title_ = kDefaultDocumentName;
    modified_ = false;
    return true;
}

bool CBrindleDoc::ResetDefaultsForImport() {
    applyImportDefaults(data());
    path_.clear();
    // Unlike OnNewDocument, the title comes from the data's documentName field rather than the
    // fixed default name.
    title_ = documentName;
    modified_ = false;
    return true;
}

FileResult CBrindleDoc::loadFromBytes(std::span<const std::uint8_t> bytes) {
    return readSettingsFile(bytes, data());
}

std::vector<std::uint8_t> CBrindleDoc::saveToBytes() const {
    return writeSettingsFile(data());
}

FileResult CBrindleDoc::OnOpenDocument(const std::filesystem::path& path) {
    const platform::FileContents file = platform::readRegularFile(path, kMaxSettingsFileSize);
    if (!file.ok()) {
        return fileError(file.status == platform::FileStatus::OpenFailed ? "Cannot open the file"
                                                                         : "Cannot read the file",
                         path, file.reason(kMaxSettingsFileSize));
    }
    FileResult result = loadFromBytes(file.bytes);
    if (result.ok()) {
        SetPathName(path);
        modified_ = false;
    } else if (result.file.empty() && result.error.find("%1") != std::string::npos) {
        result.file = path.string();  // a damaged file is named like every refusal
    }
    return result;
}

FileResult CBrindleDoc::OnSaveDocument(const std::filesystem::path& path) {
    // The path, title and modified flag change only after replaceFile reports success.
    const platform::FileWriteResult written = platform::replaceFile(path, saveToBytes());
    if (!written.ok())
        return {saveFailureText(written), path.string()};
    SetPathName(path);
    modified_ = false;
    return {};
}

void CBrindleDoc::SetPathName(const std::filesystem::path& path) {
    path_ = path;
    title_ = path.filename().string();
}

std::string CBrindleDoc::proposedFileName() const {
    const std::string_view extension = ".kbf";
    const bool hasExtension =
        title_.size() >= extension.size() &&
        std::equal(extension.begin(), extension.end(),
                   title_.end() - static_cast<std::ptrdiff_t>(extension.size()),
                   [](char a, char b) {
                       return std::tolower(static_cast<unsigned char>(a)) ==
                              std::tolower(static_cast<unsigned char>(b));
                   });
    return hasExtension ? title_ : title_ + std::string(extension);
}

}  // namespace brindle
