#pragma once
// Tells whether a caller's pointer can be read, without touching it: the
// kernel copies one byte from our own address space and reports EFAULT for
// an address that is not mapped readable.

namespace platform {

enum PointerState : int {
    kPointerReadable = 0,
    kPointerNull = 1,
    kPointerUnreadable = 2,
};

PointerState probePointer(const void* p);

}  // namespace platform
