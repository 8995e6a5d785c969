#pragma once
// A recording imager SDK: every call in order with the record it was given,
// results chosen by the test, and menu answers from a table of settings
// ("TAG" -> value) in the engine's form: the tag, the value, ACK and ".".

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "link/imager_sdk.h"

namespace brindle::test {

class RecordingImagerSdk final : public ImagerSdk {
public:
    struct Call {
        std::string what;                  // "connect", "disconnect", "read", "write", "send"
        std::uint32_t number = 0;          // port index or item
        std::string text;                  // the message sent
        std::vector<std::int32_t> record;  // the record as it was passed
    };

    std::uint32_t kvxConnect(std::uint32_t portIndex, Record config) override {
        calls.push_back({"connect", portIndex, {}, {config.begin(), config.end()}});
        return connectResult;
    }
    std::uint32_t kvxDisconnect() override {
        calls.push_back({"disconnect", 0, {}, {}});
        return 0;
    }
    std::string kvxGetErrorMessage(std::uint32_t code) override {
        return "SDK text " + std::to_string(code);
    }
    std::uint32_t kvxReadConfigItem(std::uint32_t storage, std::uint32_t item,
                                    Record record) override {
        calls.push_back({"read", item, std::to_string(storage), {record.begin(), record.end()}});
        if (onRead)
            onRead(item, record);
        const auto it = itemResults.find(item);
        return it == itemResults.end() ? 0 : it->second;
    }
    std::uint32_t kvxWriteConfigItem(std::uint32_t item, Record record) override {
        calls.push_back({"write", item, {}, {record.begin(), record.end()}});
        const auto it = itemResults.find(item);
        return it == itemResults.end() ? 0 : it->second;
    }
    std::uint32_t kvxSendMessage(std::string_view message, std::span<char> reply,
                                 std::uint32_t& replyLength) override {
        calls.push_back({"send", 0, std::string(message), {}});
        const auto failing = sendResults.find(std::string(message));
        if (failing != sendResults.end())
            return failing->second;
        const std::string answer = answerTo(message);
        replyLength = static_cast<std::uint32_t>(std::min(answer.size(), reply.size()));
        std::copy_n(answer.begin(), replyLength, reply.begin());
        return 0;
    }

    // The engine's answer: a query "TAG?." gives the tag's value from
    // `settings` (answers overrides it whole); a setting "TAGvalue."
    // stores the value and echoes it.
    std::string answerTo(std::string_view message) {
        const std::string tag(message.substr(0, std::min<std::size_t>(6, message.size())));
        if (const auto it = answers.find(std::string(message)); it != answers.end())
            return it->second;
        std::string value;
        if (message.substr(6) == "?.") {
            value = settings.count(tag) ? settings[tag] : "0";
        } else {
            value = std::string(message.substr(6));
            if (!value.empty() && value.back() == '.')
                value.pop_back();
            settings[tag] = value;
        }
        return tag + value + "\x06.";
    }

    // The calls of one kind, in order.
    std::vector<Call> only(const std::string& what) const {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.what == what)
                out.push_back(c);
        return out;
    }
    std::vector<std::string> sent() const {
        std::vector<std::string> out;
        for (const Call& c : only("send"))
            out.push_back(c.text);
        return out;
    }
    std::vector<std::uint32_t> itemsOf(const std::string& what) const {
        std::vector<std::uint32_t> out;
        for (const Call& c : only(what))
            out.push_back(c.number);
        return out;
    }

    std::vector<Call> calls;
    std::uint32_t connectResult = 0;
    std::map<std::uint32_t, std::uint32_t> itemResults;  // item -> result of its read or write
    std::map<std::string, std::uint32_t> sendResults;    // message -> SDK result
    std::map<std::string, std::string> answers;          // message -> whole answer
    std::map<std::string, std::string> settings;         // tag -> value
    std::function<void(std::uint32_t, Record)> onRead;   // fills a record being read
};

}  // namespace brindle::test
