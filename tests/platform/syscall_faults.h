#pragma once
// System calls of this process made to fail as a file system or a kernel
// may fail them (a seccomp filter): a file system without unnamed
// temporary files (as NFS), a full disk, a file system that reserves no
// space. Also a watch on how files are made: a file created with bits for
// anyone but its owner fails, so a save that succeeds under the watch made
// every file private from its creation.
//
// A filter stays for the life of the process: install it in a child process
// (fennick::test::runAsRoot, runAsUser, or a fork of the test's own).

#include <cstdint>
#include <string>
#include <vector>

namespace fennick::test {

struct SyscallFault {
    enum class When {
        // Every call of `syscall`.
        Always,
        // The call's argument `argument` has one of the bits of `bits`, and,
        // where `alsoArgument` is not -1, that argument one of `alsoBits`.
        HasBits,
        // A write at a position (pwrite64: count and position) that ends
        // past `bits` bytes, as a disk that holds no byte beyond.
        EndsPast,
    };
    long syscall;
    When when = When::Always;
    int argument = -1;
    std::uint64_t bits = 0;
    int alsoArgument = -1;
    std::uint64_t alsoBits = 0;
    int error = 0;  // what the call fails with
};

// open and openat fail with EOPNOTSUPP for O_TMPFILE, as on NFS.
std::vector<SyscallFault> noUnnamedTemporaries();
// open and openat fail with `error` where they create a file (O_CREAT,
// O_TMPFILE) with any bit for the group or others.
std::vector<SyscallFault> onlyPrivateCreation(int error);

// Installs the faults in this process. Empty when installed, else why not
// (for the test to skip).
std::string failSyscalls(const std::vector<SyscallFault>& faults);

}  // namespace fennick::test
