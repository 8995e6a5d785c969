#pragma once
// CBrindleDoc, the settings document: every setting of the one scanner model
// being edited (DocumentData), plus what the program's shell needs around it:
// the file path and title, the modified flag, and the profile binding.
//
// The shell owns file choice, save prompts, the recent-file list and message
// boxes: the open and save operations return an error text instead of
// showing it.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/document_data.h"
#include "app/profile.h"
#include "app/settings_fields.h"
#include "app/settings_file.h"

namespace brindle {

// The lowest model whose enable entry is nonzero; model 0 when none is.
std::int32_t firstEnabledModel(std::span<const std::int32_t> modelEnableTable);

class CBrindleDoc : public DocumentData {
public:
    // The model is the first enabled one of `modelEnableTable` (model 0 when
    // the table is empty or enables none). With a profile, the serial record
    // and the image settings are loaded from it now and saved to it when the
    // document is destroyed; both objects must outlive the document.
    explicit CBrindleDoc(std::span<const std::int32_t> modelEnableTable = {},
                         ProfileStore* profile = nullptr, ImageSettings* imageSettings = nullptr);
    ~CBrindleDoc();
    CBrindleDoc(const CBrindleDoc&) = delete;
    CBrindleDoc& operator=(const CBrindleDoc&) = delete;

    DocumentData& data() { return *this; }
    const DocumentData& data() const { return *this; }

    // save = false loads, true saves the serial record and the image settings
    // (nothing happens without a profile).
    void LoadSaveProfileSettings(bool save);

    // New document for the current `modelIndex`: the model's defaults and the
    // snapshot; title "Sample1", no path, not modified. Always true.
    bool OnNewDocument();
    // The import's defaults for the current model, as a new document: no
    // path, not modified, but titled `documentName`. Always true.
    bool ResetDefaultsForImport();

    // Reads a settings file. On success the document holds the file's model
    // and settings, the path and title are the file's and it is unmodified.
    // On failure nothing changes and the result holds the message to show
    // (kNewerVersionMessage for a file of a newer version).
    FileResult OnOpenDocument(const std::filesystem::path& path);
    // Writes the settings file (to a temporary file beside it, then renamed
    // over it). On success the path and title are the file's and the
    // document is unmodified; on failure nothing changes.
    FileResult OnSaveDocument(const std::filesystem::path& path);

    // The same without a file system.
    FileResult loadFromBytes(std::span<const std::uint8_t> bytes);
    std::vector<std::uint8_t> saveToBytes() const;

    bool IsModified() const { return modified_; }
    void SetModifiedFlag(bool modified = true) { modified_ = modified; }

    const std::string& GetTitle() const { return title_; }
    void SetTitle(std::string title) { title_ = std::move(title); }
    // Empty for a document that has not been opened or saved.
    const std::filesystem::path& GetPathName() const { return path_; }
    // Sets the path and makes its file name the title.
    void SetPathName(const std::filesystem::path& path);
    // The file name that Save As proposes: the title, with ".kbf" added
    // unless it ends so.
    std::string proposedFileName() const;

    // Field access by table.
    std::int32_t& word(FieldRef ref) { return wordAt(records(), ref); }
    std::int32_t word(FieldRef ref) const { return wordAt(records(), ref); }
    std::string& text(FieldRef ref) { return textAt(records(), ref); }
    const std::string& text(FieldRef ref) const { return textAt(records(), ref); }

private:
    ProfileStore* profile_ = nullptr;
    ImageSettings* imageSettings_ = nullptr;
    std::filesystem::path path_;
    std::string title_;
    bool modified_ = false;
};

}  // namespace brindle
