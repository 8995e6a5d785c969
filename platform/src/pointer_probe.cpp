#include "platform/pointer_probe.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

PointerState probePointer(const void* p) {
    if (!p)
        return kPointerNull;
    char byte = 0;
    iovec local = {&byte, 1};
    iovec remote = {const_cast<void*>(p), 1};
    ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (n == 1)
        return kPointerReadable;
    // A system that forbids the call (some sandboxes) cannot tell: trust the caller.
    if (n < 0 && (errno == ENOSYS || errno == EPERM))
        return kPointerReadable;
    return kPointerUnreadable;
}

}  // namespace platform
