#pragma once
// The imager SDK (libtalvane.so) as Brindle uses it: the six functions of
// the Xandrel export and import roads. The program calls the real library
// (TalvaneSdk, talvane_sdk.h); road tests use a recording fake.
//
// Records are passed as the settings document keeps them: 32-bit words,
// size first, in their documented layouts. The real library converts the
// one record whose layout differs on a 64-bit host (the image transfer
// record, which carries two pointer-sized host fields).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace brindle {

class ImagerSdk {
public:
    // A configuration record as the document keeps it.
    using Record = std::span<std::int32_t>;

    virtual ~ImagerSdk() = default;

    // Connects to the engine on the port of that index (0 = COM1) with the
    // serial-port record (24 bytes).
    virtual std::uint32_t kvxConnect(std::uint32_t portIndex, Record config) = 0;
    // Harmless when nothing is connected.
    virtual std::uint32_t kvxDisconnect() = 0;
    // The SDK's fixed English text of an error code.
    virtual std::string kvxGetErrorMessage(std::uint32_t code) = 0;
    // storage 0 reads the engine's defaults, any other value its current
    // values; only the fields the record's mask selects.
    virtual std::uint32_t kvxReadConfigItem(std::uint32_t storage, std::uint32_t item,
                                            Record record) = 0;
    virtual std::uint32_t kvxWriteConfigItem(std::uint32_t item, Record record) = 0;
    // A menu command, framed by the SDK. The answer (at most reply.size()
    // bytes) goes into reply and its length into replyLength.
    virtual std::uint32_t kvxSendMessage(std::string_view message, std::span<char> reply,
                                         std::uint32_t& replyLength) = 0;
};

}  // namespace brindle
