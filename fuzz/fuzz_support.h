#pragma once
// Helpers shared by the fuzz targets: the input read from the front, the
// check that ends a run on a broken promise, and scratch files private to the
// process.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace fuzz {

// The input, read from the front: small numbers and pieces that choose
// modes, sizes and replies.
struct Input {
    const std::uint8_t* data;
    std::size_t size;

    // The next byte, or 0 when none is left.
    unsigned take() {
        if (size == 0) {
            return 0;
        }
        --size;
        return *data++;
    }
    // A number in 1..limit from two bytes.
    int takeSize(int limit) { return static_cast<int>((take() << 8 | take()) % limit) + 1; }
    // A piece of at most `limit` bytes, its length taken first; what is
    // left when less remains.
    std::string_view takePiece(std::size_t limit = 255) {
        const std::size_t want = take() % (limit + 1);
        const std::size_t n = want < size ? want : size;
        const std::string_view piece(reinterpret_cast<const char*>(data), n);
        data += n;
        size -= n;
        return piece;
    }
};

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
