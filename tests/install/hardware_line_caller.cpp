// A caller of the imager SDK that names a hardware-line library the way the
// SDK loads its default one, by a file name without a folder (the first
// argument), and ends.
#include <talvane.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: hardware_line_caller FILE\n", stderr);
        return 2;
    }
    const uint32_t result = kvxSetHardwareLineDllFileName(argv[1]);
    std::printf("kvxSetHardwareLineDllFileName: %u\n", static_cast<unsigned>(result));
    return result == KVX_SUCCESS ? 0 : 1;
}
