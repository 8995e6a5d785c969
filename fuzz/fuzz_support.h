#pragma once
// Helpers shared by the fuzz targets: the check that ends a run on a broken
// promise, and scratch files private to the process.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace fuzz {

// A broken promise is a finding: stop here, where libFuzzer keeps the input.
inline void check(bool condition) {
    if (!condition)
        std::abort();
}

// A file of this process in TMPDIR (else /tmp): "<stem>-<pid><ending>".
inline std::filesystem::path scratchPath(std::string_view stem, std::string_view ending) {
    const char* tmp = std::getenv("TMPDIR");
    return std::filesystem::path(tmp && *tmp ? tmp : "/tmp") /
           (std::string(stem) + "-" + std::to_string(::getpid()) + std::string(ending));
}

}  // namespace fuzz
