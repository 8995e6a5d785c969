#pragma once
// The Xandrel export road (model 10): the Export dialog fills the
// document's connection record from the serial record, connects through
// the imager SDK, writes the configuration items the group flags select and
// sends the menu commands of the document's option words and texts.
// Failures show "Device not ready." (caption "Data Export"); the SDK's own
// texts go to the program's log. The connection is always closed.
//
// The communications group's commands move the engine's line (232BAD the
// rate, 232WRD the word format, 232CTS and 232XON the flow control); the
// SDK's port follows each one the engine takes, so the road goes on, and
// the serial record follows after the road, whether it ended or failed
// later, so the next connection reaches the engine where it now is.
//
// Where the connection, or a line command, fails because the host port
// does not take the line (the SDK sends no line the port cannot carry, and
// follows none it cannot take), the message names the port and the line
// instead ("The port COM1 cannot be set to ...").

#include <optional>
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
    // `hostPort` (when given) is asked, after a failure, whether the host
    // port takes the line the road failed on.
    XandrelExport(ImagerSdk& sdk, Interaction& ui, const ExportTexts& texts, std::ostream& log,
                  SerialPortLibrary* hostPort = nullptr)
        : sdk_(sdk), ui_(ui), texts_(texts), log_(log), hostPort_(hostPort) {}

    // Leaves its preparations in the document (the connection record, the
    // field masks of the items it wrote), as the settings file keeps them.
    ExportOutcome run(DocumentData& doc, const SerialPortSettings& serial);

    // One menu command through the SDK; false (and the SDK's text in the
    // log) when the SDK fails it or the engine's answer refuses it (NAK) or
    // does not know it (ENQ).
    bool sendMenuCommand(std::string_view text);

    // The serial record of the last run, moved to every line command the
    // engine took; nullopt when none moved it.
    std::optional<SerialPortSettings> followedRecord() const {
        return lineMoved_ ? std::optional(line_) : std::nullopt;
    }

private:
    bool writeItems(DocumentData& doc);
    bool sendMenuCommands(const DocumentData& doc);
    ExportOutcome fail();

    ImagerSdk& sdk_;
    Interaction& ui_;
    const ExportTexts& texts_;
    std::ostream& log_;
    SerialPortLibrary* hostPort_;
    SerialPortSettings line_{};
    bool lineMoved_ = false;
    // The line the host port was to take when the road failed: the serial
    // record's at the connection, the one a line command moves to. Set
    // while that step runs.
    std::optional<SerialPortSettings> lineAtStake_;
    // The engine's answer to the last menu command took it (named it with
    // the value sent and ACK), whatever the SDK made of it.
    bool engineTook_ = false;
};

// Hands the session the imager SDK road (model 10): it exports the
// session's document with its serial record. `sdk` and `log` must outlive
// the session.
void provideImagerSdkRoad(ExportSession& session, ImagerSdk& sdk, std::ostream& log);

}  // namespace brindle
