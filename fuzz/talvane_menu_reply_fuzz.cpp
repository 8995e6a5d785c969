// The menu reply parser on arbitrary replies: it must never read or write
// outside its input and the session's records, and every text it stores
// stays terminated within its field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "menu.h"
#include "session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace talvane;
    static bool once = (resetSession(), true);
    (void)once;
    Session& s = session();
    ParseMenuReply(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
    auto terminated = [](const char* field, size_t width) {
        return std::memchr(field, '\0', width) != nullptr;
    };
    const VersionInfo& v = s.cache.version;
    const OcrRecord& ocr = s.cache.symbology.ocr;
    if (!terminated(v.firmwareRevision, sizeof v.firmwareRevision) ||
        !terminated(v.deviceName, sizeof v.deviceName) ||
        !terminated(v.engineSerial, sizeof v.engineSerial) ||
        !terminated(ocr.templateText, sizeof ocr.templateText) ||
        !terminated(ocr.checkChars, sizeof ocr.checkChars) ||
        !terminated(s.identity.deviceName, sizeof s.identity.deviceName) ||
        !terminated(s.engineInfo.registerChecksum, sizeof s.engineInfo.registerChecksum) ||
        s.cache.size != sizeof(AllConfig) || s.cache.sequenceMode.blockCount > 12 ||
        s.engineInfo.size != sizeof(EngineInfo_t))
        std::abort();
    return 0;
}
