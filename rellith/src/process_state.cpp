#include "process_state.h"

namespace rellith {

ReaderThreadRecord& readerThreadRecord() {
    static ReaderThreadRecord record;
    return record;
}

std::atomic<int>& inputDebugOutputFlag() {
    static std::atomic<int> flag{0};
    return flag;
}

HardwareLine& hardwareLine() {
    static HardwareLine line;
    return line;
}

}  // namespace rellith
