// The keyboard's rules on a large desktop: an arrow key's choice among 2,000 projected centres,
// and a typed letter's search through 2,000 names (each key sorts them again).
#include "scene/unitRoomFocus.h"

#include <QString>
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// Times the two focus rules on made-up input that fixed seeds keep the same from run to run. Each
// benchmark builds its list once before the timed loop, with its argument as the length. The arrow
// benchmark carries one call's answer into the next, while the typed search repeats the same call.
std::vector<QPointF> Centres(int count) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> x(0, 1920), y(0, 1080);
    std::vector<QPointF> centres;
    for (int i = 0; i < count; ++i)
        centres.emplace_back(x(random), y(random));
    return centres;
}

std::vector<QString> Names(int count) {
    std::mt19937 random(11);
    const QString letters = QString::fromUtf8("abcdeéfghijklmnoöpqrstuüvwxyzÄÉ");
    // Both ends of these ranges can be drawn, hence the size minus one.
    std::uniform_int_distribution<int> letter(0, int(letters.size()) - 1), length(4, 20);
    std::vector<QString> names;
    for (int i = 0; i < count; ++i) {
        QString name;
        for (int n = length(random); n > 0; --n)
            name += letters[letter(random)];
        names.push_back(name + QStringLiteral(".txt"));
    }
    return names;
}

void BM_ArrowKey(benchmark::State& state) {
    const std::vector<QPointF> centres = Centres(int(state.range(0)));
    int from = 0;
    for (auto _ : state) {
        const int next = FocusNeighbour(centres, from, TFocusDirection::Right);
        benchmark::DoNotOptimize(next);
        // A negative answer moves the start on by one, wrapping at the end (299 to 0 with 300
        // centres); otherwise the same call would repeat.
        from = next >= 0 ? next : (from + 1) % int(centres.size());
    }
}
BENCHMARK(BM_ArrowKey)->Arg(300)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_TypedLetter(benchmark::State& state) {
    const std::vector<QString> names = Names(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(FindTypedName(names, QStringLiteral("mo")));
}
BENCHMARK(BM_TypedLetter)->Arg(300)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
