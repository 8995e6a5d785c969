// The KModem receiver on any bytes from the transmitter's side: it ends,
// never writes past its target and never delivers more than it may.
#include <cstdint>
#include <cstring>
#include <vector>

#include "kmodem.h"

namespace {

// A link whose input is the fuzz data, taken in pieces as asked; time-outs
// cost nothing and what the receiver writes is dropped.
class FuzzLink final : public KCOMM {
public:
    using KCOMM::FlushReadBuffer;
    using KCOMM::Read;
    using KCOMM::Write;
    FuzzLink(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Read(KSTRING* string, uint32_t count, uint32_t) override {
        const std::size_t n = std::min<std::size_t>(count, size_ - pos_);
        string->Assign(data_ + pos_, static_cast<uint32_t>(n));
        pos_ += n;
        return n > 0;
    }
    bool Write(KSTRING*) override { return true; }
    bool FlushReadBuffer() override { return true; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    FuzzLink link(data + 1, size - 1);
    KTRANSFER_STATUS status;
    KMODEM receiver(&link, &status, nullptr);
    if (data[0] & 1) {
        // A caller's buffer with a canary behind it.
        constexpr uint32_t kMax = 4096;
        std::vector<unsigned char> buffer(kMax + 16, 0xA5);
        uint32_t length = 0;
        const int result = receiver.Receive(buffer.data(), kMax, &length);
        if (length > kMax || (result != KMODEM::kSuccess && length != 0))
            __builtin_trap();
        for (uint32_t i = kMax; i < buffer.size(); ++i) {
            if (buffer[i] != 0xA5)
                __builtin_trap();
        }
    } else {
        KSTRING target(256, true);
        receiver.Receive(&target, 1u << 20);
    }
    return 0;
}
