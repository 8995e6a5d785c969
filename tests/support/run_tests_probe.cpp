// A test program for the test of how test programs end
// (run_tests_test.cpp): one test that passes, one that skips, one that
// fails; --gtest_filter picks which run. With RUN_TESTS_PROBE_OWN_RUN its
// main() runs them as a program's own main() should not, without
// runAllTests().
#include <gtest/gtest.h>

#include "run_tests.h"

namespace {

TEST(Probe, Passes) {
    SUCCEED();
}

TEST(Probe, Skips) {
    GTEST_SKIP() << "this machine lacks what the test needs";
}

TEST(Probe, Fails) {
    ADD_FAILURE() << "failed on purpose";
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
#ifdef RUN_TESTS_PROBE_OWN_RUN
    return RUN_ALL_TESTS();
#else
    return fennick::test::runAllTests();
#endif
}
