// main for GUI test programs: a temporary home first, then a QApplication on
// the current display (Xvfb under scripts/test), then the tests.
#include "support/TempHome.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    lumiroom::test::TempHome home;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumiroom"));
    return RUN_ALL_TESTS();
}
