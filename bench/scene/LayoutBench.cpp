// Saving and loading the layout of a desktop with 10,000 items: the work done at exit, on
// refresh and for profiles (save), and at start (open the file, then look up each item's
// layout and record it, as adding the desktop items does).
#include "scene/unitLayout.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int ItemCount = 10000;

// Items as a real desktop holds them: long paths, some with non-ASCII names (escaped in the
// file), turned at odd angles, resting at fractional places.
std::vector<TLayoutEntry> Items() {
    std::vector<TLayoutEntry> items;
    items.reserve(ItemCount);
    const float sizes[] = {0.4f, 0.6f, 1.1f, 2.0f, 3.0f};
    for (int i = 0; i < ItemCount; ++i) {
        QByteArray path = "/home/someone/Desktop/";
        path += i % 4 == 0 ? "Projekt \xc3\x9c"
                             "bersicht "
                           : "holiday photo ";
        path += QByteArray::number(i);
        path += i % 3 == 0 ? ".jpg" : ".pdf";
        TItemLayout layout;
        layout.IconType = static_cast<std::uint8_t>(i % 2);
        layout.IconSize = sizes[i % 5];
        const float angle = static_cast<float>(i) * 0.61803f;
        const float c = std::cos(angle), s = std::sin(angle);
        layout.Matrix = {c,
                         0,
                         -s,
                         0,
                         0,
                         1,
                         0,
                         0,
                         s,
                         0,
                         c,
                         0,
                         static_cast<float>(i % 199) / 10.0f - 9.9f,
                         0.05f,
                         static_cast<float>(i % 197) / 10.0f - 9.8f,
                         1};
        items.push_back({path, layout});
    }
    return items;
}

void BM_SaveLayout10k(benchmark::State& state) {
    const std::vector<TLayoutEntry> items = Items();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Items.xml"));
    TLayoutDocument doc;
    for (auto _ : state) {
        const TLayoutFileResult result = doc.SaveLayout(file, items);
        if (!result.Ok)
            state.SkipWithError("save failed");
    }
    state.counters["bytes"] = static_cast<double>(QFileInfo(file).size());
}
BENCHMARK(BM_SaveLayout10k)->Unit(benchmark::kMillisecond);

void BM_LoadLayout10k(benchmark::State& state) {
    const std::vector<TLayoutEntry> items = Items();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Items.xml"));
    TLayoutDocument doc;
    if (!doc.SaveLayout(file, items).Ok)
        state.SkipWithError("save failed");
    const TLayoutRandom random = ClockSeededLayoutRandom();
    for (auto _ : state) {
        if (!doc.OpenLayoutFile(file).Ok)
            state.SkipWithError("open failed");
        for (const TLayoutEntry& item : items) {
            const TItemLayout layout = doc.ReadLayout(item.Path, {}, random);
            benchmark::DoNotOptimize(layout);
            doc.WriteLayout(item.Path, layout);
        }
    }
}
BENCHMARK(BM_LoadLayout10k)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
