#include "run_tests.h"

#include <gtest/gtest.h>

namespace fennick::test {

int runAllTests() {
    const int result = RUN_ALL_TESTS();
    if (result == 0 && ::testing::UnitTest::GetInstance()->skipped_test_count() > 0)
        return FENNICK_SKIPPED_EXIT_CODE;
    return result;
}

}  // namespace fennick::test
