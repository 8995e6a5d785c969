// Test entry point for tests that draw: fonts and painting need a
// QGuiApplication (the offscreen platform in ctest).
#include <QGuiApplication>

#include <gtest/gtest.h>

#include "run_tests.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return fennick::test::runAllTests();
}
