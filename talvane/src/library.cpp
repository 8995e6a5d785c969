// The library's own entry points beside talvane_core.
#include "talvane.h"

extern "C" TALVANE_API uint32_t DotNetCharSize(void) {
    return 1;
}
