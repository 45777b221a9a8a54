#include <gtest/gtest.h>
#include <QApplication>
#include <QStandardPaths>

// The desktop program's tests: a widget application on the offscreen platform unless another
// one is asked for, so they run without a display.
int main(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
