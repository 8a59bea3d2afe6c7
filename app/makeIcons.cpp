// Build tool: writes the program's icon as PNG files for the hicolor icon theme,
// <folder>/<n>x<n>/apps/lumiroom.png for each size given. The same drawing as the
// window and tray icon, so the installed icon and the running program's agree.
#include "app/unitArt.h"

#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER SIZE...\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size <= 0 || size > 1024) {
            std::fprintf(stderr, "not an icon size: %s\n", argv[i]);
            return 2;
        }
        const QString folder = root + QStringLiteral("/%1x%1/apps").arg(size);
        const QString file = folder + QStringLiteral("/lumiroom.png");
        if (!QDir().mkpath(folder) || !ProgramIconImage(size).save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", file.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
