/*
 * Checks the platform's wrappers for shared libraries. A failed load or symbol lookup gives null
 * and leaves a message naming the file or symbol. A function table declared with
 * PLATFORM_LIBRARY_FUNCTIONS either resolves every function in its list or is null, with the
 * reason written to the caller's string.
 */
#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(DynamicLibrary, MissingLibrariesAndSymbolsGiveNull) {
    EXPECT_EQ(platform::loadLibrary("/nonexistent/libnothing.so"), nullptr);
    EXPECT_NE(std::string(platform::libraryError()).find("/nonexistent/libnothing.so"),
              std::string::npos);
    // The second call gives an empty string, so reading the message clears it.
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

// An X-macro list: each X(name) becomes a member of Libc that is called like the libc function
// itself.
#define LIBC_FUNCTIONS(X) \
    X(strlen)             \
    X(strcmp)

struct Libc {
    PLATFORM_LIBRARY_FUNCTIONS(LIBC_FUNCTIONS)
};

// A table of functions resolves all of its list, or is null and says why
// (a missing function: HidSystemBus and LibusbDfuBus).
TEST(DynamicLibrary, FunctionTablesResolveEveryFunctionOrSayWhy) {
    std::string error;
    const auto libc = platform::loadFunctions<Libc>("libc.so.6", error);
    ASSERT_NE(libc, nullptr) << error;
    EXPECT_EQ(libc->strlen("four"), 4u);
    EXPECT_EQ(libc->strcmp("a", "a"), 0);
    EXPECT_EQ(error, "");

    // The reason starts with the library, then the loader's own message, which again begins with
    // the name.
    EXPECT_EQ(platform::loadFunctions<Libc>("libnothing.so.1", error), nullptr);
    EXPECT_EQ(error.rfind("libnothing.so.1 could not be loaded: libnothing.so.1: ", 0), 0u)
        << error;
}

}  // namespace
