#pragma once
// A driver with canned answers, for exact command bodies and record bytes:
// it records every command the SDK hands it and answers from a script.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rellith/imager.h"
#include "session.h"

namespace talvane_test {

// What an engine that takes every entry answers: each entry sent (a frame's
// body without its SYN "M" CR and closing byte), ACK after each, ";" between
// them, "." at the end.
inline std::string acknowledged(std::string_view bytes) {
    if (bytes.size() >= 4 && bytes[0] == '\x16')
        bytes = bytes.substr(3, bytes.size() - 4);
    std::string reply;
    while (!bytes.empty()) {
        const std::size_t end = std::min(bytes.find(';'), bytes.size());
        if (!reply.empty())
            reply += ';';
        reply += bytes.substr(0, end);
        reply += '\x06';
        bytes.remove_prefix(std::min(end + 1, bytes.size()));
    }
    return reply + '.';
}

class ScriptedEngine final : public CImager {
public:
    struct Sent {
        std::string bytes;
        int raw;  // -1: the five-argument form
    };
    // Answers a command body; nullopt makes the exchange fail with
    // `failure` as the driver's error. By default every entry is taken.
    std::function<std::optional<std::string>(const std::string& body)> answer =
        [](const std::string& body) { return std::optional<std::string>(acknowledged(body)); };
    uint32_t failure = rellith::kErrorCommandNoReply;
    std::deque<std::string> tails;  // what later reads get, one per read
    std::vector<Sent> sent;
    std::vector<_tagRS232_PORT_CONFIG> portConfigs;
    bool portConfigWorks = true;
    std::function<void()> onPortConfig;  // as the port's line is set
    std::function<void()> onPoll;        // in each poll of the read thread
    std::vector<int> lowPower;
    rellith::MessageSink* powerWindow = nullptr;
    int reads = 0;

    using CImager::DataPending;
    using CImager::ReadBulkData;

    // The bodies sent, in order.
    std::vector<std::string> bodies() const {
        std::vector<std::string> all;
        for (const Sent& s : sent)
            all.push_back(s.bytes);
        return all;
    }

    int WriteReadBulkData(const void* command, uint32_t length, void* reply, uint32_t size,
                          uint32_t* replyLength) override {
        return respond(command, length, reply, size, replyLength, -1);
    }
    int WriteReadBulkData(const void* command, uint32_t length, void* reply, uint32_t size,
                          uint32_t* replyLength, int raw) override {
        return respond(command, length, reply, size, replyLength, raw);
    }
    int ReadBulkData(void* buffer, uint32_t size, uint32_t* length) override {
        ++reads;
        *length = 0;
        if (tails.empty())
            return 0;
        const std::string next = tails.front();
        tails.pop_front();
        *length = std::min<uint32_t>(static_cast<uint32_t>(next.size()), size);
        std::memcpy(buffer, next.data(), *length);
        return 1;
    }
    int SetCommPortConfig(_tagRS232_PORT_CONFIG* config) override {
        if (onPortConfig)
            onPortConfig();
        portConfigs.push_back(*config);
        return portConfigWorks ? 1 : 0;
    }
    // A poll of the SDK's read thread: nothing pending, after `onPoll`.
    int DataPending(unsigned char* buffer, uint32_t, uint32_t* length, DataType_t*) override {
        if (onPoll)
            onPoll();
        buffer[0] = 0;
        *length = 0;
        return 0;
    }
    int EnableLowPower(int on) override {
        lowPower.push_back(on);
        return 1;
    }
    void SetPowerHwnd(rellith::MessageSink* sink) override { powerWindow = sink; }
    int32_t GetImagerClassVersion(char* buffer, int32_t size) override {
        std::snprintf(buffer, static_cast<size_t>(size), "Serial: $ProjectRevision: 1.27 $");
        return 1;
    }
    void FlushInputBuffer() override {}
    bool FlushReadBuffer() override { return true; }
    bool FlushWriteBuffer() override { return true; }

private:
    int respond(const void* command, uint32_t length, void* reply, uint32_t size,
                uint32_t* replyLength, int raw) {
        const std::string body(static_cast<const char*>(command), length);
        sent.push_back({body, raw});
        *replyLength = 0;
        const std::optional<std::string> a = answer(body);
        if (!a) {
            fail(failure);
            return 0;
        }
        clearErrors();
        *replyLength = std::min<uint32_t>(static_cast<uint32_t>(a->size()), size);
        std::memcpy(reply, a->data(), *replyLength);
        static_cast<char*>(reply)[*replyLength] = '\0';
        return 1;
    }
};

// An SDK session on a scripted engine; every test starts from a fresh SDK.
class ScriptedSession : public ::testing::Test {
protected:
    void SetUp() override {
        talvane::resetSession();
        talvane::attachDriver(&engine);
    }
    void TearDown() override {
        talvane::detachDriver();
        talvane::resetSession();
    }
    // Answers every command as an engine that takes every entry.
    void acknowledgeAll() {
        engine.answer = [](const std::string& body) {
            return std::optional<std::string>(acknowledged(body));
        };
    }
    // Answers every command with this reply.
    void reply(std::string text) {
        engine.answer = [text](const std::string&) { return std::optional<std::string>(text); };
    }
    // Answers each command with the next of these replies.
    void replies(std::vector<std::string> list) {
        auto queue = std::make_shared<std::deque<std::string>>(list.begin(), list.end());
        engine.answer = [queue](const std::string& body) -> std::optional<std::string> {
            if (queue->empty())
                return acknowledged(body);
            std::string next = queue->front();
            queue->pop_front();
            return next;
        };
    }
    void failAll(uint32_t error) {
        engine.failure = error;
        engine.answer = [](const std::string&) { return std::nullopt; };
    }

    ScriptedEngine engine;
};

// A record followed by a canary, to catch writes past its end.
template <class Record>
struct Guarded {
    Record record{};
    unsigned char canary[32];
    Guarded() { std::memset(canary, 0xA5, sizeof canary); }
    bool intact() const {
        for (unsigned char c : canary)
            if (c != 0xA5)
                return false;
        return true;
    }
};

// A record of a given size inside a larger buffer whose tail must stay
// untouched.
class GuardedBytes {
public:
    explicit GuardedBytes(uint32_t size) : size_(size) {
        std::memset(bytes_, 0xA5, sizeof bytes_);
        std::memset(bytes_, 0, size);
        std::memcpy(bytes_, &size, sizeof size);
    }
    template <class T>
    T* as() {
        return reinterpret_cast<T*>(bytes_);
    }
    void* data() { return bytes_; }
    int32_t word(uint32_t offset) const {
        int32_t v;
        std::memcpy(&v, bytes_ + offset, sizeof v);
        return v;
    }
    void setWord(uint32_t offset, int32_t v) { std::memcpy(bytes_ + offset, &v, sizeof v); }
    bool intact() const {
        for (uint32_t i = size_; i < sizeof bytes_; ++i)
            if (bytes_[i] != 0xA5)
                return false;
        return true;
    }

private:
    uint32_t size_;
    alignas(8) unsigned char bytes_[4096];
};

inline std::string ack(std::string_view entry) {
    return std::string(entry) + '\x06';
}

}  // namespace talvane_test
