#include "link/talvane_sdk.h"

#include "platform/dynamic_library.h"

#include <talvane.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

namespace brindle {

namespace {

// What every call gives while the library cannot be loaded.
constexpr std::uint32_t kNotLoaded = KVX_ERR_DLL_NOT_FOUND;

}  // namespace

// Every function of the library the program calls, each with the type its
// declaration in talvane.h gives it.
#define BRINDLE_TALVANE_FUNCTIONS(X) \
    X(kvxConnect)                    \
    X(kvxDisconnect)                 \
    X(kvxEngineConnected)            \
    X(kvxGetErrorMessage)            \
    X(kvxReadConfigItem)             \
    X(kvxWriteConfigItem)            \
    X(kvxSendMessage)                \
    X(kvxSetAsyncMethods)            \
    X(kvxAcquireImage)               \
    X(kvxGetAsyncResult)             \
    X(kvxUpgradeFirmware)            \
    X(kvxCancelIo)

struct TalvaneSdk::Functions {
    PLATFORM_LIBRARY_FUNCTIONS(BRINDLE_TALVANE_FUNCTIONS)
};

TalvaneSdk::TalvaneSdk() : TalvaneSdk(TALVANE_SONAME) {}

TalvaneSdk::TalvaneSdk(std::string libraryFile) : libraryFile_(std::move(libraryFile)) {}

// The library stays loaded once it is: its threads may outlive the object
// (the program's own lives until exit).
TalvaneSdk::~TalvaneSdk() = default;

const TalvaneSdk::Functions* TalvaneSdk::functions() {
    std::call_once(loaded_, [this] {
        functions_ = platform::loadFunctions<Functions>(libraryFile_, loadError_);
    });
    return functions_.get();
}

namespace {

// The image transfer record as the document keeps it: 17 words of fields
// and two 32-bit host words.
constexpr std::uint32_t kDocumentTransferSize = 76;
constexpr std::size_t kTransferFieldBytes = offsetof(ImageTransferConfig, speckleFilter) + 4;
static_assert(kTransferFieldBytes == 68);

// Calls `sdk` with the record in the SDK's layout and copies what the SDK
// wrote back into the document's words. The transfer record gets the
// SDK's layout with its host fields empty (a window or address kept in a
// file means nothing); the document's two host words are left as they are.
// A size word larger than the words given is refused before the SDK reads
// past them.
template <class Call>
std::uint32_t withSdkRecord(std::uint32_t item, ImagerSdk::Record record, Call sdk) {
    if (record.empty() || record[0] < 0 ||
        static_cast<std::size_t>(record[0]) > record.size_bytes())
        return KVX_ERR_STRUCT_SIZE;
    if (item != KVX_ITEM_IMAGE_TRANSFER ||
        static_cast<std::uint32_t>(record[0]) != kDocumentTransferSize ||
        KVX_SIZEOF_IMAGE_TRANSFER_CONFIG == kDocumentTransferSize)
        return sdk(static_cast<void*>(record.data()));
    ImageTransferConfig transfer{};
    std::memcpy(&transfer, record.data(), kTransferFieldBytes);
    transfer.size = KVX_SIZEOF_IMAGE_TRANSFER_CONFIG;
    const std::uint32_t result = sdk(static_cast<void*>(&transfer));
    std::memcpy(record.data() + 1, &transfer.mask, kTransferFieldBytes - sizeof(std::uint32_t));
    return result;
}

}  // namespace

std::uint32_t TalvaneSdk::kvxConnect(std::uint32_t portIndex, Record config) {
    SerialPortConfig record{};
    if (config.size_bytes() < sizeof record)
        return KVX_ERR_STRUCT_SIZE;
    std::memcpy(&record, config.data(), sizeof record);
    const Functions* sdk = functions();
    return sdk ? sdk->kvxConnect(portIndex, &record) : kNotLoaded;
}

std::uint32_t TalvaneSdk::kvxDisconnect() {
    const Functions* sdk = functions();
    return sdk ? sdk->kvxDisconnect() : kNotLoaded;
}

std::uint32_t TalvaneSdk::kvxEngineConnected() {
    const Functions* sdk = functions();
    return sdk ? sdk->kvxEngineConnected() : kNotLoaded;
}

std::string TalvaneSdk::kvxGetErrorMessage(std::uint32_t code) {
    const Functions* sdk = functions();
    if (!sdk)
        return loadError_;
    std::array<char, 128> text{};
    if (sdk->kvxGetErrorMessage(code, text.data(), text.size()) != KVX_SUCCESS)
        return "Undefined Error";
    return text.data();
}

std::uint32_t TalvaneSdk::kvxReadConfigItem(std::uint32_t storage, std::uint32_t item,
                                            Record record) {
    const Functions* sdk = functions();
    if (!sdk)
        return kNotLoaded;
    return withSdkRecord(item, record,
                         [&](void* r) { return sdk->kvxReadConfigItem(storage, item, r); });
}

std::uint32_t TalvaneSdk::kvxWriteConfigItem(std::uint32_t item, Record record) {
    const Functions* sdk = functions();
    if (!sdk)
        return kNotLoaded;
    return withSdkRecord(item, record, [&](void* r) { return sdk->kvxWriteConfigItem(item, r); });
}

std::uint32_t TalvaneSdk::kvxSendMessage(std::string_view message, std::span<char> reply,
                                         std::uint32_t& replyLength) {
    replyLength = 0;
    const Functions* sdk = functions();
    if (!sdk)
        return kNotLoaded;
    return sdk->kvxSendMessage(message.data(), static_cast<std::uint32_t>(message.size()), 0,
                               reply.data(), static_cast<std::uint32_t>(reply.size()),
                               &replyLength);
}

namespace {

// The SDK's image record over the caller's buffer, and what it delivered
// copied back.
ImageRecord imageRecordOf(const ImagerSdk::Image& image) {
    ImageRecord record{};
    record.size = KVX_SIZEOF_IMAGE_RECORD;
    record.buffer = image.buffer.data();
    record.bufferSize = static_cast<std::uint32_t>(image.buffer.size());
    record.outputFormat = image.outputFormat;
    record.jpegQuality = image.jpegQuality;
    return record;
}

void takeDelivered(const ImageRecord& record, ImagerSdk::Image& image) {
    image.imageLength = record.imageLength;
    image.width = record.width;
    image.height = record.height;
}

}  // namespace

std::uint32_t TalvaneSdk::kvxSetAsyncMethods(AsyncCallback callback) {
    const Functions* sdk = functions();
    return sdk ? sdk->kvxSetAsyncMethods(0, 0, callback) : kNotLoaded;
}

std::uint32_t TalvaneSdk::kvxAcquireImage(Image& image) {
    const Functions* sdk = functions();
    if (!sdk)
        return kNotLoaded;
    ImageRecord record = imageRecordOf(image);
    const std::uint32_t result = sdk->kvxAcquireImage(&record, nullptr, nullptr, 1);
    takeDelivered(record, image);
    return result;
}

std::uint32_t TalvaneSdk::kvxGetAsyncResult(std::uint32_t& type, Image& image) {
    const Functions* sdk = functions();
    if (!sdk)
        return kNotLoaded;
    ImageRecord record = imageRecordOf(image);
    const std::uint32_t result = sdk->kvxGetAsyncResult(&type, &record);
    takeDelivered(record, image);
    return result;
}

std::uint32_t TalvaneSdk::kvxGetAsyncResult(std::uint32_t& type, std::string& decoded) {
    const Functions* sdk = functions();
    if (!sdk)
        return kNotLoaded;
    DecodeResult record{};
    record.size = sizeof record;
    const std::uint32_t result = sdk->kvxGetAsyncResult(&type, &record);
    if (result == KVX_SUCCESS)
        decoded.assign(record.data, std::min<std::size_t>(record.length, sizeof record.data));
    return result;
}

// The library writes the percentage through a plain 32-bit pointer from
// its transfer; handing it the atomic's own word lets other threads read
// it without a race on our side (a lock-free 32-bit atomic is that word).
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

std::uint32_t TalvaneSdk::kvxUpgradeFirmware(const std::string& file,
                                             std::atomic<std::uint32_t>& percent) {
    const Functions* sdk = functions();
    if (!sdk)
        return kNotLoaded;
    return sdk->kvxUpgradeFirmware(file.c_str(), reinterpret_cast<std::uint32_t*>(&percent), 0);
}

std::uint32_t TalvaneSdk::kvxCancelIo() {
    const Functions* sdk = functions();
    return sdk ? sdk->kvxCancelIo() : kNotLoaded;
}

ImagerSdk& programImagerSdk() {
    static TalvaneSdk sdk;
    return sdk;
}

}  // namespace brindle
