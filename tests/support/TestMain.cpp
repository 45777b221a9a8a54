#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QStandardPaths>

// Every test binary runs with a Qt application so that coroutines and timers have an event loop.
int main(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
