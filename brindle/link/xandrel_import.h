#pragma once
// The Xandrel import road (model 10): connects through the imager SDK with
// the connection record of the serial record, as the export fills it (the
// connection sets the engine's line to the record's, so the engine stays
// where the host reaches it), reads nine configuration items into the
// document's records, asks the engine for its 72 menu settings (four
// texts and 68 numbers) and stores each answer, then sends "DECHDR0." and
// "SHWNRD0.". A failed connection shows "Device not ready." (caption "Data
// Import"), a failed read or query "Can't dump the parameters." (caption
// "Error Message"); the SDK's own texts go to the program's log. The
// connection is always closed. A connection that fails because the host
// port does not take the record's line says so, naming the port and the
// line.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>

#include "app/document_data.h"
#include "app/interaction.h"
#include "link/imager_sdk.h"
#include "link/import_session.h"
#include "platform/clock.h"

namespace brindle {

namespace xandrel {
struct MenuRow;
}

class XandrelImport {
public:
    // Every reference must outlive the road; `log` takes the SDK's texts.
    // `hostPort` (when given) is asked, after a failed connection, whether
    // the host port takes the record's line.
    XandrelImport(ImagerSdk& sdk, Interaction& ui, const ImportTexts& texts, platform::Clock& clock,
                  std::ostream& log, SerialPortLibrary* hostPort = nullptr)
        : sdk_(sdk), ui_(ui), texts_(texts), clock_(clock), log_(log), hostPort_(hostPort) {}

    // Reads into `doc`, which the caller keeps only when the import ran to
    // its end.
    ImportResult run(DocumentData& doc);

    // A numeric query ("C39DCP?."): the value of an answer that ends in ACK
    // and one more byte; none when the SDK fails or the answer lacks its
    // ACK.
    std::optional<std::int32_t> queryNumber(std::string_view query);
    // A text query: the answer, cut at its first ACK "." pair to end in
    // "."; none when the SDK fails.
    std::optional<std::string> queryText(std::string_view query);

private:
    bool readItems(DocumentData& doc);
    bool readMenuSettings(DocumentData& doc);
    std::uint32_t ask(std::string_view query, std::span<char> answer, std::uint32_t& length);
    ImportResult fail(const std::string& text, const std::string& caption);

    ImagerSdk& sdk_;
    Interaction& ui_;
    const ImportTexts& texts_;
    platform::Clock& clock_;
    std::ostream& log_;
    SerialPortLibrary* hostPort_;
};

// Hands the session the imager SDK road (model 10). `sdk` and `log` must
// outlive the session.
void provideImagerSdkRoad(ImportSession& session, ImagerSdk& sdk, std::ostream& log);

// The value of a numeric menu answer: the tag's six bytes, the decimal
// digits, ACK and one closing byte. None without the ACK before the last
// byte; 0 when no digits stand before it.
std::optional<std::int32_t> menuAnswerValue(std::string_view answer);

}  // namespace brindle
