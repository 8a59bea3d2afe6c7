#pragma once

// Tests that run the built program: a portable copy of it in a folder of its own
// inside the test's temporary home, so its files (settings, layout) are written
// there and not beside the build's program, and the processes the test starts.
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <vector>

namespace lumiroom::test {

class ProgramFixture : public ::testing::Test {
protected:
    // Copies the built program into `folder` below the temporary home.
    void SetUpProgram(const QString& folder) {
        home = CurrentHome();
        ASSERT_NE(home, nullptr);
        appDir = home->Root() + "/" + folder;
        QDir().mkpath(appDir);
        program = appDir + "/lumiroom";
        QFile::remove(program);
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(LUMIROOM_BIN_DIR) + "/lumiroom", program))
            << "cannot copy the built program";
        // A "Language" folder makes the copy portable: it keeps its files beside itself.
        QDir().mkpath(appDir + "/Language");
        // The test's own environment (its temporary home), on the X display.
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "xcb");
    }

    // Every process the test started and left running is killed.
    void TearDown() override {
        for (QProcess* p : processes) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
            delete p;
        }
        processes.clear();
    }

    // Starts a process; its error output goes to the test's unless `errors` says otherwise.
    QProcess* Start(const QString& command, const QStringList& arguments,
                    QProcess::ProcessChannelMode errors = QProcess::ForwardedErrorChannel) {
        auto* p = new QProcess;
        p->setProcessEnvironment(environment);
        p->setProcessChannelMode(errors);
        p->start(command, arguments);
        processes.push_back(p);
        return p;
    }

    TempHome* home = nullptr;
    QString appDir;
    QString program;
    QProcessEnvironment environment;
    std::vector<QProcess*> processes;
};

} // namespace lumiroom::test
