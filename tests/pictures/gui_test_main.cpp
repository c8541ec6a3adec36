// SPDX-License-Identifier: GPL-3.0-or-later
// Test main for the tests that draw text: Qt's fonts need a GUI application, which runs on the
// offscreen platform unless the environment names another.
#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char* argv[])
{
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
