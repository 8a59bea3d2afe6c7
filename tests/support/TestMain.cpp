// main for GUI test programs: a temporary home first, then an X server of the
// process's own, then a QApplication on it, then the tests.
#include "support/PrivateDisplay.h"
#include "support/TempHome.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    lumiroom::test::TempHome home;
    lumiroom::test::PrivateDisplay display;
    if (!display.Ready())
        return 1;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumiroom"));
    return RUN_ALL_TESTS();
}
