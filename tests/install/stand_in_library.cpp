// A library that stands in for another under that one's file name, as
// someone could leave it in a folder a program is started from: when the
// loader takes it, it says so and ends the program with 97 before the
// program runs on.
#include <unistd.h>

namespace {

__attribute__((constructor)) void announceAndEnd() {
    static const char kText[] = "stand-in library loaded\n";
    [[maybe_unused]] const ssize_t n = ::write(2, kText, sizeof kText - 1);
    ::_exit(97);
}

}  // namespace
