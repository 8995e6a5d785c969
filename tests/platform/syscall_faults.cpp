/*
 * Builds one classic-BPF seccomp program from a list of SyscallFault descriptions and installs it
 * in the calling process. blockOf turns each fault into a block. The block loads the system-call
 * number and each argument word it tests, and it ends in a return of the fault's errno. Any test
 * that fails jumps to the index just past the block, which is where the next block starts.
 * failSyscalls joins the blocks and puts an architecture check before them. It appends an allow,
 * sets no-new-privs and then installs the program. noUnnamedTemporaries and onlyPrivateCreation
 * build ready-made fault lists for it.
 */
#include "syscall_faults.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace fennick::test {
namespace {

// O_TMPFILE's own bit: the C library's O_TMPFILE (and __O_TMPFILE) carries
// O_DIRECTORY too.
constexpr std::uint64_t kTmpfileBit = 020000000;
// kTmpfileBit is tested alone so that an open with O_TMPFILE matches. A plain O_DIRECTORY open,
// which shares the library's other bit, does not.
static_assert((O_TMPFILE & kTmpfileBit) != 0);

#if defined(__x86_64__)
// failSyscalls compares this with seccomp_data.arch, so calls made under another system-call ABI
// skip every fault.
constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
// A value of 0 makes failSyscalls decline, so the test skips instead of filtering with the wrong
// numbers.
constexpr std::uint32_t kArch = 0;
#endif

// The low 32 bits of an argument (the filter reads 32 bits at a time; the
// flags, modes, counts and positions the faults look at fit in them).
std::uint32_t argumentOffset(int argument) {
    // The offset of the argument's first 4 bytes. On the little-endian processors kArch names,
    // these are its low half. For example, argument 3 gives offsetof(seccomp_data, args) + 24.
    return static_cast<std::uint32_t>(offsetof(seccomp_data, args) +
                                      sizeof(std::uint64_t) * static_cast<unsigned>(argument));
}

sock_filter statement(std::uint16_t code, std::uint32_t k) {
    return BPF_STMT(code, k);
}

// jt and jf are 8-bit offsets counted from the instruction after the jump, so no jump can skip
// more than 255 instructions.
sock_filter jump(std::uint16_t code, std::uint32_t k, std::uint8_t whenTrue,
                 std::uint8_t whenFalse) {
    return BPF_JUMP(code, k, whenTrue, whenFalse);
}

// One fault: the test of the call and its arguments, ending with the
// failure; a test that does not hold jumps past the block.
std::vector<sock_filter> blockOf(const SyscallFault& fault) {
    std::vector<sock_filter> block;
    // Tests that pass fall through to the next; each that fails jumps to
    // the end, filled in once the block's length is known (marked 0xFF).
    block.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    // If the number differs, the placeholder 0xFF is later patched to jump past the whole block.
    block.push_back(
        jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(fault.syscall), 0, 0xFF));
    // BPF_JSET passes when (A & bits) != 0, that is, when any bit is set, not all of them. Only
    // the low 32 bits of `bits` take part.
    const auto hasBits = [&](int argument, std::uint64_t bits) {
        block.push_back(statement(BPF_LD | BPF_W | BPF_ABS, argumentOffset(argument)));
        block.push_back(
            jump(BPF_JMP | BPF_JSET | BPF_K, static_cast<std::uint32_t>(bits), 0, 0xFF));
    };
    switch (fault.when) {
        case SyscallFault::When::Always:
            break;
        case SyscallFault::When::HasBits:
            hasBits(fault.argument, fault.bits);
            // The two tests are chained, and each one that fails leaves the block, so both must
            // hold for the error to be returned.
            if (fault.alsoArgument >= 0)
                hasBits(fault.alsoArgument, fault.alsoBits);
            break;
        case SyscallFault::When::EndsPast:
            // pwrite64(fd, buffer, count, position): position + count.
            block.push_back(statement(BPF_LD | BPF_W | BPF_ABS, argumentOffset(3)));
            // The position's low word is kept in scratch cell M[0] while A is reloaded with the
            // count.
            block.push_back(statement(BPF_ST, 0));
            block.push_back(statement(BPF_LD | BPF_W | BPF_ABS, argumentOffset(2)));
            block.push_back(statement(BPF_LDX | BPF_W | BPF_MEM, 0));
            // A = count + position in 32-bit arithmetic. For example, with bits 1000, a count of
            // 100 at position 950 gives 1050 > 1000 and fails. A count of 50 at position 950 ends
            // exactly at 1000 and passes.
            block.push_back(statement(BPF_ALU | BPF_ADD | BPF_X, 0));
            block.push_back(
                jump(BPF_JMP | BPF_JGT | BPF_K, static_cast<std::uint32_t>(fault.bits), 0, 0xFF));
            break;
    }
    // Only the low 16 bits of the error fit in SECCOMP_RET_DATA. The kernel hands them back as
    // errno.
    block.push_back(statement(
        BPF_RET | BPF_K,
        SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(fault.error) & SECCOMP_RET_DATA)));
    // Each placeholder jump is pointed at index block.size(). For example, in an Always block
    // (load, jeq, ret), the jeq at i = 1 gets jf = 1, which skips the return.
    for (std::size_t i = 0; i < block.size(); ++i) {
        if (BPF_CLASS(block[i].code) == BPF_JMP && block[i].jf == 0xFF)
            block[i].jf = static_cast<std::uint8_t>(block.size() - 1 - i);
    }
    return block;
}

}  // namespace

// openat's flags are argument 2 and open's are argument 1. SYS_open exists only on some ABIs, such
// as x86_64 but not aarch64.
std::vector<SyscallFault> noUnnamedTemporaries() {
    std::vector<SyscallFault> faults = {
        {SYS_openat, SyscallFault::When::HasBits, 2, kTmpfileBit, -1, 0, EOPNOTSUPP},
    };
#ifdef SYS_open
    faults.push_back({SYS_open, SyscallFault::When::HasBits, 1, kTmpfileBit, -1, 0, EOPNOTSUPP});
#endif
    return faults;
}

// A call matches when its flags carry O_CREAT or O_TMPFILE and its mode (openat argument 3, open
// argument 2) has any of the group or other bits in 077. creat has no flags, so only its mode,
// argument 1, is tested.
std::vector<SyscallFault> onlyPrivateCreation(int error) {
    std::vector<SyscallFault> faults = {
        {SYS_openat, SyscallFault::When::HasBits, 2, O_CREAT | kTmpfileBit, 3, 077, error},
    };
#ifdef SYS_open
    faults.push_back(
        {SYS_open, SyscallFault::When::HasBits, 1, O_CREAT | kTmpfileBit, 2, 077, error});
#endif
#ifdef SYS_creat
    faults.push_back({SYS_creat, SyscallFault::When::HasBits, 1, 077, -1, 0, error});
#endif
    return faults;
}

std::string failSyscalls(const std::vector<SyscallFault>& faults) {
    if (kArch == 0)
        return "no system-call filter for this processor in the tests";
    std::vector<sock_filter> program;
    std::vector<sock_filter> blocks;
    for (const SyscallFault& fault : faults) {
        const std::vector<sock_filter> block = blockOf(fault);
        blocks.insert(blocks.end(), block.begin(), block.end());
    }
    // The arch jump's jf must skip every block within 8 bits, so the joined blocks stay under 256
    // instructions.
    if (blocks.size() > 250)
        return "too many faults for one filter";
    program.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    // On a foreign architecture the jump skips all blocks and lands on the final allow.
    program.push_back(
        jump(BPF_JMP | BPF_JEQ | BPF_K, kArch, 0, static_cast<std::uint8_t>(blocks.size())));
    program.insert(program.end(), blocks.begin(), blocks.end());
    program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    // The kernel accepts a filter from an unprivileged process only after no-new-privs is set.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return std::string("prctl(PR_SET_NO_NEW_PRIVS): ") + std::strerror(errno);
    // The kernel copies the program during this call, so the local vector need not outlive it.
    if (::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) != 0)
        return std::string("cannot install a system-call filter: ") + std::strerror(errno);
    return {};
}

}  // namespace fennick::test
