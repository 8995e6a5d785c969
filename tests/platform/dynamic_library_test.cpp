#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DynamicLibrary, MissingLibrariesAndSymbolsGiveNull) {
    EXPECT_EQ(platform::loadLibrary("/nonexistent/libnothing.so"), nullptr);
    EXPECT_NE(std::string(platform::libraryError()).find("/nonexistent/libnothing.so"),
              std::string::npos);
    EXPECT_STREQ(platform::libraryError(), "");
    EXPECT_EQ(platform::loadLibrary(nullptr), nullptr);
    EXPECT_EQ(platform::loadLibrary(""), nullptr);
    void* libc = platform::loadLibrary("libc.so.6");
    ASSERT_NE(libc, nullptr);
    EXPECT_NE(platform::librarySymbol(libc, "strlen"), nullptr);
    EXPECT_EQ(platform::librarySymbol(libc, "NoSuchFunctionAnywhere"), nullptr);
    EXPECT_NE(std::string(platform::libraryError()).find("NoSuchFunctionAnywhere"),
              std::string::npos);
    platform::unloadLibrary(libc);
}

}  // namespace
