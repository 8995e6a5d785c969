#pragma once
// The Xandrel export road (model 10): the Export dialog fills the
// document's connection record from the serial record, connects through
// the imager SDK, writes the configuration items the group flags select and
// sends the menu commands of the document's option words and texts.
// Failures show "Device not ready." (caption "Data Export"); the SDK's own
// texts go to the program's log. The connection is always closed.

#include <ostream>
#include <string_view>

#include "app/document_data.h"
#include "app/interaction.h"
#include "link/export_road.h"
#include "link/export_session.h"
#include "link/imager_sdk.h"

namespace brindle {

class XandrelExport {
public:
    // Every reference must outlive the road; `log` takes the SDK's texts.
    XandrelExport(ImagerSdk& sdk, Interaction& ui, const ExportTexts& texts, std::ostream& log)
        : sdk_(sdk), ui_(ui), texts_(texts), log_(log) {}

    // Leaves its preparations in the document (the connection record, the
    // field masks of the items it wrote), as the settings file keeps them.
    ExportOutcome run(DocumentData& doc, const SerialPortSettings& serial);

    // One menu command through the SDK; false (and the SDK's text in the
    // log) when the SDK fails it or the engine's answer refuses it (NAK) or
    // does not know it (ENQ).
    bool sendMenuCommand(std::string_view text);

private:
    bool writeItems(DocumentData& doc);
    bool sendMenuCommands(const DocumentData& doc);
    ExportOutcome fail();

    ImagerSdk& sdk_;
    Interaction& ui_;
    const ExportTexts& texts_;
    std::ostream& log_;
};

// Hands the session the imager SDK road (model 10): it exports the
// session's document with its serial record. `sdk` and `log` must outlive
// the session.
void provideImagerSdkRoad(ExportSession& session, ImagerSdk& sdk, std::ostream& log);

}  // namespace brindle
