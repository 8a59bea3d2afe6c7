// Writes the seed corpora of the picture fuzz targets, made by the test fixture builders:
//   fuzz_icon_seeds <ico-folder> <pe-folder>
#include "scene/ImageFixtures.h"

#include <QDir>

using namespace imagefixtures;

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const QString icoDir = QString::fromLocal8Bit(argv[1]);
    const QString peDir = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(icoDir);
    QDir().mkpath(peDir);

    const QImage a = Solid(16, 16, 0xFFFF0000u);
    const QImage b = Solid(32, 32, 0xFF00C000u);
    const QImage c = Solid(256, 256, 0xFF0000FFu);
    const QList<QList<IconFrame>> icons = {
        {DibFrame(a, 32), DibFrame(b, 32), DibFrame(Solid(48, 48, 0xFF808080u), 8)},
        {DibFrame(a, 1), DibFrame(a, 4), DibFrame(b, 24), DibFrame(b, 16)},
        {DibFrame(c, 32), PngFrame(b)},
        {DibFrame(c, 8, false)},
        {DibFrame(c, 1), DibFrame(a, 8)},
        // Tiny frames, so that whole files fit into short fuzz inputs.
        {DibFrame(Solid(4, 4, 0xFFFF0000u), 32), DibFrame(Solid(5, 3, 0xFF00FF00u), 4),
         PngFrame(Solid(2, 2, 0xFF0000FFu))},
        {DibFrame(Solid(3, 3, 0xFFFF0000u), 1), DibFrame(Solid(6, 6, 0xFF00FF00u), 24),
         DibFrame(Solid(4, 4, 0xFF0000FFu), 16)},
    };
    int n = 0;
    for (const auto& frames : icons) {
        WriteFile(icoDir + QStringLiteral("/seed%1.ico").arg(n), BuildIco(frames));
        // The first byte of a module seed is the icon index.
        for (bool pe64 : {false, true}) {
            const QByteArray pe =
                BuildPe(pe64, {{Num(1), frames},
                               {Named(QStringLiteral("MAINICON")), frames},
                               {Num(5), {DibFrame(Solid(2, 2, 0xFF808080u), 8)}}});
            WriteFile(peDir + QStringLiteral("/seed%1-%2.dll").arg(n).arg(pe64 ? 64 : 32),
                      QByteArray(1, char(n % 3 - 1)) + pe);
        }
        ++n;
    }
    return 0;
}
