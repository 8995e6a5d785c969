#include "link/xandrel_import.h"

#include <array>
#include <limits>

#include "link/serial_link.h"
#include "link/xandrel_tables.h"

namespace brindle {

namespace {

using namespace xandrel;

constexpr char kAck = '\x06';
// The most of an answer that the import takes.
constexpr std::size_t kAnswerSize = 256;
constexpr std::int64_t kItemWaitMs = 100;

}  // namespace

std::optional<std::int32_t> menuAnswerValue(std::string_view answer) {
    if (answer.size() < 2 || answer[answer.size() - 2] != kAck)
        return std::nullopt;
    const std::string_view digits =
        answer.size() - 2 > 6 ? answer.substr(6, answer.size() - 8) : std::string_view{};
    // A leading sign, then digits up to the first other byte; saturated.
    std::size_t at = 0;
    const bool negative = !digits.empty() && digits[0] == '-';
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+'))
        at = 1;
    std::int64_t value = 0;
    for (; at < digits.size() && digits[at] >= '0' && digits[at] <= '9'; ++at) {
        value = value * 10 + (digits[at] - '0');
        if (value > std::numeric_limits<std::int32_t>::max())
            value = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<std::int32_t>::max())
        value = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

ImportResult XandrelImport::run(DocumentData& doc) {
    // The connection sets the engine's line to its record's: the serial
    // record's, as the export's, so that the engine stays where the host
    // reaches it (a line stored in the settings file would part them).
    auto config = doc.imagerRegion.connectionConfig;
    fillConnectionRecord(doc.serialPortSettings, config);
    const std::uint32_t connected =
        sdk_.kvxConnect(static_cast<std::uint32_t>(doc.serialPortSettings.portIndex), config);
    if (connected != 0) {
        log_ << "Connect Failed: " << sdk_.kvxGetErrorMessage(connected) << '\n';
        // A connection that failed holds no port: the host port is asked
        // whether it takes the record's line.
        const std::string refusal =
            hostPort_ ? hostLineRefusal(*hostPort_, doc.serialPortSettings) : std::string();
        return fail(refusal.empty() ? texts_.deviceNotReady : refusal, texts_.dataImport);
    }
    if (!readItems(doc) || !readMenuSettings(doc) || !queryNumber("DECHDR0.") ||
        !queryNumber("SHWNRD0."))
        return fail(texts_.cantDump, texts_.errorMessage);
    ui_.setProgress(100);
    sdk_.kvxDisconnect();
    ui_.message(texts_.importComplete, texts_.appTitle, MessageIcon::None);
    return {ImportOutcome::Completed, true, false};
}

bool XandrelImport::readItems(DocumentData& doc) {
    // Every mask first: the fields each read fills.
    for (const ItemRow& item : items()) {
        const ImagerSdk::Record record = itemRecord(doc, item.item);
        if (item.rule == MaskRule::Fixed) {
            record[1] = item.mask;
        } else if (item.rule == MaskRule::Symbology) {
            for (const int sub : importedSymbologySubRecords())
                record[static_cast<std::size_t>(subRecordMaskWord(sub))] = -1;
        }
    }
    for (const ItemRow& item : items()) {
        if (item.importWaitBefore)
            clock_.sleepMs(kItemWaitMs);
        const std::uint32_t code = sdk_.kvxReadConfigItem(1, item.item, itemRecord(doc, item.item));
        if (code != 0) {
            log_ << "KVX_CONFIG: " << sdk_.kvxGetErrorMessage(code) << '\n';
            return false;
        }
        if (item.importProgressAfter != 0)
            ui_.setProgress(item.importProgressAfter);
    }
    return true;
}

bool XandrelImport::readMenuSettings(DocumentData& doc) {
    for (const MenuRow& row : menuRows()) {
        const std::string query = std::string(row.tag) + "?.";
        if (row.form == Form::Text) {
            const auto text = queryText(query);
            if (!text)
                return false;
            textField(doc, row.field) = *text;
        } else {
            // The serial settings: a failed query changes nothing and goes on.
            if (row.form == Form::Handshake && row.handshake == 1)
                doc.imagerOptions[static_cast<std::size_t>(row.field)] = 0;
            const auto value = queryNumber(query);
            if (value)
                storeAnswer(row, *value, doc);
            else if (!row.importTolerant)
                return false;
        }
        if (row.importProgressAfter != 0)
            ui_.setProgress(row.importProgressAfter);
    }
    return true;
}

std::uint32_t XandrelImport::ask(std::string_view query, std::span<char> answer,
                                 std::uint32_t& length) {
    length = 0;
    const std::uint32_t code = sdk_.kvxSendMessage(query, answer, length);
    if (code != 0)
        log_ << "ErrorMessage: " << sdk_.kvxGetErrorMessage(code) << '\n';
    length = std::min<std::uint32_t>(length, static_cast<std::uint32_t>(answer.size()));
    return code;
}

std::optional<std::int32_t> XandrelImport::queryNumber(std::string_view query) {
    std::array<char, kAnswerSize> answer{};
    std::uint32_t length = 0;
    if (ask(query, answer, length) != 0)
        return std::nullopt;
    return menuAnswerValue(std::string_view(answer.data(), length));
}

std::optional<std::string> XandrelImport::queryText(std::string_view query) {
    // The answer goes into a cleared field: nothing of the old text stays.
    std::array<char, kAnswerSize> answer{};
    std::uint32_t length = 0;
    if (ask(query, answer, length) != 0)
        return std::nullopt;
    std::string text(answer.data(), length);
    // The stored text ends at its first zero byte, and at its first ACK "."
    // pair, which becomes the closing ".".
    text = text.substr(0, text.find('\0'));
    if (const auto ack = text.find(std::string_view("\x06.", 2)); ack != std::string::npos)
        text = text.substr(0, ack) + '.';
    return text;
}

void provideImagerSdkRoad(ImportSession& session, ImagerSdk& sdk, std::ostream& log) {
    session.setRoad(ImportRoad::ImagerSdk, [&sdk, &log](ImportSession& s, DocumentData& work) {
        return XandrelImport(sdk, s.ui(), s.texts(), s.link().clock(), log, &s.link().port())
            .run(work);
    });
}

ImportResult XandrelImport::fail(const std::string& text, const std::string& caption) {
    ui_.message(text, caption, MessageIcon::Error);
    sdk_.kvxDisconnect();
    return {};
}

}  // namespace brindle
