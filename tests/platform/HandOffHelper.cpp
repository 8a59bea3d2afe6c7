// A second process for the single-instance tests.
//   HandOffHelper guard <name> [holdMs]  prints "first" or "second"; a first one holds the
//                                         guard for holdMs (or until killed with -1)
//   HandOffHelper send <name> <argument> acts as a second start: exit 0 when the argument was
//                                         handed to the running instance, 2 when not, 3 when
//                                         this process turned out to be the first
//   HandOffHelper clipboard               prints the clipboard's files as another program
//                                         reads them: "cut" or "copy", then one hex path a line
#include "platform/PrevInstance.h"
#include "platform/ShellVerbs.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>
#include <cstdio>
#include <cstring>

namespace {
int PrintClipboard(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const TClipboardFiles files = ReadClipboardFiles();
    std::printf("%s\n", files.Cut ? "cut" : "copy");
    for (const QByteArray& path : files.Paths)
        std::printf("%s\n", path.toHex().constData());
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "clipboard") == 0)
        return PrintClipboard(argc, argv);
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3)
        return 64;
    const QString mode = args.at(1);
    const QString name = args.at(2);
    InitInstanceGuard(name);
    const bool second = PrevInstanceExists();
    if (mode == QLatin1String("guard")) {
        std::printf("%s\n", second ? "second" : "first");
        std::fflush(stdout);
        const int holdMs = args.size() > 3 ? args.at(3).toInt() : 0;
        if (!second && holdMs != 0)
            QThread::msleep(holdMs < 0 ? 60000 : static_cast<unsigned long>(holdMs));
        return 0;
    }
    if (mode == QLatin1String("send")) {
        if (!second)
            return 3;
        ReleaseInstanceGuard();
        return SendHandOff(name, args.value(3), 5000) ? 0 : 2;
    }
    return 64;
}
