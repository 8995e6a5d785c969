/*
 * Checks that probePointer tells a readable pointer, a null one and an unreadable one apart, both
 * for a bogus small address and for a page that is mapped but has no access.
 */
#include "platform/pointer_probe.h"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

TEST(PointerProbe, TellsReadableNullAndUnreadable) {
    int local = 7;
    EXPECT_EQ(platform::probePointer(&local), platform::kPointerReadable);
    EXPECT_EQ(platform::probePointer("text"), platform::kPointerReadable);
    EXPECT_EQ(platform::probePointer(nullptr), platform::kPointerNull);
    EXPECT_EQ(platform::probePointer(reinterpret_cast<void*>(16)), platform::kPointerUnreadable);

    // A page that is mapped but not readable.
    long page = sysconf(_SC_PAGESIZE);
    // PROT_NONE maps a page that any read faults on, so the probe must not dereference it; munmap
    // releases it afterwards.
    void* guarded =
        mmap(nullptr, static_cast<size_t>(page), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(guarded, MAP_FAILED);
    EXPECT_EQ(platform::probePointer(guarded), platform::kPointerUnreadable);
    munmap(guarded, static_cast<size_t>(page));
}

}  // namespace
