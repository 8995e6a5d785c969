#pragma once
// The imager SDK as the program calls it: libtalvane.so behind Brindle's
// own interface. The library serves one engine per process, so the program
// has one of these.

#include "link/imager_sdk.h"

namespace brindle {

class TalvaneSdk final : public ImagerSdk {
public:
    std::uint32_t kvxConnect(std::uint32_t portIndex, Record config) override;
    std::uint32_t kvxDisconnect() override;
    std::uint32_t kvxEngineConnected() override;
    std::string kvxGetErrorMessage(std::uint32_t code) override;
    std::uint32_t kvxReadConfigItem(std::uint32_t storage, std::uint32_t item,
                                    Record record) override;
    std::uint32_t kvxWriteConfigItem(std::uint32_t item, Record record) override;
    std::uint32_t kvxSendMessage(std::string_view message, std::span<char> reply,
                                 std::uint32_t& replyLength) override;
    std::uint32_t kvxSetAsyncMethods(AsyncCallback callback) override;
    std::uint32_t kvxAcquireImage(Image& image) override;
    std::uint32_t kvxGetAsyncResult(std::uint32_t& type, Image& image) override;
    std::uint32_t kvxGetAsyncResult(std::uint32_t& type, std::string& decoded) override;
    std::uint32_t kvxUpgradeFirmware(const std::string& file,
                                     std::atomic<std::uint32_t>& percent) override;
    std::uint32_t kvxCancelIo() override;
};

// The program's SDK.
ImagerSdk& programImagerSdk();

}  // namespace brindle
