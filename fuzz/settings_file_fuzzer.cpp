// Feeds arbitrary bytes to the settings file reader. Every input ends in a
// clean document or a refusal that leaves the document as it was; a document
// that was read saves to a file that reads back and saves to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "app/model_defaults.h"
#include "app/settings_file.h"

using namespace brindle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const DocumentData start = [] {
        DocumentData d;
        d.modelIndex = 13;
        applyModelDefaults(d);
        return d;
    }();

    DocumentData doc = start;
    const FileResult result = readSettingsFile(std::span(data, size), doc);
    if (!result.ok()) {
        if (!(doc == start))
            std::abort();
        return 0;
    }
    const std::vector<std::uint8_t> saved = writeSettingsFile(doc);
    DocumentData again = start;
    if (!readSettingsFile(saved, again).ok())
        std::abort();
    if (writeSettingsFile(again) != saved)
        std::abort();
    return 0;
}
