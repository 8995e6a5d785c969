/*
 * Gathers the captions and messages used by the export and import roads into one ExportTexts.
 * Seven come from the resource string table as bytes, and the three outcome messages are fixed
 * text.
 */
#include "link/export_road.h"
#include "res/ids.h"
#include "res/strings.h"

namespace brindle {

// A new value is built on every call and nothing is cached, so each call reads the string table
// again.
ExportTexts exportTexts() {
    ExportTexts t;
    t.dataExport = res::loadStringBytes(res::str::kDataExportCaption);
    t.noCommandToSend = res::loadStringBytes(res::str::kNoCommandToSend);
    t.deviceNotReady = res::loadStringBytes(res::str::kDeviceNotReady);
    t.errorCommand = res::loadStringBytes(res::str::kErrorCommandCaption);
    t.appTitle = res::loadStringBytes(res::str::kAppTitle);
    t.dataImport = res::loadStringBytes(res::str::kDataImportCaption);
    t.errorMessage = res::loadStringBytes(res::str::kErrorMessageCaption);
    // Written into the program, not taken from the string table.
    t.exportComplete = "Data export complete!!!";
    t.exportFailed = "Data export fail!!!";
    t.packageError = "Package Error!";
    return t;
}

}  // namespace brindle
