// Listing a desktop folder of 2,000 items with what the room needs of each: parsing name,
// display name, icon location and the 48 x 48 system icon. Reported per item.
#include "platform/KSysImageList.h"
#include "platform/ShellHelpers.h"
#include "platform/SysListView32.h"
#include "support/TempHome.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int itemCount = 2000;
// Set by main before the benchmarks run, in the file system's encoding, as the POSIX calls need
// it.
QByteArray desktopFolder;

void WriteFile(const QByteArray& path, const QByteArray& content) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        [[maybe_unused]] const auto written =
            ::write(fd, content.constData(), size_t(content.size()));
        ::close(fd);
    }
}

// A desktop of the usual mix: documents, pictures, archives, folders, links and launchers.
void MakeDesktop(const QByteArray& folder) {
    // Indexed by the last digit of the item number: item 13 becomes a .pdf, item 19 has no
    // extension.
    static const char* const extensions[] = {".txt", ".png", ".jpg",  ".pdf", ".odt",
                                             ".zip", ".mp3", ".html", ".c",   ""};
    // Each run of 20 items gives one folder, one link, one launcher and 17 plain files, so 2,000
    // items hold 100 of each special kind and 1,700 files.
    for (int i = 0; i < itemCount; ++i) {
        const QByteArray base = folder + "/item " + QByteArray::number(i);
        switch (i % 20) {
        case 0:
            ::mkdir(base.constData(), 0755);
            break;
        case 1:
            ::symlink(QByteArray(folder + "/item 0").constData(),
                      QByteArray(base + " link").constData());
            break;
        case 2:
            // The launcher's Name differs from its file name ("App 2" in "item 2.desktop"), so the
            // display name cannot be had from the path alone.
            WriteFile(base + ".desktop", "[Desktop Entry]\nType=Application\nName=App " +
                                             QByteArray::number(i) +
                                             "\nExec=true\nIcon=accessories-text-editor\n");
            break;
        default:
            WriteFile(base + extensions[i % 10], "content of item " + QByteArray::number(i));
        }
    }
}

void ListItems(benchmark::State& state, bool warmIcons) {
    // Lives across all iterations, so whatever it keeps from one pass serves the next; the cold
    // list below starts empty each time.
    TKSysImageList warm;
    for (auto _ : state) {
        TKSysImageList cold;
        TKSysImageList& icons = warmIcons ? warm : cold;
        // Built inside the timed loop, so reading the folder is part of the measured time.
        TSysListView32 list(nullptr, desktopFolder);
        qint64 bytes = 0;
        for (const TShellListEntry& entry : list.Entries()) {
            const ShellItemId& id = *entry.Id;
            bytes += GetItemParsingName(id).size();
            bytes += GetItemDisplayName(id).size();
            bytes += GetItemIconLocation(id).FileName.size();
            bytes += icons.GetIcon(id).width();
        }
        // The sum gives every result a use, which keeps the compiler from dropping the calls.
        benchmark::DoNotOptimize(bytes);
        state.counters["items"] = list.Count();
    }
    // Seconds per listed item (the Trash included), shown with a unit prefix ("26u" = 26 us).
    state.counters["per_item"] =
        benchmark::Counter(double(itemCount + 1), benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

void BM_ListDesktop_FirstLoad(benchmark::State& state) {
    ListItems(state, false);
}
void BM_ListDesktop_Refresh(benchmark::State& state) {
    ListItems(state, true);
}
// Both variants run for at least two seconds, so that slow iterations still give a steady average.
BENCHMARK(BM_ListDesktop_FirstLoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ListDesktop_Refresh)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    // A private home: the benchmark never reads or writes the user's desktop.
    lumiroom::test::TempHome home;
    desktopFolder = QFile::encodeName(home.Desktop());
    // The files are made once, outside the timed loops, and both benchmarks list the same folder.
    MakeDesktop(desktopFolder);
    // Must come before QApplication, which picks its platform plugin when constructed.
    if (!std::getenv("DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // QApplication has already taken Qt's own options out of argv; the benchmark library now reads
    // its flags from the rest.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
