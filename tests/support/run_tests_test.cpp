// How a test program ends, as ctest reads it: 0 when every test it ran
// passed, kSkippedExitCode when none failed and one or more skipped (ctest
// then shows it as skipped, never as passed), 1 when one failed; and a
// program whose main() runs its tests without runAllTests() stops before
// its first test, saying why, rather than end with 0 where tests skipped.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "child_process.h"

namespace {

// The exit code of `program` run with `filter`; -1 where it did not exit.
int exitCode(const char* program, const std::string& filter) {
    const auto child = fennick::test::ChildProcess::start(
        {program, "--gtest_filter=" + filter, "--gtest_brief=1"});
    if (!child)
        return -1;
    const int status = child->wait();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RunTests, ATestProgramEndsAsItsTestsDid) {
    const struct {
        const char* program;
        const char* filter;
        int exitCode;
    } cases[] = {
        {RUN_TESTS_PROBE, "Probe.Passes", 0},
        {RUN_TESTS_PROBE, "Probe.Skips", SKIPPED_EXIT_CODE},
        {RUN_TESTS_PROBE, "Probe.Passes:Probe.Skips", SKIPPED_EXIT_CODE},
        {RUN_TESTS_PROBE, "Probe.Fails", 1},
        {RUN_TESTS_PROBE, "Probe.Fails:Probe.Skips", 1},
        {RUN_TESTS_PROBE_OWN_RUN, "Probe.Skips", 1},
        {RUN_TESTS_PROBE_OWN_RUN, "Probe.Passes", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.filter);
        EXPECT_EQ(exitCode(c.program, c.filter), c.exitCode);
    }
}

}  // namespace
