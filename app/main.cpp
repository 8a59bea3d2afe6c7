// Lumiroom's entry: one instance per user; a second start hands its first
// argument (a theme package path) to the running instance and ends.
#include "app/frmMain.h"
#include "app/unitSignals.h"
#include "platform/PrevInstance.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QString title = QStringLiteral("Lumiroom");
    QApplication::setApplicationName(title);
    QApplication::setApplicationDisplayName(title);
    QApplication::setDesktopFileName(QStringLiteral("lumiroom"));
    // The program lives on in the tray when its windows are hidden.
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList arguments = QApplication::arguments().mid(1);

    InitInstanceGuard(title);
    if (PrevInstanceExists()) {
        ReleaseInstanceGuard();
        if (SendHandOff(title, arguments.value(0)))
            return 0;
        // Running, yet nobody took the argument (the first instance is ending, or stuck):
        // say so rather than end as if it had been passed on.
        std::fprintf(stderr,
                     "Lumiroom is already running but did not answer; nothing was passed to "
                     "it%s%s.\n",
                     arguments.isEmpty() ? "" : ": ",
                     arguments.isEmpty() ? "" : arguments.first().toLocal8Bit().constData());
        return 1;
    }

    THandOffServer handOff(title);
    handOff.Listen();

    TMainForm form(arguments);
    MainForm = &form;
    QObject::connect(&handOff, &THandOffServer::HandOff, &form, &TMainForm::HandOff);
    InstallQuitSignals([&form] { form.CloseBySignal(); });

    form.show();
    const int result = app.exec();
    // The hand-off socket goes before the guard: once the guard is free, the socket's
    // name may belong to the next instance.
    handOff.Close();
    ReleaseInstanceGuard();
    return result;
}
