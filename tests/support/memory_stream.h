#pragma once
// A stdio stream that writes into memory, for code that reports on a
// FILE* (standard error in the programs).

#include <cstdio>
#include <cstdlib>
#include <string>

namespace test_support {

class MemoryStream {
public:
    MemoryStream() : file_(open_memstream(&text_, &size_)) {}
    ~MemoryStream() {
        std::fclose(file_);
        std::free(text_);
    }
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    std::FILE* file() const { return file_; }
    // Everything written so far.
    std::string text() {
        std::fflush(file_);
        return std::string(text_, size_);
    }

private:
    char* text_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* file_;
};

}  // namespace test_support
