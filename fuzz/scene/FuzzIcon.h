#pragma once

// Shared start-up of the picture fuzz targets: Qt's image plugins need an application object.
#include <QCoreApplication>

inline void StartQtForFuzzing() {
    // Decoder warnings for broken data are expected by the thousand; printing them would
    // slow the run to a crawl.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}
