#include "run_tests.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace fennick::test {

namespace {

bool runHere = false;

// A test program whose main() runs its tests some other way would end with
// 0 where they skipped, and ctest would count them as passed: it stops
// before its first test, saying so. (This file is linked into every test
// program.)
class RunHereOnly : public ::testing::EmptyTestEventListener {
    void OnTestProgramStart(const ::testing::UnitTest&) override {
        if (runHere)
            return;
        std::fprintf(stderr,
                     "this test program's main() must return fennick::test::runAllTests() "
                     "(run_tests.h), so that ctest shows the tests it skips\n");
        std::fflush(stderr);
        std::_Exit(1);
    }
};

const bool listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new RunHereOnly);
    return true;
}();

}  // namespace

int runAllTests() {
    runHere = listening;
    const int result = RUN_ALL_TESTS();
    if (result == 0 && ::testing::UnitTest::GetInstance()->skipped_test_count() > 0)
        return FENNICK_SKIPPED_EXIT_CODE;
    return result;
}

}  // namespace fennick::test
