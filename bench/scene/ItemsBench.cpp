// Creating the room's items from a desktop folder of 300 items of the usual
// mix: PNG and JPEG pictures, icon files, folders, text files, launchers and
// links. Each item reads its names, its picture (the file's own or the system
// icon), composes its texture and makes its body. Reported per item.
//
// The room without a window; run under a display (xvfb-run) for the icon theme's pictures.
#include "scene/unitIconItem.h"
#include "scene/unitRoom.h"
#include "support/TempHome.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

constexpr int itemCount = 300;
QString appDir;
QString desktop;

void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

void MakeDesktop() {
    QImage photo(640, 480, QImage::Format_RGB32);
    {
        QPainter p(&photo);
        QLinearGradient g(0, 0, 640, 480);
        g.setColorAt(0, Qt::darkBlue);
        g.setColorAt(1, Qt::yellow);
        p.fillRect(photo.rect(), g);
    }
    QImage icon(64, 64, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    {
        QPainter p(&icon);
        p.setBrush(Qt::red);
        p.drawEllipse(4, 4, 56, 56);
    }
    for (int i = 0; i < itemCount; ++i) {
        const QString base = desktop + QStringLiteral("/item %1").arg(i);
        switch (i % 8) {
        case 0:
            photo.save(base + QStringLiteral(".jpg"), "JPEG", 85);
            break;
        case 1:
            icon.save(base + QStringLiteral(".png"), "PNG");
            break;
        case 2:
            icon.save(base + QStringLiteral(".ico"), "ICO");
            break;
        case 3:
            QDir().mkpath(base);
            break;
        case 4:
            Write(base + QStringLiteral(".desktop"),
                  "[Desktop Entry]\nType=Application\nName=App\nExec=true\n"
                  "Icon=accessories-text-editor\n");
            break;
        case 5:
            QFile::link(desktop + QStringLiteral("/item 3"), base + QStringLiteral(" link"));
            break;
        default:
            Write(base + QStringLiteral(".txt"), "some text");
        }
    }
}

void BM_CreateItems(benchmark::State& state) {
    TRoomServices services;
    services.Folders = TAppFolders::Portable(appDir);
    services.DesktopFolder = QFile::encodeName(desktop);
    TRoom room(std::move(services));
    int count = 0;
    for (auto _ : state) {
        // Recreates every item from the folder list, as a refresh does.
        room.LoadLayout(QStringLiteral("Items"));
        count = room.IconItems->Count();
        room.SetAwake(false);
    }
    state.counters["items"] = count;
    state.counters["per_item"] = benchmark::Counter(
        double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CreateItems)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char** argv) {
    // A private home: the benchmark never reads or writes the user's desktop.
    lumiroom::test::TempHome home;
    appDir = home.Root() + QStringLiteral("/app/");
    desktop = home.Desktop();
    QDir().mkpath(appDir);
    QApplication app(argc, argv);
    MakeDesktop();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
