#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

namespace {

TEST(DynamicLibrary, MissingLibrariesAndSymbolsGiveNull) {
    EXPECT_EQ(platform::loadLibrary("/nonexistent/libnothing.so"), nullptr);
    EXPECT_EQ(platform::loadLibrary(nullptr), nullptr);
    EXPECT_EQ(platform::loadLibrary(""), nullptr);
    void* libc = platform::loadLibrary("libc.so.6");
    ASSERT_NE(libc, nullptr);
    EXPECT_NE(platform::librarySymbol(libc, "strlen"), nullptr);
    EXPECT_EQ(platform::librarySymbol(libc, "NoSuchFunctionAnywhere"), nullptr);
    platform::unloadLibrary(libc);
}

}  // namespace
