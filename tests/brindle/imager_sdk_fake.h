#pragma once
// A recording imager SDK: every call in order with the record it was given,
// results chosen by the test, and menu answers from a table of settings
// ("TAG" -> value) in the engine's form: the tag, the value, ACK and ".".
// Pictures for captures and a queue of results that the engine sent on its
// own; the calls may come from several threads.

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "link/imager_sdk.h"

namespace brindle::test {

class RecordingImagerSdk final : public ImagerSdk {
public:
    struct Call {
        std::string what;  // "connect", "disconnect", "read", "write", "send", "upgrade", "cancel"
        std::uint32_t number = 0;          // port index or item
        std::string text;                  // the message sent
        std::vector<std::int32_t> record;  // the record as it was passed
    };
    // A picture as the SDK delivers it, already in the requested format.
    struct Picture {
        std::string bytes;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };
    // A result waiting to be collected: its type, the code the collection
    // returns, and the picture (type 1) or decoded text (type 0).
    struct Pending {
        std::uint32_t type = 1;
        std::uint32_t result = 0;
        Picture picture;
        std::string text;
    };

    std::uint32_t kvxConnect(std::uint32_t portIndex, Record config) override {
        note({"connect", portIndex, {}, {config.begin(), config.end()}});
        if (connectResult == 0)
            engineConnected = true;
        return connectResult;
    }
    std::uint32_t kvxDisconnect() override {
        note({"disconnect", 0, {}, {}});
        engineConnected = false;
        return 0;
    }
    std::uint32_t kvxEngineConnected() override { return engineConnected ? 1 : 0; }
    std::string kvxGetErrorMessage(std::uint32_t code) override {
        return "SDK text " + std::to_string(code);
    }
    std::uint32_t kvxReadConfigItem(std::uint32_t storage, std::uint32_t item,
                                    Record record) override {
        note({"read", item, std::to_string(storage), {record.begin(), record.end()}});
        if (onRead)
            onRead(item, record);
        const auto it = itemResults.find(item);
        return it == itemResults.end() ? 0 : it->second;
    }
    std::uint32_t kvxWriteConfigItem(std::uint32_t item, Record record) override {
        note({"write", item, {}, {record.begin(), record.end()}});
        const auto it = itemResults.find(item);
        return it == itemResults.end() ? 0 : it->second;
    }
    std::uint32_t kvxSendMessage(std::string_view message, std::span<char> reply,
                                 std::uint32_t& replyLength) override {
        note({"send", 0, std::string(message), {}});
        const auto failing = sendResults.find(std::string(message));
        // A failing message has no answer, unless `answers` gives it one (the
        // SDK failed it after the engine answered).
        if (failing != sendResults.end() && !answers.contains(std::string(message)))
            return failing->second;
        const std::string answer = answerTo(message);
        replyLength = static_cast<std::uint32_t>(std::min(answer.size(), reply.size()));
        std::copy_n(answer.begin(), replyLength, reply.begin());
        return failing != sendResults.end() ? failing->second : resultOf(message, answer);
    }
    // The SDK's result for an answer to a menu command, as the SDK reads it:
    // 4 for no answer, 262 where an entry is refused (NAK), 16 where it is
    // not known (ENQ), 4 where the answer does not name the command's tag
    // or names a setting with another value; else 0.
    static std::uint32_t resultOf(std::string_view message, std::string_view answer) {
        if (answer.empty())
            return 4;
        for (std::size_t i = 0; i < answer.size(); ++i) {
            const bool ends = i + 1 == answer.size() || answer[i + 1] == ';' ||
                              answer[i + 1] == ',' || answer[i + 1] == '.';
            if (ends && answer[i] == '\x15')
                return 262;
            if (ends && answer[i] == '\x05')
                return 16;
        }
        if (message.ends_with('.'))
            message.remove_suffix(1);
        const std::string_view sent = message.size() >= 6 ? message.substr(6) : message;
        const bool query = sent == "?" || sent == "^" || sent == "*";
        auto upper = [](std::string_view text) {
            std::string out(text);
            for (char& c : out)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return out;
        };
        if (message.size() < 6 || answer.size() < 6 ||
            upper(answer.substr(0, 6)) != upper(message.substr(0, 6)))
            return 4;
        std::string_view value = answer.substr(6);
        value = value.substr(0, std::min(value.find_first_of("\x06\x15\x05;"), value.size()));
        if (!value.empty() && value.back() == '.')
            value.remove_suffix(1);
        return query || value.empty() || value == sent ? 0 : 4;
    }

    std::uint32_t kvxSetAsyncMethods(AsyncCallback target) override {
        std::lock_guard lock(mutex);
        calls.push_back({"async", target ? 1u : 0u, {}, {}});
        callback = target;
        return asyncResult;
    }
    std::uint32_t kvxAcquireImage(Image& image) override {
        note({"acquire", image.outputFormat, {}, {}});
        if (onAcquire)
            onAcquire();
        if (acquireResult != 0)
            return acquireResult;
        return deliver(picture, image);
    }
    std::uint32_t kvxGetAsyncResult(std::uint32_t& type, Image& image) override {
        note({"result", 1, {}, {}});
        Pending p;
        if (!take(p)) {
            type = 1;  // the last image's entry: none yet
            return 12;
        }
        type = p.type;
        if (p.type != 1)
            return 260;
        return p.result != 0 ? p.result : deliver(p.picture, image);
    }
    std::uint32_t kvxGetAsyncResult(std::uint32_t& type, std::string& decoded) override {
        note({"result", 0, {}, {}});
        Pending p;
        if (!take(p)) {
            type = 1;
            return 12;
        }
        type = p.type;
        if (p.type != 0)
            return 260;
        if (p.result == 0)
            decoded = p.text;
        return p.result;
    }
    // An upgrade goes to 50 % and runs onUpgrade (a test's look at the
    // transfer, or a cancel), then to 100 % unless upgradeResult fails it.
    std::uint32_t kvxUpgradeFirmware(const std::string& file,
                                     std::atomic<std::uint32_t>& percent) override {
        note({"upgrade", 0, file, {}});
        percent = 50;
        if (onUpgrade)
            onUpgrade();
        if (upgradeResult != 0 || cancelled)
            return cancelled ? 19 : upgradeResult;
        percent = 100;
        return 0;
    }
    std::uint32_t kvxCancelIo() override {
        note({"cancel", 0, {}, {}});
        cancelled = true;
        return 0;
    }
    // Queues a result and calls the callback as the read thread would.
    void sendOnItsOwn(Pending p) {
        AsyncCallback target = nullptr;
        {
            std::lock_guard lock(mutex);
            target = callback;
            pending.push_back(p);
        }
        if (target)
            target(static_cast<std::int32_t>(p.type),
                   static_cast<std::int32_t>(p.picture.bytes.size() + p.text.size()));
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
        std::lock_guard lock(mutex);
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

    void note(Call call) {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
    bool take(Pending& p) {
        std::lock_guard lock(mutex);
        if (pending.empty())
            return false;
        p = pending.front();
        pending.pop_front();
        return true;
    }
    static std::uint32_t deliver(const Picture& picture, Image& image) {
        if (picture.bytes.size() > image.buffer.size())
            return 23;
        std::copy(picture.bytes.begin(), picture.bytes.end(), image.buffer.begin());
        image.imageLength = static_cast<std::uint32_t>(picture.bytes.size());
        image.width = picture.width;
        image.height = picture.height;
        return 0;
    }

    mutable std::mutex mutex;
    std::vector<Call> calls;
    std::uint32_t connectResult = 0;
    std::atomic<bool> engineConnected{false};            // a connect succeeded, no disconnect since
    std::uint32_t upgradeResult = 0;                     // of kvxUpgradeFirmware
    std::function<void()> onUpgrade;                     // runs inside an upgrade
    std::atomic<bool> cancelled{false};                  // kvxCancelIo was called
    std::map<std::uint32_t, std::uint32_t> itemResults;  // item -> result of its read or write
    std::map<std::string, std::uint32_t> sendResults;    // message -> SDK result
    std::map<std::string, std::string> answers;          // message -> whole answer
    std::map<std::string, std::string> settings;         // tag -> value
    std::function<void(std::uint32_t, Record)> onRead;   // fills a record being read
    std::uint32_t asyncResult = 0;                       // of kvxSetAsyncMethods
    std::uint32_t acquireResult = 0;                     // of kvxAcquireImage
    Picture picture;                                     // what a capture delivers
    std::function<void()> onAcquire;                     // runs inside a capture
    AsyncCallback callback = nullptr;
    std::deque<Pending> pending;
};

}  // namespace brindle::test
