#pragma once
// The imager SDK as the program calls it: libtalvane.so behind Brindle's
// own interface. The library serves one engine per process, so the program
// has one of these.
//
// The library and the codecs it pulls in are loaded on the first call, not
// when the program starts: only the Xandrel roads need them. When it cannot
// be loaded (or lacks a function), every call gives KVX_ERR_DLL_NOT_FOUND
// and kvxGetErrorMessage says which library and why.

#include "link/imager_sdk.h"

#include <memory>
#include <mutex>
#include <string>

namespace brindle {

class TalvaneSdk final : public ImagerSdk {
public:
    // The SDK the program was built with.
    TalvaneSdk();
    // The SDK loaded from `libraryFile` (a name the loader searches for, or
    // a path).
    explicit TalvaneSdk(std::string libraryFile);
    ~TalvaneSdk() override;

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

private:
    struct Functions;
    // The library's functions, loaded on the first call from any thread;
    // null when it could not be loaded (loadError_ then says why).
    const Functions* functions();

    std::string libraryFile_;
    std::once_flag loaded_;
    std::unique_ptr<const Functions> functions_;
    std::string loadError_;
};

// The program's SDK.
ImagerSdk& programImagerSdk();

}  // namespace brindle
