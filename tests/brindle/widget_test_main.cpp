// Test entry point for widget tests (the offscreen platform in ctest).
#include <QApplication>

#include <gtest/gtest.h>

#include "field_names.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // As both programs do at start-up: group boxes heard by their own titles.
    fennick::setUpGroupNames();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
