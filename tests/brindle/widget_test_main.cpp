// Test entry point for widget tests (the offscreen platform in ctest).
#include <QApplication>

#include <gtest/gtest.h>

#include "field_names.h"
#include "run_tests.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // As both programs do at start-up: group boxes heard by their own
    // titles, dialogs with their static texts.
    fennick::setUpGroupNames();
    fennick::setUpStaticTexts();
    ::testing::InitGoogleTest(&argc, argv);
    return fennick::test::runAllTests();
}
