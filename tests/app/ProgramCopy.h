#pragma once

// Running the built program from a copy in a folder of its own, so its files
// (settings, layout) are written there and not beside the build's program.
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>

namespace lumiroom::test {

// Copies the built program into `folder` (made when missing); its path, or an
// empty text when the copy failed.
inline QString CopyProgramInto(const QString& folder) {
    QDir().mkpath(folder);
    const QString program = folder + "/lumiroom";
    QFile::remove(program);
    return QFile::copy(QString::fromUtf8(LUMIROOM_BIN_DIR) + "/lumiroom", program) ? program
                                                                                   : QString();
}

// The test's own environment (its temporary home), on the X display.
inline QProcessEnvironment ProgramEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    return environment;
}

} // namespace lumiroom::test
