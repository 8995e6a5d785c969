#pragma once
// Runs the tests of a test program and gives the program's exit code: 0
// when every test passed, 1 when one failed, and kSkippedExitCode when none
// failed and one or more skipped (a desktop, a tool or a right this machine
// lacks), which ctest reports as a skipped test rather than as a pass
// (SKIP_RETURN_CODE, tests/CMakeLists.txt). Every test program's main()
// returns what this returns.

namespace fennick::test {

int runAllTests();

}  // namespace fennick::test
